// Module functions in C: the caller of a module's TesviaC_ export, installed
// in the transport while the library starts, and the setter of its result.
#include "CInterface.h"

#include "../transport/ModuleForms.h"

using tesvia::capi::CValueTable;
using tesvia::capi::Fail;
using tesvia::capi::Guarded;
using tesvia::capi::ReadText;

namespace {

// The result of the module function this thread is running, or null: the
// one result handle TesviaModuleSetResult accepts here.
thread_local std::string* t_pModuleResult = nullptr;

// One C-form call: the list lent to the function, the thread's result set,
// both undone however the function ends (a module of C++ may still throw).
class CModuleCall {
public:
    CModuleCall(ASArray& args, std::string& result)
        : m_hList(CValueTable::Add(CASObject(args), true)), m_pOuter(t_pModuleResult)
    {
        t_pModuleResult = &result;
    }
    ~CModuleCall()
    {
        t_pModuleResult = m_pOuter;
        CValueTable::Remove(m_hList, true);
    }
    CModuleCall(const CModuleCall&) = delete;
    CModuleCall& operator=(const CModuleCall&) = delete;

    TesviaValue List() const { return m_hList; }

private:
    const TesviaValue m_hList;
    std::string* const m_pOuter;
};

void CallModule(void* function, ASArray& args, std::string& result)
{
    CModuleCall call(args, result);
    reinterpret_cast<TesviaModuleFunction>(function)(call.List(),
                                                     reinterpret_cast<TesviaModuleResult>(&result));
}

const bool g_bInstalled =
    (tesvia::transport::InstallCModuleCaller(&CallModule, TESVIA_MODULE_C_PREFIX), true);

} // namespace

extern "C" TESVIA_C_API TesviaStatus TESVIA_CALL TesviaModuleSetResult(TesviaModuleResult result,
                                                                      const char* bytes,
                                                                      size_t length)
{
    return Guarded("TesviaModuleSetResult", [&] {
        std::string* const target = reinterpret_cast<std::string*>(result);
        if (!target)
            return tesvia::capi::NullArgument("TesviaModuleSetResult", "result");
        if (target != t_pModuleResult)
            return Fail(TESVIA_E_BAD_HANDLE,
                        "TesviaModuleSetResult: result is not that of the module function "
                        "running on this thread");
        std::string text;
        TesviaStatus status = TESVIA_OK;
        if (!ReadText("TesviaModuleSetResult", "bytes", bytes, length, text, status))
            return status;
        target->swap(text);
        return TESVIA_OK;
    });
}
