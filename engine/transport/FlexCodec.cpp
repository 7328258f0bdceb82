// The ExternalInterface XML codec: the one writer and reader of call
// documents. Stateless; every call builds its own document, so any number of
// threads may write and read at once. The only shared state touched is
// TinyXML's process-wide white-space flag (read, never written) and the
// engine log stream.

#include "TesviaTransport.h"

#include <locale>
#include <sstream>

#include <tinyxml.h>

#include "../log/TesviaLog.h"
#include "FlexNesting.h"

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

// Numbers travel in the classic "C" form whatever global locale the host
// has installed: general notation, six significant digits.
template <typename T>
std::string FormatNumber(T value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

template <typename T>
T ReadNumber(const std::string& text)
{
    // A stream sets the value to 0 when nothing reads.
    T value = 0;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    return value;
}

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

// One value element by the reading table; appends nothing for an element
// that has no child node and is not one of string, true, false, array,
// object.
void ReadValue(const TiXmlElement* element, ASArray& list)
{
    const std::string& name = element->ValueStr();
    const TiXmlNode* first = element->FirstChild();
    if (name == "array") {
        // Filled in place: the vector holds the payload the value owns.
        list.push_back(CASObject(ASArray()));
        ASArray& items = *static_cast<ASArray*>(list.back().GetValuePtr());
        for (const TiXmlElement* member = element->FirstChildElement(); member;
             member = member->NextSiblingElement())
            CFlexCallQueue::ParseArgs(member, items);
    } else if (name == "object") {
        list.push_back(CASObject(ASObjectMap()));
        ASObjectMap& map = *static_cast<ASObjectMap*>(list.back().GetValuePtr());
        for (const TiXmlElement* member = element->FirstChildElement(); member;
             member = member->NextSiblingElement()) {
            ASArray values;
            CFlexCallQueue::ParseArgs(member, values);
            if (values.empty() || member->ValueStr() != "property")
                continue;
            // A member without "id" has no name to go under; it is skipped
            // rather than stored under "", which a real member may use.
            const std::string* key = member->Attribute(std::string("id"));
            if (key)
                map.insert(ASObjectMap::value_type(*key, values.front()));
        }
    } else if (name == "string") {
        list.push_back(CASObject(first ? first->ValueStr() : std::string()));
    } else if (name == "true" || name == "false") {
        list.push_back(CASObject(name == "true"));
    } else if (first) {
        if (name == "number")
            list.push_back(CASObject(ReadNumber<double>(first->ValueStr())));
        else if (name == "int")
            list.push_back(CASObject(ReadNumber<int32_t>(first->ValueStr())));
        else
            list.push_back(CASObject());
    }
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

    const std::string input = tesvia::codec::ParserInput(xml);
    if (tesvia::codec::MeasureNesting(input, tesvia::codec::kMaxFlexNesting) >
        tesvia::codec::kMaxFlexNesting) {
        CLogger::WriteLine("Error: call document nested deeper than " +
                           FormatNumber(tesvia::codec::kMaxFlexNesting) + " levels, refused");
        return false;
    }

    TiXmlDocument document("xmlreq.xml");
    document.Parse(input.c_str());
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
    for (const TiXmlElement* element = parent->FirstChildElement(); element;
         element = element->NextSiblingElement())
        ReadValue(element, args);
    return true;
}
