/*
 * Parses UTF-8 text with expat into a juce::XmlElement tree, refusing empty or oversized input,
 * any DOCTYPE declaration and nesting deeper than maxDepth. TreeBuilder registers itself as
 * expat's user data and handlers. Each start event pushes an OpenElement, and character data
 * collects in that element's text. That text becomes a text child when the next child starts or
 * the element ends. On the end event the children are attached, and the element joins its parent's
 * child list or becomes the root. A stopped or failed parse returns nullptr.
 */
#include "BoundedXmlReader.h"

#include <expat.h>

#include <string>
#include <vector>

namespace BoundedXmlReader
{
namespace
{
    juce::String fromUtf8 (const XML_Char* text, std::size_t numBytes)
    {
        return juce::String::fromUTF8 (text, static_cast<int> (numBytes));
    }

    juce::String fromUtf8 (const XML_Char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    // Turns expat's events into an XmlElement tree. Children are collected per open element
    // and attached when it closes: XmlElement can only append by walking its child list.
    class TreeBuilder
    {
    public:
        explicit TreeBuilder (XML_Parser p) : parser (p)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, onStart, onEnd);
            XML_SetCharacterDataHandler (parser, onText);
            XML_SetStartDoctypeDeclHandler (parser, onDoctype);
        }

        std::unique_ptr<juce::XmlElement> takeRoot() { return std::move (root); }

    private:
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
            std::string text;
        };

        static TreeBuilder& from (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = from (userData);

            if (builder.stopped)
                return;

            // The check comes before the push, so at most maxDepth elements are open at once; an
            // element one level deeper stops the parse.
            if (builder.open.size() >= static_cast<std::size_t> (maxDepth))
            {
                builder.stop();
                return;
            }

            builder.addPendingText();

            auto element = std::make_unique<juce::XmlElement> (fromUtf8 (name));

            // expat passes attributes as alternating name and value strings, ended by a null
            // pointer.
            for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
                element->setAttribute (fromUtf8 (attribute[0]), fromUtf8 (attribute[1]));

            builder.open.push_back ({ std::move (element), {}, {} });
        }

        static void XMLCALL onEnd (void* userData, const XML_Char*)
        {
            auto& builder = from (userData);

            if (builder.stopped)
                return;

            builder.addPendingText();

            auto closed = std::move (builder.open.back());
            builder.open.pop_back();

            // Prepending from the last child back leaves document order: children a, b, c are
            // prepended as c, then b, then a.
            for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                closed.element->prependChildElement (child->release());

            if (builder.open.empty())
                builder.root = std::move (closed.element);
            else
                builder.open.back().children.push_back (std::move (closed.element));
        }

        static void XMLCALL onText (void* userData, const XML_Char* text, int numBytes)
        {
            auto& builder = from (userData);

            // Text outside any element is dropped; expat may split one run of text over several
            // calls, so the pieces are appended.
            if (! builder.stopped && ! builder.open.empty())
                builder.open.back().text.append (text, static_cast<std::size_t> (numBytes));
        }

        static void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            from (userData).stop();
        }

        // Expat may still deliver an event or two after being stopped; they are ignored.
        void stop()
        {
            stopped = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void addPendingText()
        {
            if (open.empty())
                return;

            auto& current = open.back();
            const auto text = fromUtf8 (current.text.data(), current.text.size());
            current.text.clear();

            // Text of whitespace alone is dropped, so indentation between elements leaves no text
            // children.
            if (text.containsNonWhitespaceChars())
                current.children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text)));
        }

        XML_Parser parser;
        bool stopped = false;
        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> root;
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
    };
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* utf8Text, std::size_t numBytes)
{
    if (utf8Text == nullptr || numBytes == 0 || numBytes > maxTextBytes)
        return nullptr;

    // The encoding is fixed: a declaration naming another one does not change how the
    // bytes are read, and bytes that are not UTF-8 are an error.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return nullptr;

    // Declared after the parser, the builder is destroyed before the parser is freed.
    TreeBuilder builder (parser.get());

    // XML_TRUE marks this as the final chunk, so an unclosed document fails here; a stopped parse
    // also fails the call.
    if (XML_Parse (parser.get(), utf8Text, static_cast<int> (numBytes), XML_TRUE) != XML_STATUS_OK)
        return nullptr;

    return builder.takeRoot();
}
}
