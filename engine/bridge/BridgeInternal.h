// Helpers shared by the bridge's sources. Internal to the engine.
#pragma once

#include <string>

namespace tesvia {
namespace bridge {

// The text of a numeric id as the decimal integer it holds (fraction
// dropped: 12.0 gives "12", 1000000 gives "1000000", never an exponent).
// False for infinities and not-a-number, which name no id.
bool IdTextOfNumber(double value, std::string& text);

// An instance id text read as a decimal number; 0 when it does not read.
double NumberOfIdText(const std::string& text);

} // namespace bridge
} // namespace tesvia
