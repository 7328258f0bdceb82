// The queue of incoming calls and its worker threads.
#include "TesviaTransport.h"

#include <new>
#include <thread>
#include <utility>

#include "../log/Diagnostics.h"
#include "../log/InfoLogScope.h"
#include "../log/TesviaLog.h"
#include "../os/Platform.h"
#include "FlexVerdict.h"
#include "QueueSync.h"
#include "WorkerThreads.h"

using tesvia::transport::kWaitSlice;

std::atomic<bool> CFlexCallQueue::m_bShutdown(false);
std::deque<CASRequest> CFlexCallQueue::m_qFlexCalls;
CTimedMutex CFlexCallQueue::m_hMutex;
CWorkSignal CFlexCallQueue::m_hSem;
std::vector<CWorkerThread> CFlexCallQueue::m_vHandles;

namespace {

// Set for the whole life of a worker, on that worker only.
thread_local bool t_bWorker = false;
// Requests being decoded or handled on a worker now.
std::atomic<uint32_t> g_uiHandlersRunning(0);

// Counts one request as running for as long as it lives.
class CRunningHandler {
public:
    CRunningHandler() { ++g_uiHandlersRunning; }
    ~CRunningHandler() { --g_uiHandlersRunning; }
    CRunningHandler(const CRunningHandler&) = delete;
    CRunningHandler& operator=(const CRunningHandler&) = delete;
};

// An exception's text; a what() that gives null (a foreign exception class
// may) stands for the empty text.
const char* TextOf(const char* text) { return text ? text : ""; }

// Writes the one line that reports an exception which left a handler.
void ReportHandlerException(const std::string& function, const char* text)
{
    try {
        CLogger::WriteLine("Exception in " + function + ": " + TextOf(text));
    } catch (...) {
        // Out of memory for the line itself: the request is dropped silently.
    }
}

// A movie's call document that the parser could not read whole: dropped
// when no "invoke" element came out, otherwise run as far as it was read.
void ReportMalformedCall(const CASRequest& request, bool found, const std::string& function)
{
    const std::string who = "call document from Flash id " + std::to_string(request.m_iFlashID);
    if (!found)
        CLogger::WriteLine("Error: " + who + " does not parse, dropped: " +
                           tesvia::diag::Excerpt(request.m_sXML));
    else
        CLogger::WriteLine("Warning: " + who + " does not parse; its call " + function +
                           " runs with what was read before the error: " +
                           tesvia::diag::Excerpt(request.m_sXML));
}

// Decodes and dispatches one request on this worker. Nothing that a handler
// or a module function throws ends the worker.
void RunRequest(const CASRequest& request)
{
    const tesvia::log::CInfoLogScope records;
    CRunningHandler running;
    CFlexCall call;
    try {
        // Decoded straight into the call: the same as ParseFlexXML into
        // locals followed by BuildFlexCall, without copying the arguments.
        // A document that does not decode leaves the empty name, which no
        // handler is registered under.
        tesvia::codec::EParseVerdict verdict;
        const bool found = tesvia::codec::ParseCallDocument(request.m_sXML, call.m_sFunctionName,
                                                            call.m_vArgs, verdict);
        if (verdict == tesvia::codec::PARSE_MALFORMED)
            ReportMalformedCall(request, found, call.m_sFunctionName);
        call.Process(request.m_iFlashID);
    } catch (const std::exception& e) {
        ReportHandlerException(call.m_sFunctionName, e.what());
    } catch (const char* text) {
        ReportHandlerException(call.m_sFunctionName, text);
    } catch (const std::string& text) {
        ReportHandlerException(call.m_sFunctionName, text.c_str());
    } catch (...) {
        ReportHandlerException(call.m_sFunctionName, "exception of unknown type");
    }
}

} // namespace

uint32_t tesvia::transport::HandlersRunning() { return g_uiHandlersRunning.load(); }

bool tesvia::transport::OnWorkerThread() { return t_bWorker; }

CFlexCallQueue::CFlexCallQueue() {}

CFlexCallQueue::~CFlexCallQueue() {}

void CFlexCallQueue::Init()
{
    // Resume first: a worker must never see the signal interrupted while
    // the flag is already clear, or it would spin instead of sleeping.
    m_hSem.Resume();
    m_bShutdown = false;
}

