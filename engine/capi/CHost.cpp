// The host's side of the C interface: logs, the call queue, the host
// window and its two messages, Flash ids and call documents.
#include "CInterface.h"

#include <atomic>
#include <cstddef>

#include "../bridge/TesviaBridge.h"
#include "../log/TesviaLog.h"
#include "../os/Platform.h"
#include "../transport/TesviaTransport.h"
#include "../transport/WorkerThreads.h"

using tesvia::capi::CValueTable;
using tesvia::capi::Fail;
using tesvia::capi::Guarded;
using tesvia::capi::Hand;
using tesvia::capi::NullArgument;

// The platform layer reads a C host's window through its own description of
// the same structure.
static_assert(sizeof(TesviaHostWindow) == sizeof(tesvia::os::CHostWindowCalls),
              "host window layouts differ");
static_assert(offsetof(TesviaHostWindow, send) == offsetof(tesvia::os::CHostWindowCalls, m_pfnSend) &&
                  offsetof(TesviaHostWindow, post) == offsetof(tesvia::os::CHostWindowCalls, m_pfnPost) &&
                  offsetof(TesviaHostWindow, isWindowThread) ==
                      offsetof(tesvia::os::CHostWindowCalls, m_pfnIsWindowThread) &&
                  offsetof(TesviaHostWindow, userData) ==
                      offsetof(tesvia::os::CHostWindowCalls, m_pUserData),
              "host window layouts differ");

namespace {

// Set by the first TesviaInit; calls queued before it would only be dropped.
std::atomic<bool> g_bInitialized(false);

TesviaStatus NotInitialized(const char* function)
{
    return Fail(TESVIA_E_NOT_INITIALIZED, std::string(function) + ": TesviaInit has not been called");
}

TesviaStatus OnWorker(const char* function)
{
    return Fail(TESVIA_E_WRONG_THREAD, std::string(function) + ": refused on a call-queue worker");
}

std::string* TextOf(uintptr_t wParam) { return reinterpret_cast<std::string*>(wParam); }

TesviaStatus BuildDocument(const char* self, const char* function, size_t functionLength,
                           const TesviaValue* args, size_t count, TesviaValue* document,
                           bool forModule)
{
    return Guarded(self, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string name;
        ASArray list;
        if (!tesvia::capi::ReadText(self, "function", function, functionLength, name, status) ||
            !tesvia::capi::ReadArgs(self, args, count, list, status))
            return status;
        if (!document)
            return NullArgument(self, "document");
        std::string text;
        // A module's result names no function to call for "noreturn" or
        // the empty name: empty text, which sends nothing.
        if (!forModule || (!name.empty() && name != "noreturn"))
            CFlexCall::BuildXML(name, list, text);
        return Hand(CASObject(text), document);
    });
}

} // namespace

