/*
 * Copies a value's payload into a caller's variable of a fixed C++ type. Each overload asks
 * PayloadIf for a pointer to the payload, and a null answer makes it return false before it
 * touches the output.
 */
#include "TesviaLog.h"

namespace {

// The cast itself checks nothing: T must be the type the value stores for `kind`.
template <typename T>
const T* PayloadIf(const CASObject& value, ASObjectType kind)
{
    if (value.GetType() != kind)
        return nullptr;
    return static_cast<const T*>(value.GetValuePtr());
}

} // namespace

bool CUtilityFunc::GetASValue(const CASObject& value, int32_t& out)
{
    if (const int32_t* i = PayloadIf<int32_t>(value, AS_INT)) {
        out = *i;
        return true;
    }
    if (const double* d = PayloadIf<double>(value, AS_NUMBER)) {
        // Toward zero. Outside the int32 range (and for NaN) C++ leaves the
        // conversion undefined; give what the x86 conversion instruction
        // gives there, the "integer indefinite" INT32_MIN.
        const double v = *d;
        // The bounds lie one outside the int32 range because truncation comes after the test:
        // 2147483647.5 passes and gives 2147483647. NaN fails both comparisons.
        if (v > -2147483649.0 && v < 2147483648.0)
            out = static_cast<int32_t>(v);
        else
            out = INT32_MIN;
        return true;
    }
    return false;
}

bool CUtilityFunc::GetASValue(const CASObject& value, std::string& out)
{
    const std::string* s = PayloadIf<std::string>(value, AS_STRING);
    if (!s)
        return false;
    out = *s;
    return true;
}

bool CUtilityFunc::GetASValue(const CASObject& value, bool& out)
{
    const bool* b = PayloadIf<bool>(value, AS_BOOLEAN);
    if (!b)
        return false;
    out = *b;
    return true;
}

// No widening: an AS_INT is refused here, although the int32_t overload accepts an AS_NUMBER.
bool CUtilityFunc::GetASValue(const CASObject& value, double& out)
{
    const double* d = PayloadIf<double>(value, AS_NUMBER);
    if (!d)
        return false;
    out = *d;
    return true;
}

bool CUtilityFunc::GetASValue(const CASObject& value, ASArray& out)
{
    const ASArray* a = PayloadIf<ASArray>(value, AS_ARRAY);
    if (!a)
        return false;
    out = *a;
    return true;
}

// An AS_ARRAY is refused, not converted to a map.
bool CUtilityFunc::GetASValue(const CASObject& value, ASObjectMap& out)
{
    const ASObjectMap* m = PayloadIf<ASObjectMap>(value, AS_OBJECT);
    if (!m)
        return false;
    out = *m;
    return true;
}
