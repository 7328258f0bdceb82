// What the C interface's sources share: the guard that turns every failure
// into a status and the thread's error text, the checks of arguments, and
// the table of value handles. Internal to the engine.
//
// Threads: everything here may be used from any thread. The value table
// takes its own lock for one look-up, insertion or removal; a value found
// is used without it, since a value belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "../TesviaEngineC.h"
#include "../value/TesviaValue.h"

namespace tesvia {
namespace capi {

// Records `text` as the calling thread's last error and gives `status`.
TesviaStatus Fail(TesviaStatus status, const char* text);
TesviaStatus Fail(TesviaStatus status, const std::string& text);

// Runs `body` (returning a TesviaStatus); no exception leaves: a bridge
// exception gives TESVIA_E_BRIDGE with its text, running out of memory
// TESVIA_E_NO_MEMORY, anything else TESVIA_E_FAILED.
template <typename Body>
TesviaStatus Guarded(const char* function, Body&& body) noexcept
{
    try {
        return body();
    } catch (const CBridgeException& e) {
        return Fail(TESVIA_E_BRIDGE, e.what() ? e.what() : "");
    } catch (const std::bad_alloc&) {
        return Fail(TESVIA_E_NO_MEMORY, std::string(function) + ": out of memory");
    } catch (const std::exception& e) {
        return Fail(TESVIA_E_FAILED, std::string(function) + ": " + (e.what() ? e.what() : ""));
    } catch (...) {
        return Fail(TESVIA_E_FAILED, std::string(function) + ": unknown failure");
    }
}

// "<function>: <argument> is null" as TESVIA_E_NULL_ARGUMENT.
TesviaStatus NullArgument(const char* function, const char* argument);

// Text given as bytes and a length: false (and the thread's error set) for
// null bytes with a length above 0.
bool ReadText(const char* function, const char* argument, const char* bytes, size_t length,
              std::string& text, TesviaStatus& status);
// The same for a name, which must also hold no NUL byte.
bool ReadName(const char* function, const char* argument, const char* bytes, size_t length,
              std::string& text, TesviaStatus& status);

// The table of value handles. Handles are numbers counted up from 1 and
// never handed out twice while they are in use; a freed handle finds
// nothing.
class CValueTable {
public:
    // Stores the value (moved in) and gives its new handle; `lent` marks
    // a value the engine holds for the duration of a call (a native
    // function's arguments), which TesviaValueFree refuses.
    static TesviaValue Add(CASObject&& value, bool lent = false);
    // The value of a handle, or null; sets no error.
    static CASObject* Lookup(TesviaValue handle);
    // The value of a handle, or null (then `status` says why and the
    // thread's error is set).
    static CASObject* Find(const char* function, const char* argument, TesviaValue handle,
                           TesviaStatus& status);
    // Removes and deletes the value; false for a handle that is absent or
    // lent when `lent` is false.
    static bool Remove(TesviaValue handle, bool lent);
    // The number of values in the table.
    static size_t Count();
};

// Makes a new handle for `value` in *out; TESVIA_OK.
inline TesviaStatus Hand(CASObject&& value, TesviaValue* out)
{
    *out = CValueTable::Add(std::move(value));
    return TESVIA_OK;
}

// The argument list of `count` handles; false (status set) when one is
// refused.
bool ReadArgs(const char* function, const TesviaValue* args, size_t count, ASArray& list,
              TesviaStatus& status);

} // namespace capi
} // namespace tesvia
