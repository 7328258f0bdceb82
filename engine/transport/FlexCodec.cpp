// The ExternalInterface XML codec: the one writer and reader of call
// documents. Stateless; every call builds its own document, so any number of
// threads may write and read at once. The only shared state touched is
// TinyXML's process-wide white-space flag (read, never written) and the
// engine log stream.

#include "TesviaTransport.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <type_traits>
#include <sstream>

#include <tinyxml.h>

#include "../log/TesviaLog.h"
#include "FlexParse.h"
#include "FlexVerdict.h"
#include "PlainNumbers.h"

namespace {

// The bridge's packed-value type codes (CFlexBridge::TYPE_ASINSTANCE,
// TYPE_JSFUNCTION, TYPE_ANONYMOUS) that the writer tags objects with.
// TYPE_ASFUNCTION (2) is never written.
const int kTypeASInstance = 1;
const int kTypeJSFunction = 3;
const int kTypeAnonymous = 4;

// A kind number outside ASObjectType that a value only gets through the
// generic Set; it is the one value written as "null".
const int kNullKind = 9;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// TinyXML's printer copies an ampersand followed by "#x" through unescaped,
// together with everything up to the next ';', as a character reference the
// caller has already made. For a real reference ("&#x", hex digits, ';')
// that is our wire form. For anything else it would copy '<', '"' and
// control bytes raw, and a string could close its element and forge
// arguments of its own; such an ampersand is written as the reference
// "&#x26;" instead, which the reader turns back into '&'.
std::string GuardReferences(const std::string& text)
{
    if (text.find("&#x") == std::string::npos)
        return text;
    std::string guarded;
    guarded.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "&#x") == 0) {
            size_t end = i + 3;
            while (end < text.size() && IsHexDigit(text[end]))
                ++end;
            const bool reference = end > i + 3 && end < text.size() && text[end] == ';';
            if (!reference) {
                guarded += "&#x26;";
                continue;
            }
        }
        guarded += text[i];
    }
    return guarded;
}

// Numbers travel in the classic "C" form whatever locale the host has
// installed: general notation, six significant digits, which is what a
// default-formatted stream writes (the "%.6g" of the C library, in the
// "C" locale). For finite numbers std::to_chars gives exactly that text
// without building a stream and its locale facets for every number, which
// was half the cost of writing a call. Infinities and not-a-number keep the
// platform stream's own spelling (the Windows runtime drops the sign of a
// negative not-a-number).
std::string FormatNumber(double value)
{
    if (!std::isfinite(value)) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << value;
        return out.str();
    }
    char text[64];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, end.ptr);
}

template <typename T>
std::string FormatNumber(T value)
{
    char text[24];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// Reads numbers the way a standard input stream extracts them (its longest
// leading match, 0 when nothing reads), in the classic "C" form. One reader
// serves a whole document: its stream is made, and its locale imbued, at
// the first number only, and then just given new text per number, since
// making a stream for every number cost more than parsing the document.
class CNumberReader {
public:
    template <typename T>
    T Read(const std::string& text)
    {
        T plain;
        if (ReadPlain(text, plain))
            return plain;
        if (!m_oStream) {
            m_oStream.emplace();
            m_oStream->imbue(std::locale::classic());
        }
        m_oStream->clear();
        m_oStream->str(text);
        T value = 0;
        *m_oStream >> value;
        return value;
    }

private:
    static bool ReadPlain(const std::string& text, double& value)
    {
        return tesvia::transport::ReadPlainDecimal(text, value) || ReadNonFinite(text, value);
    }
    static bool ReadPlain(const std::string& text, int32_t& value)
    {
        return tesvia::transport::ReadPlainInt(text, value);
    }

    // Infinities and not-a-number, which a stream reads as no number at all:
    // the whole text in a movie's spelling (Infinity, -Infinity, NaN) or in
    // the one our own writer gives (inf, -inf, nan, and -nan natively), with
    // the case exactly as shown.
    static bool ReadNonFinite(const std::string& text, double& value)
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity" || text == "inf")
            value = inf;
        else if (text == "-Infinity" || text == "-inf")
            value = -inf;
        else if (text == "NaN" || text == "nan")
            value = nan;
        else if (text == "-nan")
            value = -nan;
        else
            return false;
        return true;
    }

    std::optional<std::istringstream> m_oStream;
};

// The call-document writer. It appends the text TinyXML's printer makes of
// the document tree the wire form describes (no indent, no line breaks;
// "<name />" for an element without children, "<name>...</name>" for one
// with; attribute values in double quotes, or in single quotes when the
// value holds a double quote), without building that tree: making and
// freeing one node per element cost more than printing it. Text and
// attribute values are escaped by TinyXML's own routine, so the bytes are
// the printer's for every value.
class CCallWriter {
public:
    explicit CCallWriter(std::string& out) : m_sOut(out) {}

