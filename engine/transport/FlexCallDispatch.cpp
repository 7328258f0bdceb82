// Dispatch of incoming calls by function name, and message 1124 to the host
// window.
#include "TesviaTransport.h"

#include <memory>
#include <utility>
#include <vector>

#include "FlexDispatchTable.h"
#include "../log/Diagnostics.h"
#include "../log/TesviaLog.h"
#include "../os/Platform.h"

std::map<std::string, FlexCallHandler> CFlexCall::m_mFnMap;
void* CFlexCall::m_pDlg = nullptr;

namespace {

struct CEntryHandler {
    const char* m_pName;
    FlexCallHandler m_pHandler;
};

// Constructed on first use: the bridge's static initialisers may run before
// this file's.
std::vector<CEntryHandler>& EntryHandlers()
{
    static std::vector<CEntryHandler> handlers;
    return handlers;
}

// Hands a new heap string to the host window as message 1124. The window
// owns and destroys the string once it took the message; when no window
// took it, the string is freed here instead of being lost.
void SendToWindow(int32_t flashID, std::string text)
{
    std::unique_ptr<std::string> message(new std::string(std::move(text)));
    // The record is written, and its lock released, before the send.
    CUtilityFunc::InfoLog("TesviaEngine.txt", "callback-->%s\r\n", message->c_str());
    if (tesvia::diag::TraceOn())
        tesvia::diag::Trace(tesvia::diag::CROSSING_TEXT_OUT, &flashID, std::string(),
                            message.get());
    if (tesvia::os::SendHostMessage(CFlexCall::m_pDlg, TESVIA_MSG_CALLBACK,
                                    reinterpret_cast<uintptr_t>(message.get()),
                                    static_cast<intptr_t>(flashID)))
        message.release();
    else
        CLogger::WriteLine("Error: text for Flash id " + std::to_string(flashID) +
                           " dropped: no host window took it: " + tesvia::diag::Excerpt(*message));
}

} // namespace

bool tesvia::transport::AddEntryHandler(const char* name, FlexCallHandler handler)
{
    EntryHandlers().push_back(CEntryHandler{name, handler});
    return true;
}

void CFlexCall::Init(void* window)
{
    // Each assignment replaces an existing entry: a second Init changes
    // nothing in the table.
    for (const CEntryHandler& entry : EntryHandlers())
        m_mFnMap[entry.m_pName] = entry.m_pHandler;
    m_mFnMap["ExecuteLocalFunction"] = &CFlexCall::ExecuteLocalFunction;
    m_pDlg = window;
}

void CFlexCall::Process(int32_t flashID)
{
    const auto entry = m_mFnMap.find(m_sFunctionName);
    if (entry == m_mFnMap.end()) {
        // Unknown names are dropped quietly; an empty table means the host
        // queued and started the workers before Init, which no call survives.
        if (m_mFnMap.empty())
            CLogger::WriteLine("Error: call " + m_sFunctionName + " from Flash id " +
                               std::to_string(flashID) +
                               " dropped: it was taken before CFlexCall::Init");
        return;
    }
    std::string result;
    entry->second(m_vArgs, flashID, result);
    if (!result.empty())
        SendToWindow(flashID, std::move(result));
}

void CFlexCall::CallBackFunction(int32_t flashID, const std::string& text)
{
    SendToWindow(flashID, text);
}
