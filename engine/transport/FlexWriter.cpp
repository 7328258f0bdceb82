// The ExternalInterface XML codec's writer: the one writer of call
// documents. Stateless; every call writes into its own text, so any number
// of threads may write at once.
#include "TesviaTransport.h"

#include <cmath>
#include <cstdint>

#include <tinyxml.h>

#include "../log/TesviaLog.h"
#include "NumberText.h"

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

// The call-document writer. It appends the text TinyXML's printer makes of
// the document tree the wire form describes (no indent, no line breaks;
// "<name />" for an element without children, "<name>...</name>" for one
// with; attribute values in double quotes, or in single quotes when the
// value holds a double quote), without building that tree, so no node is
// made and freed per element. Text and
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
            Number(int64_t(*view.m_pInt));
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
        Number(uint64_t(index));
        m_sOut += "\">";
    }

    void TypeProperty(int code)
    {
        m_sOut += "<property id=\"type\"><number>";
        Number(int64_t(code));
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
        if (std::isfinite(value))
            tesvia::transport::AppendNumberText(m_sOut, value);
        else
            Escaped(tesvia::transport::NumberText(value));
    }

    void Number(int64_t value) { tesvia::transport::AppendNumberText(m_sOut, value); }
    void Number(uint64_t value) { tesvia::transport::AppendNumberText(m_sOut, value); }

    void Escaped(const std::string& text)
    {
        if (text.find("&#x") == std::string::npos)
            TiXmlBase::EncodeString(text, &m_sOut);
        else
            TiXmlBase::EncodeString(GuardReferences(text), &m_sOut);
    }

    std::string& m_sOut;
};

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