    void Value(const CASObject& value)
    {
        CASValue view;
        value.GetValue(view);
        switch (value.GetType()) {
        case AS_STRING:
            Open("string");
            Escaped(*view.m_pString);
            Close("string");
            break;
        case AS_INT:
            Open("string");
            Number(*view.m_pInt);
            Close("string");
            break;
        case AS_NUMBER:
            Open("number");
            Number(*view.m_pNumber);
            Close("number");
            break;
        case AS_BOOLEAN:
            Empty(*view.m_pBoolean ? "true" : "false");
            break;
        case AS_ARRAY:
            if (view.m_pArray->empty()) {
                Empty("array");
                break;
            }
            Open("array");
            for (size_t i = 0; i < view.m_pArray->size(); ++i) {
                OpenIndexProperty(i);
                Value((*view.m_pArray)[i]);
                Close("property");
            }
            Close("array");
            break;
        case AS_OBJECT:
        case AS_INSTANCE:
        case AS_CPPINSTANCE:
            Object(value);
            break;
        default:
            Empty(static_cast<int>(value.GetType()) == kNullKind ? "null" : "string");
            break;
        }
    }

    void Open(const char* name)
    {
        m_sOut += '<';
        m_sOut += name;
        m_sOut += '>';
    }

    void Close(const char* name)
    {
        m_sOut += "</";
        m_sOut += name;
        m_sOut += '>';
    }

    void Empty(const char* name)
    {
        m_sOut += '<';
        m_sOut += name;
        m_sOut += " />";
    }

    // One attribute, with the blank before it.
    void Attribute(const char* name, const std::string& value)
    {
        const char quote = value.find('"') == std::string::npos ? '"' : '\'';
        m_sOut += ' ';
        m_sOut += name;
        m_sOut += '=';
        m_sOut += quote;
        Escaped(value);
        m_sOut += quote;
    }

private:
    // The two tagged properties of an object-like value inside its
    // "object" element; an element without either stays empty.
    void Object(const CASObject& value)
    {
        if (const CASInstance* instance = value.GetInstance()) {
            Open("object");
            TypeProperty(kTypeASInstance);
            NumberProperty("value", instance->m_sID);
            Close("object");
            return;
        }
        if (const CCPPInstance* function = value.GetCPPInstance()) {
            if (function->m_sID.empty()) {
                CLogger::WriteLine("Error: CPP Instance has not been assigned an ID, throwing exception");
                throw CBridgeException("CPP Instance has no ID. If you declared CPP Instances, you have "
                                       "to register them with the bridge.");
            }
            Open("object");
            TypeProperty(kTypeJSFunction);
            NumberProperty("value", function->m_sID);
            Close("object");
            return;
        }
        CASValue view;
        value.GetValue(view);
        if (!view.m_pObject) {
            Empty("object");
            return;
        }
        Open("object");
        TypeProperty(kTypeAnonymous);
        OpenProperty("value");
        if (view.m_pObject->empty()) {
            Empty("object");
        } else {
            Open("object");
            for (const auto& member : *view.m_pObject) {
                OpenProperty(member.first);
                Value(member.second);
                Close("property");
            }
            Close("object");
        }
        Close("property");
        Close("object");
    }

    void OpenProperty(const std::string& id)
    {
        m_sOut += "<property";
        Attribute("id", id);
        m_sOut += '>';
    }

    // An index has only digits: nothing in it needs escaping.
    void OpenIndexProperty(size_t index)
    {
        m_sOut += "<property id=\"";
        Number(index);
        m_sOut += "\">";
    }

    void TypeProperty(int code)
    {
        m_sOut += "<property id=\"type\"><number>";
        Number(code);
        m_sOut += "</number></property>";
    }

    void NumberProperty(const char* id, const std::string& text)
    {
        OpenProperty(id);
        Open("number");
        Escaped(text);
        Close("number");
        Close("property");
    }

    // Finite numbers are digits, sign, point and exponent, which need no
    // escaping; the stream's spellings of the others go through the escape.
    void Number(double value)
    {
        if (!std::isfinite(value)) {
            Escaped(FormatNumber(value));
            return;
        }
        char text[64];
        const std::to_chars_result end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
        m_sOut.append(text, end.ptr);
    }

    template <typename T>
    void Number(T value)
    {
        char text[24];
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
        m_sOut.append(text, end.ptr);
    }

    void Escaped(const std::string& text)
    {
        if (text.find("&#x") == std::string::npos)
            TiXmlBase::EncodeString(text, &m_sOut);
        else
            TiXmlBase::EncodeString(GuardReferences(text), &m_sOut);
    }

    std::string& m_sOut;
};

// One value element by the reading table, read straight into `slot` (a
// fresh AS_NULL value): false, and the slot untouched, for an element that
// has no child node and is not one of string, true, false, array, object.
// Arrays and objects are filled in place, so a nested value is never copied
// on its way up: copying each level into its parent made deep documents
// cost time in proportion to the square of their depth.
bool ReadValue(const TiXmlElement* element, CASObject& slot, CNumberReader& numbers);