void CFlexCallQueue::Uninit()
{
    m_bShutdown = true;
    m_hSem.Interrupt();
    LockResponse();
    m_hResponseSem.WakeAll();
    UnlockResponse();
}

void CFlexCallQueue::Start(int32_t workers)
{
    // The workers belong to the host: one started from a handler would run
    // beside them unknown to the host, and its Init could clear the flag of
    // a Stop under way.
    if (t_bWorker) {
        CLogger::WriteLine("Start() refused: called on a worker thread");
        return;
    }
    Init();
    if (workers <= 0)
        return;
    try {
        // Reserved first, so that no thread is ever made without an owner.
        m_vHandles.reserve(m_vHandles.size() + static_cast<size_t>(workers));
        for (int32_t i = 0; i < workers; ++i)
            m_vHandles.emplace_back(std::thread([] { ProcessQueue(nullptr); }));
    } catch (const std::exception& e) {
        CLogger::WriteLine(std::string("Could not start a worker thread: ") + TextOf(e.what()));
    }
}

void CFlexCallQueue::Stop()
{
    // A worker cannot wait for its own end, and two workers stopping at once
    // would join each other: the worker's request changes nothing.
    if (t_bWorker) {
        CLogger::WriteLine("Stop() refused: called on a worker thread");
        return;
    }
    // Allowed while no worker sends to the window; one that does never
    // returns from its message, and this Stop never returns from its join.
    if (tesvia::os::OnHostWindowThread(CFlexCall::m_pDlg))
        CLogger::WriteLine("Warning: Stop() called on the host window's thread; it cannot return "
                           "while a worker sends to the window");
    // Uninit before the joins wakes idle workers and workers waiting for an
    // answer at once; each of them sees the flag and ends.
    Uninit();
    for (CWorkerThread& worker : m_vHandles)
        worker.Join();
    m_vHandles.clear();
    Uninit();
}

bool CFlexCallQueue::AddCall(CASRequest& request)
{
    if (tesvia::diag::TraceOn())
        tesvia::diag::Trace(tesvia::diag::CROSSING_CALL_IN, &request.m_iFlashID, std::string(),
                            &request.m_sXML);
    try {
        // Copied before the lock, so the lock covers only the push.
        CASRequest copy(request);
        m_hMutex.lock();
        try {
            m_qFlexCalls.push_back(std::move(copy));
        } catch (...) {
            Unlock();
            throw;
        }
        Unlock();
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_hSem.Release();
    return true;
}

bool CFlexCallQueue::BuildFlexCall(const std::string& name, const ASArray& args, CFlexCall& call)
{
    call.m_sFunctionName = name;
    call.m_vArgs.insert(call.m_vArgs.end(), args.begin(), args.end());
    return true;
}

uint32_t CFlexCallQueue::ProcessQueue(void*)
{
    t_bWorker = true;
    for (;;) {
        // WaitForWork also answers for the flag at the top of the loop, so
        // every worker that ends because the queue stops says so.
        if (!WaitForWork()) {
            CLogger::WriteLine("WaitForWork() says to quit");
            return 0;
        }
        if (!Lock()) {
            // The count belongs to a request that stays queued; given back,
            // the workers of the next Start take that request.
            m_hSem.Release();
            CLogger::WriteLine("Lock() says to quit");
            return 0;
        }
        if (m_qFlexCalls.empty()) {
            Unlock();
            continue;
        }
        CASRequest request(std::move(m_qFlexCalls.front()));
        m_qFlexCalls.pop_front();
        Unlock();
        RunRequest(request);
    }
}

bool CFlexCallQueue::Lock()
{
    for (;;) {
        if (m_hMutex.TryLockFor(kWaitSlice))
            return true;
        if (m_bShutdown)
            return false;
    }
}

bool CFlexCallQueue::Unlock()
{
    m_hMutex.unlock();
    return true;
}

bool CFlexCallQueue::WaitForWork()
{
    if (m_bShutdown)
        return false;
    for (;;) {
        if (m_hSem.Take(kWaitSlice))
            return true;
        if (m_bShutdown)
            return false;
    }
}
