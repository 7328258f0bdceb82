// The C interface's error text, argument checks and value handle table.
#include "CInterface.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// The calling thread's last error text.
thread_local std::string t_sLastError;

class CEntry {
public:
    explicit CEntry(CASObject&& value, bool lent) : m_oValue(std::move(value)), m_bLent(lent) {}
    CASObject m_oValue;
    bool m_bLent;
};

// Guards g_mValues and g_uiNextHandle; held for one table operation.
std::mutex g_valueLock;
std::unordered_map<uintptr_t, std::unique_ptr<CEntry>> g_mValues;
uintptr_t g_uiNextHandle = 1;

} // namespace

extern "C" TESVIA_C_API const char* TESVIA_CALL TesviaLastError(void)
{
    return t_sLastError.c_str();
}

namespace tesvia {
namespace capi {

TesviaStatus Fail(TesviaStatus status, const char* text)
{
    try {
        t_sLastError = text ? text : "";
    } catch (...) {
        // No room for the text: the status still tells what went wrong.
        t_sLastError.clear();
    }
    return status;
}

TesviaStatus Fail(TesviaStatus status, const std::string& text) { return Fail(status, text.c_str()); }

TesviaStatus NullArgument(const char* function, const char* argument)
{
    return Fail(TESVIA_E_NULL_ARGUMENT, std::string(function) + ": " + argument + " is null");
}

bool ReadText(const char* function, const char* argument, const char* bytes, size_t length,
              std::string& text, TesviaStatus& status)
{
    if (!bytes && length > 0) {
        status = Fail(TESVIA_E_NULL_ARGUMENT, std::string(function) + ": " + argument +
                                                  " is null with a length above 0");
        return false;
    }
    if (bytes)
        text.assign(bytes, length);
    else
        text.clear();
    return true;
}

bool ReadName(const char* function, const char* argument, const char* bytes, size_t length,
              std::string& text, TesviaStatus& status)
{
    if (!ReadText(function, argument, bytes, length, text, status))
        return false;
    if (text.find('\0') != std::string::npos) {
        status = Fail(TESVIA_E_INVALID_ARGUMENT,
                      std::string(function) + ": " + argument + " holds a NUL byte");
        return false;
    }
    return true;
}

TesviaValue CValueTable::Add(CASObject&& value, bool lent)
{
    std::unique_ptr<CEntry> entry(new CEntry(std::move(value), lent));
    std::lock_guard<std::mutex> guard(g_valueLock);
    // After a wrap of the counter, skip 0 and any handle still in use.
    uintptr_t handle = g_uiNextHandle++;
    while (handle == 0 || g_mValues.count(handle))
        handle = g_uiNextHandle++;
    g_mValues.emplace(handle, std::move(entry));
    return reinterpret_cast<TesviaValue>(handle);
}

CASObject* CValueTable::Lookup(TesviaValue handle)
{
    std::lock_guard<std::mutex> guard(g_valueLock);
    auto it = g_mValues.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_mValues.end() ? nullptr : &it->second->m_oValue;
}

CASObject* CValueTable::Find(const char* function, const char* argument, TesviaValue handle,
                             TesviaStatus& status)
{
    if (!handle) {
        status = NullArgument(function, argument);
        return nullptr;
    }
    if (CASObject* value = Lookup(handle))
        return value;
    status = Fail(TESVIA_E_BAD_HANDLE, std::string(function) + ": " + argument +
                                           " is no live value (freed, or not the engine's)");
    return nullptr;
}

bool CValueTable::Remove(TesviaValue handle, bool lent)
{
    std::unique_ptr<CEntry> gone;
    {
        std::lock_guard<std::mutex> guard(g_valueLock);
        auto it = g_mValues.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_mValues.end() || it->second->m_bLent != lent)
            return false;
        gone = std::move(it->second);
        g_mValues.erase(it);
    }
    // The value's payload is released outside the lock.
    return true;
}

size_t CValueTable::Count()
{
    std::lock_guard<std::mutex> guard(g_valueLock);
    return g_mValues.size();
}

bool ReadArgs(const char* function, const TesviaValue* args, size_t count, ASArray& list,
              TesviaStatus& status)
{
    if (count == 0)
        return true;
    if (!args) {
        status = Fail(TESVIA_E_NULL_ARGUMENT,
                      std::string(function) + ": args is null with a count above 0");
        return false;
    }
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        CASObject* arg = args[i] ? CValueTable::Lookup(args[i]) : nullptr;
        if (!arg) {
            const std::string name = "args[" + std::to_string(i) + "]";
            CValueTable::Find(function, name.c_str(), args[i], status);
            return false;
        }
        list.push_back(*arg);
    }
    return true;
}

} // namespace capi
} // namespace tesvia