// The values of the parent's child elements, appended in document order.
void ReadValues(const TiXmlNode* parent, ASArray& list, CNumberReader& numbers)
{
    for (const TiXmlElement* element = parent->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        list.emplace_back();
        if (!ReadValue(element, list.back(), numbers))
            list.pop_back();
    }
}

bool ReadValue(const TiXmlElement* element, CASObject& slot, CNumberReader& numbers)
{
    const std::string& name = element->ValueStr();
    const TiXmlNode* first = element->FirstChild();
    if (name == "array") {
        slot = ASArray();
        ASArray& items = *static_cast<ASArray*>(slot.GetValuePtr());
        for (const TiXmlElement* member = element->FirstChildElement(); member;
             member = member->NextSiblingElement())
            ReadValues(member, items, numbers);
    } else if (name == "object") {
        slot = ASObjectMap();
        ASObjectMap& map = *static_cast<ASObjectMap*>(slot.GetValuePtr());
        for (const TiXmlElement* member = element->FirstChildElement(); member;
             member = member->NextSiblingElement()) {
            // Only the first value of a "property" counts, and a key that is
            // already present keeps its first value; reading has no other
            // effect, so nothing else needs reading. A member without "id"
            // has no name to go under; it is skipped rather than stored
            // under "", which a real member may use.
            if (member->ValueStr() != "property")
                continue;
            const std::string* key = member->Attribute(std::string("id"));
            if (!key || map.count(*key))
                continue;
            const ASObjectMap::iterator entry = map.emplace(*key, CASObject()).first;
            bool produced = false;
            for (const TiXmlElement* value = member->FirstChildElement(); value && !produced;
                 value = value->NextSiblingElement())
                produced = ReadValue(value, entry->second, numbers);
            if (!produced)
                map.erase(entry);
        }
    } else if (name == "string") {
        slot = first ? first->ValueStr() : std::string();
    } else if (name == "true" || name == "false") {
        slot = name == "true";
    } else if (!first) {
        return false;
    } else if (name == "number") {
        slot = numbers.Read<double>(first->ValueStr());
    } else if (name == "int") {
        slot = numbers.Read<int32_t>(first->ValueStr());
    }
    // Any other name with content reads as AS_NULL, which the slot holds.
    return true;
}

} // namespace

void CFlexCall::BuildXML(const std::string& name, const ASArray& args, std::string& out)
{
    // Written aside: a native function without an id throws half-way, and
    // the caller's output must then stay as it was.
    std::string text;
    text.reserve(64 + name.size() + 48 * args.size());
    CCallWriter writer(text);
    text += "<invoke";
    writer.Attribute("name", name);
    text += " returntype=\"xml\">";
    if (args.empty()) {
        writer.Empty("arguments");
    } else {
        writer.Open("arguments");
        for (const CASObject& arg : args)
            writer.Value(arg);
        writer.Close("arguments");
    }
    writer.Close("invoke");
    out.swap(text);
}

void CFlexCall::BuildXML(const std::string& name, std::string& out)
{
    BuildXML(name, ASArray(), out);
}

bool tesvia::codec::ParseCallDocument(const std::string& xml, std::string& name, ASArray& args,
                                      EParseVerdict& verdict)
{
    name.clear();
    args.clear();
    verdict = PARSE_REFUSED;

    using tesvia::codec::FlexParseRefusal;
    TiXmlDocument document("xmlreq.xml");
    switch (tesvia::codec::ParseFlexDocument(xml, document)) {
    case FlexParseRefusal::kTooDeep:
        CLogger::WriteLine("Error: call document nested deeper than " +
                           FormatNumber(tesvia::codec::kMaxFlexNesting) + " levels, refused");
        return false;
    case FlexParseRefusal::kTooManyAttributes:
        CLogger::WriteLine("Error: call document has an element with more than " +
                           FormatNumber(tesvia::codec::kMaxFlexAttributes) + " attributes, refused");
        return false;
    case FlexParseRefusal::kNone:
        break;
    }
    const TiXmlNode* invoke = document.FirstChild("invoke");
    verdict = document.Error() || !invoke || !invoke->ToElement() ? PARSE_MALFORMED
                                                                   : PARSE_WELL_FORMED;
    if (!invoke || !invoke->ToElement())
        return false;
    if (const std::string* attribute = invoke->ToElement()->Attribute(std::string("name")))
        name = *attribute;
    // The first child node of that name, whatever its type: a text or
    // comment node "arguments" has no child elements, so such a call is
    // read as having no arguments.
    CFlexCallQueue::ParseArgs(invoke->FirstChild("arguments"), args);
    return true;
}

bool CFlexCallQueue::ParseFlexXML(const std::string& xml, std::string& name, ASArray& args)
{
    tesvia::codec::EParseVerdict verdict;
    return tesvia::codec::ParseCallDocument(xml, name, args, verdict);
}

bool CFlexCallQueue::ParseArgs(const TiXmlNode* parent, ASArray& args)
{
    if (!parent)
        return false;
    CNumberReader numbers;
    ReadValues(parent, args, numbers);
    return true;
}
