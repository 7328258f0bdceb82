// CASObject::Dump, declared with the value model, lives beside the logger it
// writes to: the value layer itself knows nothing of logging.
#include "TesviaLog.h"

#include <sstream>

namespace {

void Line(const std::string& prefix, const std::string& text)
{
    CLogger::WriteLine(prefix + text);
}

} // namespace

// Writes the value depth first, one log line at a time: a header with the object's address, then
// the content, with containers calling Dump again on each element.
void CASObject::Dump(const char* prefix) const
{
    // A null prefix becomes "- "; each level down appends "-> ", so an element of a nested array
    // is logged under "- -> -> ".
    const std::string p = prefix ? prefix : "- ";
    std::ostringstream head;
    head << "ASObject " << static_cast<const void*>(this) << " Info:";
    Line(p, head.str());

    if (m_eType == AS_NULL) {
        Line(p, "Null object");
        return;
    }
    // A value with no payload, or a type outside this range, leaves just its header line; the
    // casts below rely on a non-null payload.
    if (!m_pValue || m_eType < AS_STRING || m_eType > AS_CPPINSTANCE)
        return;

    const std::string nested = p + "-> ";
    std::ostringstream out;
    switch (m_eType) {
    case AS_STRING:
        Line(p, "String content: " + *static_cast<const std::string*>(m_pValue));
        break;
    case AS_INT:
        out << "Int content: " << *static_cast<const int32_t*>(m_pValue);
        Line(p, out.str());
        break;
    case AS_NUMBER:
        // Default stream formatting keeps six significant digits, so 1234567.0 is logged as
        // 1.23457e+06 and close values can look equal.
        out << "Number content: " << *static_cast<const double*>(m_pValue);
        Line(p, out.str());
        break;
    case AS_ARRAY: {
        const ASArray& array = *static_cast<const ASArray*>(m_pValue);
        out << "Array size: " << array.size();
        Line(p, out.str());
        Line(p, "Array contents: ");
        for (const CASObject& element : array)
            element.Dump(nested.c_str());
        break;
    }
    case AS_OBJECT: {
        const ASObjectMap& map = *static_cast<const ASObjectMap*>(m_pValue);
        out << "Map size: " << map.size();
        Line(p, out.str());
        for (const auto& entry : map) {
            Line(p, "Property name: " + entry.first + " ,Val: ");
            // The value starts on its own header line, below its property name and one level
            // deeper.
            entry.second.Dump(nested.c_str());
        }
        break;
    }
    case AS_BOOLEAN:
        Line(p, *static_cast<const bool*>(m_pValue) ? "Bool val: 1" : "Bool val: 0");
        break;
    case AS_INSTANCE:
        // Reads the id through the handle, so the bridge that owns it must still exist.
        Line(p, "AS Instance val: " + static_cast<const CASInstance*>(m_pValue)->m_sID);
        break;
    case AS_CPPINSTANCE:
        Line(p, "Local Instance val: " + static_cast<const CCPPInstance*>(m_pValue)->m_sID);
        break;
    default:
        break;
    }
}
