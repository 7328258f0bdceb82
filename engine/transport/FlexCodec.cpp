// The ExternalInterface XML codec: the one writer and reader of call
// documents. Stateless; every call builds its own document, so any number of
// threads may write and read at once. The only shared state touched is
// TinyXML's process-wide white-space flag (read, never written) and the
// engine log stream.

#include "TesviaTransport.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <optional>
#include <type_traits>
#include <sstream>

#include <tinyxml.h>

#include "../log/TesviaLog.h"
#include "FlexParse.h"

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
        double plain;
        if (std::is_same<T, double>::value && ReadPlainDecimal(text, plain))
            return static_cast<T>(plain);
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
    // The common case without a stream: the whole text is an optional minus
    // sign, digits and at most one decimal point, 15 digits at most and no
    // exponent. Then mantissa and power of ten are exact doubles and their
    // one quotient is the correctly rounded value, the same a stream reads.
    // Anything else (a plus sign, blanks, an exponent, trailing text) is
    // left to the stream.
    static bool ReadPlainDecimal(const std::string& text, double& value)
    {
        static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        size_t i = 0;
        const bool negative = !text.empty() && text[0] == '-';
        if (negative)
            ++i;
        int64_t mantissa = 0;
        int digits = 0;
        int fraction = -1;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9') {
                if (++digits > 15)
                    return false;
                mantissa = mantissa * 10 + (c - '0');
                if (fraction >= 0)
                    ++fraction;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                return false;
            }
        }
        if (digits == 0)
            return false;
        value = double(mantissa) / kPowers[fraction > 0 ? fraction : 0];
        if (negative)
            value = -value;
        return true;
    }

    std::optional<std::istringstream> m_oStream;
};

// New child element, linked at once so the document owns it even when a
// later step throws.
TiXmlElement* AddElement(TiXmlNode* parent, const char* name)
{
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

void AddText(TiXmlElement* element, const std::string& text)
{
    element->LinkEndChild(new TiXmlText(GuardReferences(text)));
}

TiXmlElement* AddProperty(TiXmlElement* parent, const std::string& id)
{
    TiXmlElement* property = AddElement(parent, "property");
    property->SetAttribute(std::string("id"), GuardReferences(id));
    return property;
}

void AddNumberProperty(TiXmlElement* object, const char* id, const std::string& text)
{
    AddText(AddElement(AddProperty(object, id), "number"), text);
}

void BuildValueXML(const CASObject& value, TiXmlElement* parent);

// The two tagged properties of an object-like value.
void BuildObjectXML(const CASObject& value, TiXmlElement* object)
{
    if (const CASInstance* instance = value.GetInstance()) {
        AddNumberProperty(object, "type", FormatNumber(kTypeASInstance));
        AddNumberProperty(object, "value", instance->m_sID);
        return;
    }
    if (const CCPPInstance* function = value.GetCPPInstance()) {
        AddNumberProperty(object, "type", FormatNumber(kTypeJSFunction));
        if (function->m_sID.empty()) {
            CLogger::WriteLine("Error: CPP Instance has not been assigned an ID, throwing exception");
            throw CBridgeException("CPP Instance has no ID. If you declared CPP Instances, you have "
                                   "to register them with the bridge.");
        }
        AddNumberProperty(object, "value", function->m_sID);
        return;
    }
    CASValue view;
    value.GetValue(view);
    if (!view.m_pObject)
        return;
    AddNumberProperty(object, "type", FormatNumber(kTypeAnonymous));
    TiXmlElement* members = AddElement(AddProperty(object, "value"), "object");
    for (const auto& member : *view.m_pObject)
        BuildValueXML(member.second, AddProperty(members, member.first));
}

void BuildValueXML(const CASObject& value, TiXmlElement* parent)
{
    CASValue view;
    value.GetValue(view);
    switch (value.GetType()) {
    case AS_STRING:
        AddText(AddElement(parent, "string"), *view.m_pString);
        break;
    case AS_INT:
        AddText(AddElement(parent, "string"), FormatNumber(*view.m_pInt));
        break;
    case AS_NUMBER:
        AddText(AddElement(parent, "number"), FormatNumber(*view.m_pNumber));
        break;
    case AS_BOOLEAN:
        AddElement(parent, *view.m_pBoolean ? "true" : "false");
        break;
    case AS_ARRAY: {
        TiXmlElement* array = AddElement(parent, "array");
        for (size_t i = 0; i < view.m_pArray->size(); ++i)
            BuildValueXML((*view.m_pArray)[i], AddProperty(array, FormatNumber(i)));
        break;
    }
    case AS_OBJECT:
    case AS_INSTANCE:
    case AS_CPPINSTANCE:
        BuildObjectXML(value, AddElement(parent, "object"));
        break;
    default:
        AddElement(parent, static_cast<int>(value.GetType()) == kNullKind ? "null" : "string");
        break;
    }
}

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
    TiXmlDocument document;
    TiXmlElement* invoke = AddElement(&document, "invoke");
    invoke->SetAttribute(std::string("name"), GuardReferences(name));
    invoke->SetAttribute(std::string("returntype"), std::string("xml"));
    TiXmlElement* arguments = AddElement(invoke, "arguments");
    for (const CASObject& arg : args)
        BuildValueXML(arg, arguments);

    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    printer.SetIndent("");
    printer.SetLineBreak("");
    document.Accept(&printer);
    out = printer.Str();
}

void CFlexCall::BuildXML(const std::string& name, std::string& out)
{
    BuildXML(name, ASArray(), out);
}

bool CFlexCallQueue::ParseFlexXML(const std::string& xml, std::string& name, ASArray& args)
{
    name.clear();
    args.clear();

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
    if (!invoke || !invoke->ToElement())
        return false;
    if (const std::string* attribute = invoke->ToElement()->Attribute(std::string("name")))
        name = *attribute;
    // The first child node of that name, whatever its type: a text or
    // comment node "arguments" has no child elements, so such a call is
    // read as having no arguments.
    ParseArgs(invoke->FirstChild("arguments"), args);
    return true;
}

bool CFlexCallQueue::ParseArgs(const TiXmlNode* parent, ASArray& args)
{
    if (!parent)
        return false;
    CNumberReader numbers;
    ReadValues(parent, args, numbers);
    return true;
}