extern "C" {

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogInit(const char* path, size_t length)
{
    const char* const function = "TesviaLogInit";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string text;
        if (!tesvia::capi::ReadName(function, "path", path, length, text, status))
            return status;
        CLogger::Init(text.c_str());
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogUninit(void)
{
    return Guarded("TesviaLogUninit", []() -> TesviaStatus {
        CLogger::Uninit();
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogWriteLine(const char* text, size_t length)
{
    const char* const function = "TesviaLogWriteLine";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string line;
        if (!tesvia::capi::ReadText(function, "text", text, length, line, status))
            return status;
        CLogger::WriteLine(line);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaLogTrace(const char* path, size_t length,
                                                     uint32_t maxDocumentBytes)
{
    const char* const function = "TesviaLogTrace";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string text;
        if (!tesvia::capi::ReadName(function, "path", path, length, text, status))
            return status;
        if (!CLogger::SetTrace(text.c_str(), maxDocumentBytes))
            return Fail(TESVIA_E_FAILED, std::string(function) + ": the trace file \"" + text +
                                             "\" cannot be opened");
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaInit(void* window)
{
    return Guarded("TesviaInit", [&]() -> TesviaStatus {
        CFlexCall::Init(tesvia::os::WindowOfCHost(window));
        g_bInitialized.store(true);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaStart(int32_t workers)
{
    const char* const function = "TesviaStart";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!g_bInitialized.load())
            return NotInitialized(function);
        const bool worker = tesvia::transport::OnWorkerThread();
        // On a worker the queue refuses with its own line on the log.
        CFlexCallQueue::Start(workers);
        return worker ? OnWorker(function) : TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaStop(void)
{
    const char* const function = "TesviaStop";
    return Guarded(function, [&]() -> TesviaStatus {
        const bool worker = tesvia::transport::OnWorkerThread();
        CFlexCallQueue::Stop();
        return worker ? OnWorker(function) : TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaAddCall(const char* document, size_t length,
                                                    int32_t flashID)
{
    const char* const function = "TesviaAddCall";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!g_bInitialized.load())
            return NotInitialized(function);
        TesviaStatus status = TESVIA_OK;
        CASRequest request;
        if (!tesvia::capi::ReadText(function, "document", document, length, request.m_sXML, status))
            return status;
        request.m_iFlashID = flashID;
        if (!CFlexCallQueue::AddCall(request))
            return Fail(TESVIA_E_NO_MEMORY, std::string(function) + ": no memory for the call");
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaAddResponse(uint32_t responseID, const char* document,
                                                        size_t length, int* taken)
{
    const char* const function = "TesviaAddResponse";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string answer;
        if (!tesvia::capi::ReadText(function, "document", document, length, answer, status))
            return status;
        const bool waited = CFlexCallQueue::AddResponse(responseID, answer);
        if (taken)
            *taken = waited ? 1 : 0;
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaSetUnansweredWarning(uint32_t milliseconds)
{
    return Guarded("TesviaSetUnansweredWarning", [&]() -> TesviaStatus {
        CFlexCallQueue::SetUnansweredWarning(milliseconds);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaSendText(int32_t flashID, const char* text,
                                                     size_t length)
{
    const char* const function = "TesviaSendText";
    return Guarded(function, [&]() -> TesviaStatus {
        TesviaStatus status = TESVIA_OK;
        std::string message;
        if (!tesvia::capi::ReadText(function, "text", text, length, message, status))
            return status;
        CFlexCall::CallBackFunction(flashID, message);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaMessageText(uintptr_t wParam, const char** bytes,
                                                        size_t* length)
{
    const char* const function = "TesviaMessageText";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!wParam)
            return NullArgument(function, "wParam");
        if (!bytes || !length)
            return NullArgument(function, !bytes ? "bytes" : "length");
        const std::string* text = TextOf(wParam);
        *bytes = text->data();
        *length = text->size();
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaRequestRecord(intptr_t lParam, int32_t* flashID,
                                                          uint32_t* responseID, int* awaited)
{
    const char* const function = "TesviaRequestRecord";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!lParam)
            return NullArgument(function, "lParam");
        if (!flashID || !responseID || !awaited)
            return NullArgument(function, !flashID ? "flashID" : !responseID ? "responseID" : "awaited");
        const CASResponse* record = reinterpret_cast<const CASResponse*>(lParam);
        *flashID = record->m_iFlashID;
        *responseID = record->m_uiResponseID;
        // A posted request's record says "received" from the start.
        *awaited = record->m_bReceived ? 0 : 1;
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaMessageRelease(uintptr_t wParam)
{
    const char* const function = "TesviaMessageRelease";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!wParam)
            return NullArgument(function, "wParam");
        // Made with new by the engine's runtime; deleted by the same.
        delete TextOf(wParam);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashAdd(void* control, int32_t* flashID)
{
    const char* const function = "TesviaFlashAdd";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!flashID)
            return NullArgument(function, "flashID");
        *flashID = CFlashIDManager::AddFlashPtr(control);
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashRemove(void* control)
{
    const char* const function = "TesviaFlashRemove";
    return Guarded(function, [&]() -> TesviaStatus {
        if (CFlashIDManager::RemoveFlashPtr(control) < 0)
            return Fail(TESVIA_E_NOT_FOUND, std::string(function) + ": control is not listed");
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashGet(uint32_t flashID, void** control)
{
    const char* const function = "TesviaFlashGet";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!control)
            return NullArgument(function, "control");
        void* found = CFlashIDManager::GetFlashPtr(flashID);
        if (!found)
            return Fail(TESVIA_E_NOT_FOUND, std::string(function) + ": no control has Flash id " +
                                                std::to_string(flashID));
        *control = found;
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaFlashID(void* control, int32_t* flashID)
{
    const char* const function = "TesviaFlashID";
    return Guarded(function, [&]() -> TesviaStatus {
        if (!flashID)
            return NullArgument(function, "flashID");
        const int32_t id = CFlashIDManager::GetIDFlashPtr(control);
        if (id < 0)
            return Fail(TESVIA_E_NOT_FOUND, std::string(function) + ": control is not listed");
        *flashID = id;
        return TESVIA_OK;
    });
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBuildCall(const char* function, size_t functionLength,
                                                      const TesviaValue* args, size_t count,
                                                      TesviaValue* document)
{
    return BuildDocument("TesviaBuildCall", function, functionLength, args, count, document, false);
}

TESVIA_C_API TesviaStatus TESVIA_CALL TesviaBuildFunctionCall(const char* function,
                                                              size_t functionLength,
                                                              const TesviaValue* args,
                                                              size_t count,
                                                              TesviaValue* document)
{
    return BuildDocument("TesviaBuildFunctionCall", function, functionLength, args, count,
                         document, true);
}

} // extern "C"
