/*
 * Runs expat over the whole text in one call, with a BoundedReading as the parser's user data that
 * counts depth, elements, attributes and text runs as events arrive. The first bound passed, or
 * any doctype, stops the parser and so fails the parse. Until then, each start tag goes to the
 * caller's handler as an Element.
 */
#include "BoundedXmlReader.h"

#include <expat.h>

#include <cstring>
#include <memory>

namespace BoundedXmlReader
{
std::optional<juce::String> Element::attribute (const char* name) const
{
    // Names and values alternate and a null name ends the array, so stepping by two visits each
    // name once.
    for (const auto* attribute = attributes; *attribute != nullptr; attribute += 2)
        if (std::strcmp (attribute[0], name) == 0)
            return juce::String::fromUTF8 (attribute[1]);

    return std::nullopt;
}

namespace
{
    // Counts what the document holds as expat reports it and stops the parser at the first
    // bound passed. Expat may still deliver an event or two after being stopped; they are
    // ignored.
    class BoundedReading
    {
    public:
        // Registers itself as user data, so it must stay alive and in place for the whole parse.
        BoundedReading (XML_Parser p, const std::function<void (const Element&)>& handler)
            : parser (p), onElement (handler)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, onStart, onEnd);
            XML_SetCharacterDataHandler (parser, onText);
            XML_SetProcessingInstructionHandler (parser, onProcessingInstruction);
            XML_SetCommentHandler (parser, onComment);
            XML_SetStartDoctypeDeclHandler (parser, onDoctype);
        }

    private:
        static BoundedReading& from (void* userData) { return *static_cast<BoundedReading*> (userData); }

        static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& reading = from (userData);
            // Any markup ends a run of text, so the next character data counts as a new run.
            reading.insideText = false;

            if (reading.stopped)
                return;

            ++reading.depth;
            ++reading.elements;

            // Both counters rise before the check, so the root is depth 1; a 33rd nested level or
            // a 10001st element stops the parse before its handler call.
            if (reading.depth > maxDepth || reading.elements > maxElements || ! hasAttributesWithinBound (attributes))
            {
                reading.stop();
                return;
            }

            // The Element points into expat's buffers, which last only for this callback.
            reading.onElement (Element (reading.depth, name, attributes));
        }

        static void XMLCALL onEnd (void* userData, const XML_Char*)
        {
            auto& reading = from (userData);
            reading.insideText = false;
            --reading.depth;
        }

        static void XMLCALL onText (void* userData, const XML_Char*, int)
        {
            // Expat may report one run in several pieces; a run starts after markup.
            auto& reading = from (userData);

            if (reading.insideText || reading.stopped)
                return;

            reading.insideText = true;
            // Counted once per run however expat splits it: "a<!--c-->b" is two runs, because the
            // comment handler ends the first.
            if (++reading.textRuns > maxTextRuns)
                reading.stop();
        }

        static void XMLCALL onProcessingInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            from (userData).insideText = false;
        }

        static void XMLCALL onComment (void* userData, const XML_Char*)
        {
            from (userData).insideText = false;
        }

        // Any document type declaration stops the parse, so no entity it declares is ever
        // expanded.
        static void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            from (userData).stop();
        }

        static bool hasAttributesWithinBound (const XML_Char** attributes)
        {
            int count = 0;
            for (const auto* attribute = attributes; *attribute != nullptr; attribute += 2)
                if (++count > maxAttributesPerElement)
                    return false;

            return true;
        }

        void stop()
        {
            stopped = true;
            // A stopped parser makes XML_Parse return an error, so read returns false; the flag
            // keeps late events from counting or calling the handler.
            XML_StopParser (parser, XML_FALSE);
        }

        XML_Parser parser;
        const std::function<void (const Element&)>& onElement;
        bool stopped = false;
        bool insideText = false;
        int depth = 0;
        int elements = 0;
        int textRuns = 0;
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
    };
} // namespace

bool read (const char* utf8Text, std::size_t numBytes, const std::function<void (const Element&)>& onElement)
{
    // An empty text is refused before expat sees it, and the byte bound keeps the size within the
    // int that XML_Parse takes.
    if (utf8Text == nullptr || numBytes == 0 || numBytes > maxTextBytes)
        return false;

    // The encoding is fixed: a declaration naming another one does not change how the
    // bytes are read, and bytes that are not UTF-8 are an error.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return false;

    // Declared after the parser, so it is destroyed before the parser is freed and outlives every
    // callback.
    const BoundedReading reading (parser.get(), onElement);
    return XML_Parse (parser.get(), utf8Text, static_cast<int> (numBytes), XML_TRUE) == XML_STATUS_OK;
}
}
