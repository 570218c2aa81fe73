/*
 * Translates between the page's JavaScript bridge and native code. It builds the initialisation
 * data and the user script that installs window.__JUCE__, builds the scripts that deliver native
 * events, and parses page messages, invoke requests and script results. All incoming JSON passes a
 * byte cap and readOutsideJson with pageJsonLimits before any field is read.
 */
#include "PageProtocol.h"

namespace webview::detail
{

namespace
{
    // A page message is a few hundred bytes; anything far beyond that is not from the library.
    // Counted in bytes, which is what the reader works through: a count of characters would
    // let four times as much through in characters of four bytes.
    constexpr size_t maxMessageBytes = 1 << 20;

    // The byte count is checked first, so text over 1 << 20 = 1,048,576 bytes never reaches the
    // parser.
    std::optional<juce::var> parseJson (const juce::String& text)
    {
        if (text.getNumBytesAsUTF8() > maxMessageBytes)
            return std::nullopt;

        return tarsel::readOutsideJson (text, pageJsonLimits);
    }

    // Negative integers are refused. A double is accepted only if it is whole and no more than
    // 2^53, past which doubles skip integers. For example, 3.0 gives 3, while 3.5 and -1.0 give
    // nothing.
    std::optional<juce::int64> asPromiseId (const juce::var& value)
    {
        if (value.isInt() || value.isInt64())
        {
            const auto id = static_cast<juce::int64> (value);
            return id >= 0 ? std::optional<juce::int64> (id) : std::nullopt;
        }

        if (value.isDouble())
        {
            const auto d = static_cast<double> (value);
            constexpr double largestExactInteger = 9007199254740992.0;

            if (d >= 0 && d <= largestExactInteger && d == std::floor (d))
                return static_cast<juce::int64> (d);
        }

        return std::nullopt;
    }

    juce::var toVarArray (const juce::StringArray& strings)
    {
        juce::Array<juce::var> values;

        for (const auto& s : strings)
            values.add (s);

        return values;
    }
}

// Each userData entry is appended to an array under its name, in order. For example, ("a", 1) and
// ("a", 2) give a: [1, 2]. A name equal to one of the __juce__ control keys is appended to that
// key's array.
juce::var makeInitialisationData (const std::vector<std::pair<juce::String, juce::var>>& userData,
                                  const juce::StringArray& nativeFunctionNames,
                                  const juce::StringArray& registeredEventIds)
{
    auto* data = new juce::DynamicObject();
    data->setProperty ("__juce__platform", toVarArray ({ platformName }));
    data->setProperty ("__juce__functions", toVarArray (nativeFunctionNames));
    data->setProperty ("__juce__registeredGlobalEventIds", toVarArray (registeredEventIds));

    for (const char* key : { "__juce__sliders", "__juce__toggles", "__juce__comboBoxes" })
        data->setProperty (key, juce::Array<juce::var>());

    for (const auto& [name, value] : userData)
    {
        if (! data->hasProperty (name))
            data->setProperty (name, juce::Array<juce::var>());

        data->getProperty (name).getArray()->add (value);
    }

    return juce::var (data);
}

// The data is inserted as one-line JSON in place of INITIALISATION_DATA. emitByBackend copies the
// listener map with Array.from before calling, so listeners added or removed during a call do not
// disturb that loop.
juce::String makeUserScript (const juce::var& initialisationData)
{
    // The backend mirrors the one that JUCE's front-end library would otherwise create, so
    // that native events have listeners to reach from the moment the document starts.
    static const char* const scriptTemplate = R"JS((function () {
  "use strict";
  var handler = window.webkit.messageHandlers.__juce__;
  var listeners = new Map();
  var nextListenerId = 0;

  window.__JUCE__ = {
    initialisationData: INITIALISATION_DATA,
    postMessage: function (message) { handler.postMessage(String(message)); },
    backend: {
      addEventListener: function (eventId, fn) {
        if (!listeners.has(eventId)) listeners.set(eventId, new Map());
        var id = nextListenerId++;
        listeners.get(eventId).set(id, fn);
        return [eventId, id];
      },
      removeEventListener: function (token) {
        if (Array.isArray(token) && listeners.has(token[0])) listeners.get(token[0]).delete(token[1]);
      },
      emitEvent: function (eventId, object) {
        window.__JUCE__.postMessage(JSON.stringify({ eventId: eventId, payload: object }));
      },
      emitByBackend: function (eventId, objectJson) {
        var fns = listeners.get(eventId);
        if (fns === undefined) return;
        var object = JSON.parse(objectJson);
        for (var fn of Array.from(fns.values())) fn(object);
      }
    }
  };
})();
)JS";

    return juce::String (scriptTemplate).replace ("INITIALISATION_DATA", juce::JSON::toString (initialisationData, true));
}

// Both arguments are encoded as JSON string literals, so the payload reaches emitByBackend as text
// for its JSON.parse. For example, eventId x with payload {"a":1} gives emitByBackend("x",
// "{\"a\":1}").
juce::String makeEmitScript (const juce::String& eventId, const juce::String& payloadJson)
{
    return "window.__JUCE__.backend.emitByBackend(" + juce::JSON::toString (eventId, true) + ", "
           + juce::JSON::toString (payloadJson, true) + ");";
}

// The message must be an object with a non-empty string eventId. A missing payload becomes a void
// var.
std::optional<PageEvent> parsePageMessage (const juce::String& text)
{
    const auto parsed = parseJson (text);

    if (! parsed.has_value() || ! parsed->isObject())
        return std::nullopt;

    const auto eventId = parsed->getProperty ("eventId", {});

    if (! eventId.isString() || eventId.toString().isEmpty())
        return std::nullopt;

    return PageEvent { eventId.toString(), parsed->getProperty ("payload", {}) };
}

// params may be absent, giving no arguments. name must be a string but may be empty.
std::optional<InvokeRequest> parseInvokeRequest (const juce::var& payload)
{
    if (! payload.isObject())
        return std::nullopt;

    const auto name = payload.getProperty ("name", {});
    const auto params = payload.getProperty ("params", {});
    const auto resultId = asPromiseId (payload.getProperty ("resultId", {}));

    if (! name.isString() || ! resultId.has_value() || ! (params.isArray() || params.isVoid()))
        return std::nullopt;

    InvokeRequest request;
    request.functionName = name.toString();
    request.resultId = *resultId;

    if (const auto* args = params.getArray())
        request.arguments = *args;

    return request;
}

// Invalid UTF-8 gives an empty string rather than garbled text.
juce::String textFromHelper (const std::string& utf8)
{
    const auto size = static_cast<int> (utf8.size());
    return juce::CharPointer_UTF8::isValidString (utf8.data(), size) ? juce::String::fromUTF8 (utf8.data(), size)
                                                                     : juce::String();
}

// An empty result or "null" gives a void var, which still has a value. Only text that cannot be
// parsed gives nullopt.
std::optional<juce::var> parseScriptResult (const juce::String& json)
{
    const auto text = json.trim();

    if (text.isEmpty() || text == "null")
        return juce::var();

    // Any JSON value: a bare number, string or boolean too.
    return parseJson (text);
}

} // namespace webview::detail
