// Texts of the information and exception logs that are not ASCII. They are
// GBK bytes, written unchanged whatever the host's code page; each is a
// printf format whose arguments are noted beside it.
#pragma once

namespace tesvia {
namespace logtext {

// "Loading module %s failed, reason: %s" (ASCII colon).
// Arguments: module file name, reason text.
inline const char* const kLoadModuleFailed =
    "\xBC\xD3\xD4\xD8%s\xC4\xA3\xBF\xE9\xCA\xA7\xB0\xDC,\xD4\xAD\xD2\xF2:%s";

// "Looking up interface %s of %s failed, reason: %s" (full-width colon);
// literally "looking up, in module %s, the interface %s failed".
// Arguments: module file name, function name, reason text.
inline const char* const kFindExportFailed =
    "\xB2\xE9\xD5\xD2%s\xB5\xC4%s\xBD\xD3\xBF\xDA\xCA\xA7\xB0\xDC,\xD4\xAD\xD2\xF2\xA3\xBA%s";

// "Looking up, in module %s, the interface %s succeeded; starting it".
// Arguments: module file name, function name.
inline const char* const kFindExportSucceeded =
    "\xB2\xE9\xD5\xD2%s\xB5\xC4%s\xBD\xD3\xBF\xDA\xB3\xC9\xB9\xA6\xB2\xA2\xBF\xAA\xCA\xBC\xD6"
    "\xB4\xD0\xD0";

// " Unknown error. " (a blank before and after): the reason when the system
// has no message text for the error.
inline const char* const kUnknownError = " \xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3. ";

} // namespace logtext
} // namespace tesvia
