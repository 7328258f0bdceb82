// The call-document writer as it was made first: a TinyXML tree of the
// document, printed by TiXmlPrinter with the wire form's settings. The
// engine now writes the text directly; this is the reference it must equal
// byte for byte. Beside it, a maker of argument lists from any source of
// bytes, so a seeded generator and a fuzzer drive the same comparison.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

#include <tinyxml.h>

#include "value/TesviaValue.h"

namespace treewriter {

// Thrown where the engine throws CBridgeException: a native function
// without an id. The reference needs no engine symbol for it.
struct CUnregisteredFunction {};

inline bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "&#x" not followed by hex digits and ';' becomes "&#x26;#x".
inline std::string GuardReferences(const std::string& text)
{
    if (text.find("&#x") == std::string::npos)
        return text;
    std::string guarded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "&#x") == 0) {
            size_t end = i + 3;
            while (end < text.size() && IsHexDigit(text[end]))
                ++end;
            if (!(end > i + 3 && end < text.size() && text[end] == ';')) {
                guarded += "&#x26;";
                continue;
            }
        }
        guarded += text[i];
    }
    return guarded;
}

// Six significant digits in general notation; infinities and not-a-number
// in the classic stream's spelling.
inline std::string FormatNumber(double value)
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

inline std::string FormatNumber(long long value) { return std::to_string(value); }

inline TiXmlElement* AddElement(TiXmlNode* parent, const char* name)
{
    return parent->LinkEndChild(new TiXmlElement(name))->ToElement();
}

inline void AddText(TiXmlElement* element, const std::string& text)
{
    element->LinkEndChild(new TiXmlText(GuardReferences(text)));
}

inline TiXmlElement* AddProperty(TiXmlElement* parent, const std::string& id)
{
    TiXmlElement* property = AddElement(parent, "property");
    property->SetAttribute(std::string("id"), GuardReferences(id));
    return property;
}

inline void AddNumberProperty(TiXmlElement* object, const char* id, const std::string& text)
{
    AddText(AddElement(AddProperty(object, id), "number"), text);
}

inline void BuildValue(const CASObject& value, TiXmlElement* parent);

inline void BuildObject(const CASObject& value, TiXmlElement* object)
{
    if (const CASInstance* instance = value.GetInstance()) {
        AddNumberProperty(object, "type", "1");
        AddNumberProperty(object, "value", instance->m_sID);
        return;
    }
    if (const CCPPInstance* function = value.GetCPPInstance()) {
        AddNumberProperty(object, "type", "3");
        if (function->m_sID.empty())
            throw CUnregisteredFunction();
        AddNumberProperty(object, "value", function->m_sID);
        return;
    }
    CASValue view;
    value.GetValue(view);
    if (!view.m_pObject)
        return;
    AddNumberProperty(object, "type", "4");
    TiXmlElement* members = AddElement(AddProperty(object, "value"), "object");
    for (const auto& member : *view.m_pObject)
        BuildValue(member.second, AddProperty(members, member.first));
}

inline void BuildValue(const CASObject& value, TiXmlElement* parent)
{
    CASValue view;
    value.GetValue(view);
    switch (value.GetType()) {
    case AS_STRING: AddText(AddElement(parent, "string"), *view.m_pString); break;
    case AS_INT: AddText(AddElement(parent, "string"), FormatNumber(static_cast<long long>(*view.m_pInt))); break;
    case AS_NUMBER: AddText(AddElement(parent, "number"), FormatNumber(*view.m_pNumber)); break;
    case AS_BOOLEAN: AddElement(parent, *view.m_pBoolean ? "true" : "false"); break;
    case AS_ARRAY: {
        TiXmlElement* array = AddElement(parent, "array");
        for (size_t i = 0; i < view.m_pArray->size(); ++i)
            BuildValue((*view.m_pArray)[i],
                       AddProperty(array, FormatNumber(static_cast<long long>(i))));
        break;
    }
    case AS_OBJECT:
    case AS_INSTANCE:
    case AS_CPPINSTANCE: BuildObject(value, AddElement(parent, "object")); break;
    default: AddElement(parent, static_cast<int>(value.GetType()) == 9 ? "null" : "string"); break;
    }
}

