#include "FlexNesting.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include <tinyxml.h>

// The walk below is a step-for-step image of TinyXML 2.6.2's recursive
// descent (document, element, attribute, text, comment, CDATA, unknown and
// declaration parsing) with the recursion replaced by a stack of open element
// names. It has to agree with the parser on where every construct ends: the
// parser swallows markup inside comments, CDATA sections, attribute values,
// numeric character references (everything up to the next ';') and UTF-8
// sequences, and a walk that counted an end tag the parser skips would
// under-count. Every parser error ends the parse, so the walk ends there too.

namespace tesvia {
namespace codec {

std::string ParserInput(const std::string& xml)
{
    std::string input(xml.c_str());
    input.append(kParserPadding, '\0');
    return input;
}

namespace {

// "The parser returned null": the parse ends here.
const size_t kEnd = static_cast<size_t>(-1);

enum Encoding { kEncodingUnknown, kEncodingUtf8, kEncodingLegacy };
enum NodeKind { kNodeDeclaration, kNodeComment, kNodeCData, kNodeUnknown, kNodeElement };

// The parser's byte classes: white space is isspace() plus CR and LF; names
// start with a letter below 127 or any byte from 127 up.
bool IsWhite(unsigned char c) { return std::isspace(c) || c == '\n' || c == '\r'; }
bool IsAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
bool IsAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }
// Only ever compared with ASCII letters, so bytes from 128 up stay as they are.
int Lower(unsigned char c) { return c < 128 ? std::tolower(c) : c; }

// Bytes the parser's UTF-8 mode takes as one character from a lead byte.
size_t Utf8Length(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 1;
}

int DigitValue(unsigned char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct SOpenElement {
    size_t m_uiName;
    size_t m_uiLength;
};

class CNestingWalk {
public:
    CNestingWalk(const std::string& input, size_t stopAbove)
        : m_sText(input), m_uiStop(stopAbove), m_eEncoding(kEncodingUnknown), m_uiDeepest(0)
    {
    }

    size_t Run()
    {
        if (At(0) == 0)
            return 0;
        if (At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF)
            m_eEncoding = kEncodingUtf8;
        size_t i = SkipWhite(0);
        while (!Ends(i) && At(i) == '<') {
            const NodeKind kind = Identify(i);
            const bool learnsEncoding = kind == kNodeDeclaration && m_eEncoding == kEncodingUnknown;
            std::string encoding;
            if (kind == kNodeElement)
                i = Element(i);
            else
                i = OtherNode(kind, i, learnsEncoding ? &encoding : nullptr);
            if (m_uiDeepest > m_uiStop)
                break;
            if (learnsEncoding)
                m_eEncoding = EncodingNamed(encoding);
            i = SkipWhite(i);
        }
        return m_uiDeepest > m_uiStop ? m_uiStop + 1 : m_uiDeepest;
    }

private:
    unsigned char At(size_t i) const
    {
        return i < m_sText.size() ? static_cast<unsigned char>(m_sText[i]) : 0;
    }
    bool Ends(size_t i) const { return At(i) == 0; }

    // StringEqual: a prefix match that fails at the end of the text.
    bool Equal(size_t i, const char* tag, bool ignoreCase = false) const
    {
        if (At(i) == 0)
            return false;
        for (; *tag; ++tag, ++i) {
            const unsigned char c = At(i);
            const unsigned char t = static_cast<unsigned char>(*tag);
            if (c == 0 || (ignoreCase ? Lower(c) != Lower(t) : c != t))
                return false;
        }
        return true;
    }

    size_t SkipWhite(size_t i) const
    {
        if (m_eEncoding == kEncodingUtf8) {
            while (At(i)) {
                // The UTF-8 mode skips byte-order marks (and EF BF BE/BF) as space.
                if (At(i) == 0xEF && ((At(i + 1) == 0xBB && At(i + 2) == 0xBF) ||
                                      (At(i + 1) == 0xBF && (At(i + 2) == 0xBE || At(i + 2) == 0xBF)))) {
                    i += 3;
                    continue;
                }
                if (!IsWhite(At(i)))
                    break;
                ++i;
            }
            return i;
        }
        while (At(i) && IsWhite(At(i)))
            ++i;
        return i;
    }

    size_t ReadName(size_t i) const
    {
        if (!At(i) || !(IsAlpha(At(i)) || At(i) == '_'))
            return kEnd;
        while (At(i) && (IsAlphaNum(At(i)) || At(i) == '_' || At(i) == '-' || At(i) == '.' ||
                         At(i) == ':'))
            ++i;
        return i;
    }

    // GetEntity: a numeric reference runs to the next ';' whatever lies in
    // between, as long as the characters after its last 'x' (or '#') are
    // digits. Appends the byte it stands for (legacy decoding) to `decoded`.
    size_t Entity(size_t i, std::string* decoded) const
    {
        if (At(i + 1) == '#' && At(i + 2)) {
            size_t from = i + 2;
            unsigned char stop = '#';
            int base = 10;
            if (At(i + 2) == 'x') {
                if (!At(i + 3))
                    return kEnd;
                from = i + 3;
                stop = 'x';
                base = 16;
            }
            size_t semicolon = from;
            while (At(semicolon) && At(semicolon) != ';')
                ++semicolon;
            if (!At(semicolon))
                return kEnd;
            uint32_t code = 0;
            uint32_t scale = 1;
            for (size_t k = semicolon - 1; At(k) != stop; --k) {
                const int digit = DigitValue(At(k), base);
                if (digit < 0)
                    return kEnd;
                code += scale * static_cast<uint32_t>(digit);
                scale *= static_cast<uint32_t>(base);
            }
            if (decoded)
                *decoded += static_cast<char>(code & 0xFF);
            return semicolon + 1;
        }
        static const struct {
            const char* m_szText;
            char m_cValue;
        } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& entity : kEntities) {
            if (Equal(i, entity.m_szText)) {
                if (decoded)
                    *decoded += entity.m_cValue;
                return i + std::strlen(entity.m_szText);
            }
        }
        // An unknown entity: the parser steps over the '&' and drops it.
        return i + 1;
    }

    // GetChar: one character; at a UTF-8 lead byte the parser steps over the
    // whole sequence without looking at its bytes.
    size_t Char(size_t i, std::string* decoded) const
    {
        const size_t length = m_eEncoding == kEncodingUtf8 ? Utf8Length(At(i)) : 1;
        if (length == 1) {
            if (At(i) == '&')
                return Entity(i, decoded);
            if (decoded)
                *decoded += static_cast<char>(At(i));
            return i + 1;
        }
        if (decoded)
            for (size_t k = 0; k < length && At(i + k); ++k)
                *decoded += static_cast<char>(At(i + k));
        return i + length;
    }

    // ReadText up to and past `end`; kEnd when the text ends first or right
    // after `end`.
    size_t Text(size_t i, const char* end, bool trim, std::string* decoded) const
    {
        if (trim && TiXmlBase::IsWhiteSpaceCondensed()) {
            i = SkipWhite(i);
            while (!Ends(i) && !Equal(i, end)) {
                if (IsWhite(At(i)))
                    ++i;
                else
                    i = Char(i, decoded);
            }
        } else {
            while (!Ends(i) && !Equal(i, end))
                i = Char(i, decoded);
        }
        if (Ends(i))
            return kEnd;
        i += std::strlen(end);
        return Ends(i) ? kEnd : i;
    }

    // TiXmlAttribute::Parse; [nameBegin, nameEnd) is the attribute's name.
    size_t Attribute(size_t i, size_t* nameBegin, size_t* nameEnd, std::string* decoded) const
    {
        i = SkipWhite(i);
        if (Ends(i))
            return kEnd;
        const size_t afterName = ReadName(i);
        if (Ends(afterName))
            return kEnd;
        *nameBegin = i;
        *nameEnd = afterName;
        i = SkipWhite(afterName);
        if (Ends(i) || At(i) != '=')
            return kEnd;
        i = SkipWhite(i + 1);
        if (Ends(i))
            return kEnd;
        const unsigned char quote = At(i);
        if (quote == '\'' || quote == '"') {
            const char end[2] = {static_cast<char>(quote), '\0'};
            return Text(i + 1, end, false, decoded);
        }
        while (!Ends(i) && !IsWhite(At(i)) && At(i) != '/' && At(i) != '>') {
            if (At(i) == '\'' || At(i) == '"')
                return kEnd;
            if (decoded)
                *decoded += static_cast<char>(At(i));
            ++i;
        }
        return i;
    }

    NodeKind Identify(size_t i) const
    {
        if (Equal(i, "<?xml", true))
            return kNodeDeclaration;
        if (Equal(i, "<!--"))
            return kNodeComment;
        if (Equal(i, "<![CDATA["))
            return kNodeCData;
        if (Equal(i, "<!"))
            return kNodeUnknown;
        if (IsAlpha(At(i + 1)) || At(i + 1) == '_')
            return kNodeElement;
        return kNodeUnknown;
    }

    // Every node that cannot hold elements. Returns where the parser goes
    // on (a position on the terminating NUL also ends the parse).
    size_t OtherNode(NodeKind kind, size_t i, std::string* encoding) const
    {
        switch (kind) {
        case kNodeDeclaration: {
            i += 5;
            while (!Ends(i)) {
                if (At(i) == '>')
                    return i + 1;
                i = SkipWhite(i);
                if (Ends(i))
                    break;
                size_t nameBegin = 0;
                size_t nameEnd = 0;
                if (Equal(i, "version", true) || Equal(i, "standalone", true)) {
                    i = Attribute(i, &nameBegin, &nameEnd, nullptr);
                } else if (Equal(i, "encoding", true)) {
                    std::string value;
                    i = Attribute(i, &nameBegin, &nameEnd, encoding ? &value : nullptr);
                    if (encoding)
                        *encoding = value;
                } else {
                    while (!Ends(i) && At(i) != '>' && !IsWhite(At(i)))
                        ++i;
                }
            }
            return kEnd;
        }
        case kNodeComment:
            i += 4;
            while (!Ends(i) && !Equal(i, "-->"))
                ++i;
            return Ends(i) ? kEnd : i + 3;
        case kNodeCData:
            i += 9;
            while (!Ends(i) && !Equal(i, "]]>"))
                ++i;
            return Text(i, "]]>", false, nullptr);
        default:
            ++i;
            while (!Ends(i) && At(i) != '>')
                ++i;
            return Ends(i) ? kEnd : i + 1;
        }
    }

    // One element with everything inside it; returns the position after its
    // end tag, or kEnd where the parser stops (or the limit is passed).
    size_t Element(size_t i)
    {
        std::vector<SOpenElement> open;
        for (;;) {
            // Start tag (TiXmlElement::Parse). The element is a level from
            // the moment the parser creates it, even if its name fails.
            open.push_back(SOpenElement{0, 0});
            if (open.size() > m_uiDeepest) {
                m_uiDeepest = open.size();
                if (m_uiDeepest > m_uiStop)
                    return kEnd;
            }
            i = SkipWhite(i + 1);
            const size_t afterName = ReadName(i);
            if (Ends(afterName))
                return kEnd;
            open.back() = SOpenElement{i, afterName - i};
            i = afterName;
            std::set<std::string_view> attributes;
            for (;;) {
                i = SkipWhite(i);
                if (Ends(i))
                    return kEnd;
                if (At(i) == '/') {
                    if (At(i + 1) != '>')
                        return kEnd;
                    i += 2;
                    open.pop_back();
                    break;
                }
                if (At(i) == '>') {
                    ++i;
                    break;
                }
                size_t nameBegin = 0;
                size_t nameEnd = 0;
                i = Attribute(i, &nameBegin, &nameEnd, nullptr);
                if (Ends(i))
                    return kEnd;
                // A repeated attribute name is a parse error.
                if (!attributes.insert(std::string_view(m_sText).substr(nameBegin, nameEnd - nameBegin))
                         .second)
                    return kEnd;
            }
            if (open.empty())
                return i;

            // Content of the innermost open element (TiXmlElement::ReadValue),
            // until a child element starts.
            bool child = false;
            while (!child) {
                i = SkipWhite(i);
                if (Ends(i))
                    return kEnd;
                if (At(i) != '<') {
                    const size_t afterText = Text(i, "<", true, nullptr);
                    if (afterText == kEnd)
                        return kEnd;
                    i = afterText - 1;
                } else if (Equal(i, "</")) {
                    const SOpenElement& top = open.back();
                    for (size_t k = 0; k < top.m_uiLength; ++k)
                        if (At(i + 2 + k) != At(top.m_uiName + k))
                            return kEnd;
                    i = SkipWhite(i + 2 + top.m_uiLength);
                    if (Ends(i) || At(i) != '>')
                        return kEnd;
                    ++i;
                    open.pop_back();
                    if (open.empty())
                        return i;
                } else {
                    const NodeKind kind = Identify(i);
                    if (kind == kNodeElement)
                        child = true;
                    else
                        i = OtherNode(kind, i, nullptr);
                }
            }
        }
    }

    // How the parser reads the first declaration's encoding: as a C string,
    // empty or starting with UTF-8 / UTF8 (any case) means UTF-8.
    static Encoding EncodingNamed(const std::string& value)
    {
        const char* text = value.c_str();
        if (*text == 0)
            return kEncodingUtf8;
        const auto startsWith = [text](const char* prefix) {
            for (const char* p = text; *prefix; ++p, ++prefix)
                if (*p == 0 || Lower(static_cast<unsigned char>(*p)) != Lower(static_cast<unsigned char>(*prefix)))
                    return false;
            return true;
        };
        return startsWith("utf-8") || startsWith("utf8") ? kEncodingUtf8 : kEncodingLegacy;
    }

    const std::string& m_sText;
    const size_t m_uiStop;
    Encoding m_eEncoding;
    size_t m_uiDeepest;
};

} // namespace

size_t MeasureNesting(const std::string& input, size_t stopAbove)
{
    return CNestingWalk(input, stopAbove).Run();
}

} // namespace codec
} // namespace tesvia
