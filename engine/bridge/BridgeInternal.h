// Helpers shared by the bridge's sources. Internal to the engine.
#pragma once

#include <string>

#include "../value/TesviaValue.h"

namespace tesvia {
namespace bridge {

// CBridgeManager::Cleanup, telling whether it ran: false when it was
// refused because a call-queue handler runs (nothing deleted).
bool CleanupRegistry();

// The text of a numeric id as the decimal integer it holds (fraction
// dropped: 12.0 gives "12", 1000000 gives "1000000", never an exponent).
// False for infinities and not-a-number, which name no id.
bool IdTextOfNumber(double value, std::string& text);

// An instance id text read as a decimal number; 0 when it does not read.
double NumberOfIdText(const std::string& text);

// Typed views of values decoded from a movie's answer or call. Each gives
// null when the value is absent, of another kind or has no payload, so a
// malformed description is skipped rather than read through.
inline const CASObject* Entry(const ASObjectMap& map, const char* key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

inline const std::string* StringOf(const CASObject* value)
{
    return value && value->GetType() == AS_STRING
               ? static_cast<const std::string*>(value->GetValuePtr())
               : nullptr;
}

inline const ASArray* ArrayOf(const CASObject* value)
{
    return value && value->GetType() == AS_ARRAY
               ? static_cast<const ASArray*>(value->GetValuePtr())
               : nullptr;
}

inline const ASObjectMap* MapOf(const CASObject* value)
{
    return value && value->GetType() == AS_OBJECT
               ? static_cast<const ASObjectMap*>(value->GetValuePtr())
               : nullptr;
}

inline const double* NumberOf(const CASObject* value)
{
    return value && value->GetType() == AS_NUMBER
               ? static_cast<const double*>(value->GetValuePtr())
               : nullptr;
}

} // namespace bridge
} // namespace tesvia