// The whole call document; throws CUnregisteredFunction.
inline std::string BuildXML(const std::string& name, const ASArray& args)
{
    TiXmlDocument document;
    TiXmlElement* invoke = AddElement(&document, "invoke");
    invoke->SetAttribute(std::string("name"), GuardReferences(name));
    invoke->SetAttribute(std::string("returntype"), std::string("xml"));
    TiXmlElement* arguments = AddElement(invoke, "arguments");
    for (const CASObject& arg : args)
        BuildValue(arg, arguments);
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    printer.SetIndent("");
    printer.SetLineBreak("");
    document.Accept(&printer);
    return printer.Str();
}

// Argument lists made from bytes. `Source` has `uint8_t Next()`, giving 0
// once it is exhausted, so every byte string makes a finite list. Texts
// draw from an alphabet heavy in what the escaping treats specially:
// markup characters, quotes, control bytes, bytes above 127, and pieces of
// character references, whole and broken.
template <typename Source>
class CArgumentMaker {
public:
    explicit CArgumentMaker(Source& source) : m_rSource(source) {}

    std::string Text()
    {
        static const char* const kPieces[] = {
            "a", "Z", "0", " ", "&", "<", ">", "\"", "'", ";", "#", "x", "&#x", "&#x41;",
            "&#x4g;", "&#x;", "&#", "\n", "\t", "\x01", "\x1f", "\x7f", "\x80", "\xff", "%d",
            "]]>", "&amp;", "-", "."};
        const size_t pieces = m_rSource.Next() % 12;
        std::string text;
        for (size_t i = 0; i < pieces; ++i) {
            const uint8_t pick = m_rSource.Next();
            if (pick == 255)
                text += '\0';
            else
                text += kPieces[pick % (sizeof kPieces / sizeof kPieces[0])];
        }
        return text;
    }

    double Number()
    {
        static const double kSpecial[] = {0.0, -0.0, 0.1, 1.5, 3.14159265, 1234567.0, 1e-7,
                                          -2.5e300, 1e21, 123456.5, 999999.5, 5e-324,
                                          HUGE_VAL, -HUGE_VAL, NAN};
        const uint8_t pick = m_rSource.Next();
        if (pick < 128)
            return kSpecial[pick % (sizeof kSpecial / sizeof kSpecial[0])];
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | m_rSource.Next();
        double value;
        static_assert(sizeof value == sizeof bits, "a double is 64 bits");
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    CASObject Value(int depth)
    {
        const uint8_t kind = m_rSource.Next() % (depth > 0 ? 14 : 9);
        switch (kind) {
        case 0: return CASObject(Text());
        case 1: {
            int32_t n = 0;
            for (int i = 0; i < 4; ++i)
                n = static_cast<int32_t>((static_cast<uint32_t>(n) << 8) | m_rSource.Next());
            return CASObject(n);
        }
        case 2: return CASObject(Number());
        case 3: return CASObject(static_cast<bool>(m_rSource.Next() & 1));
        case 4: return CASObject();
        case 5: {
            CASInstance instance;
            instance.m_sID = Text();
            return CASObject(instance);
        }
        case 6: {
            CCPPInstance function;
            function.m_sID = Text();
            if (function.m_sID.empty())
                function.m_sID = "7";
            return CASObject(function);
        }
        case 7: {
            // Kind 9 ("null") and a kind outside every table.
            CASObject odd;
            odd.Set(static_cast<ASObjectType>(m_rSource.Next() & 1 ? 9 : 12), nullptr);
            return odd;
        }
        case 8: return CASObject(ASObjectMap());
        case 9:
        case 10: {
            ASArray items;
            const size_t count = m_rSource.Next() % 6;
            for (size_t i = 0; i < count; ++i)
                items.push_back(Value(depth - 1));
            return CASObject(items);
        }
        default: {
            ASObjectMap members;
            const size_t count = m_rSource.Next() % 5;
            for (size_t i = 0; i < count; ++i)
                members[Text()] = Value(depth - 1);
            return CASObject(members);
        }
        }
    }

    ASArray Arguments()
    {
        ASArray args;
        const size_t count = m_rSource.Next() % 7;
        for (size_t i = 0; i < count; ++i)
            args.push_back(Value(4));
        return args;
    }

private:
    Source& m_rSource;
};

} // namespace treewriter
