// Call transport: the ExternalInterface XML codec, the queue of incoming
// calls and its worker threads, the response rendezvous, call dispatch by
// function name with the two host-window messages, and module functions.
//
// Threads: the host's threads call Start, Stop, AddCall and AddResponse;
// worker threads run ProcessQueue and every handler; any thread may call into
// ActionScript (RegisterForResponse / WaitForResponse) and CallBackFunction.
// Stop must not run on the host window's thread while workers may send to it
// (there it writes a warning line to the engine log stream and goes on).
// Start and Stop are the host's lifecycle calls: one thread at a time. Called
// on a worker (from a handler, a native function, a callback) each is refused
// with one line on the engine log stream and changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "../TesviaEngineExport.h"
#include "../value/TesviaValue.h"

class TiXmlNode;

// The queue's own synchronisation pieces (engine internals).
class CTimedMutex;
class CResponseLock;
class CWorkSignal;
class CResponseWakeups;
class CWorkerThread;

// Host-window message numbers (WM_USER + 100 and WM_USER + 102).
enum {
    // First parameter: new heap std::string with text for a movie, owned and
    // destroyed by the window. Second: the Flash id of the target control.
    TESVIA_MSG_CALLBACK = 0x0400 + 100,
    // First parameter: new heap std::string with a call document, owned and
    // destroyed by the window. Second: CASResponse* naming the control and
    // the response id; owned by the requester.
    TESVIA_MSG_ASREQUEST = 0x0400 + 102
};

// A handler of an incoming call: arguments, Flash id of the calling control,
// result text for the movie (empty on entry; empty on return sends nothing).
typedef void (*FlexCallHandler)(const ASArray& args, int32_t flashID, std::string& result);

// One queued incoming call, copied by AddCall.
class TESVIA_ENGINE_API CASRequest {
public:
    CASRequest();
    CASRequest(const CASRequest& other);
    CASRequest(CASRequest&& other) noexcept;
    CASRequest& operator=(const CASRequest& other);
    CASRequest& operator=(CASRequest&& other) noexcept;
    ~CASRequest();

    std::string m_sXML;
    int32_t m_iFlashID;
};

// One awaited answer. Owned by the requester; the rendezvous only holds its
// address between RegisterForResponse and the return of WaitForResponse.
class TESVIA_ENGINE_API CASResponse {
public:
    CASResponse();
    CASResponse(const CASResponse& other);
    CASResponse& operator=(const CASResponse& other);
    ~CASResponse();

    std::string m_sXML;
    int32_t m_iFlashID;
    uint32_t m_uiResponseID;
    // Set when the answer is stored. The record of a posted request has it
    // set from the start (nobody waits for that answer): a window tells a
    // sent request from a posted one by it, read before it answers.
    bool m_bReceived;
};

// One decoded call and the process-wide handler table and host window.
class TESVIA_ENGINE_API CFlexCall {
public:
    CFlexCall();
    CFlexCall(const CFlexCall& other);
    CFlexCall& operator=(const CFlexCall& other);
    ~CFlexCall();

    // Fills the handler table and records the host window. Call before the
    // first request is taken and never while a call is in progress (workers
    // read both without a lock); a later Init only replaces the window.
    static void Init(void* window);
    // Runs the handler named by m_sFunctionName on this thread (unknown
    // names do nothing); a non-empty result goes to the host window as
    // message 1124 with flashID. What the handler throws passes through.
    void Process(int32_t flashID);
    // Sends text to the host window for the control flashID (any thread;
    // blocks until the window has handled it). Empty text is sent too. When
    // no window takes the message the engine frees the string itself.
    static void CallBackFunction(int32_t flashID, const std::string& text);

    static void FABridgeInitialized(const ASArray& args, int32_t flashID, std::string& result);
    static void FABridgeInvokeLocalFunction(const ASArray& args, int32_t flashID,
                                            std::string& result);
    static void ExecuteLocalFunction(const ASArray& args, int32_t flashID, std::string& result);

    // Writes the call document on one line; throws CBridgeException for a
    // native function without id (output then unchanged).
    static void BuildXML(const std::string& name, const ASArray& args, std::string& out);
    static void BuildXML(const std::string& name, std::string& out);

    std::string m_sFunctionName;
    ASArray m_vArgs;
    // The host window (HWND on Windows, an IHostWindow* elsewhere, see
    // os/HostWindow.h); never owned. Written only by Init.
    static void* m_pDlg;

private:
    static std::map<std::string, FlexCallHandler> m_mFnMap;
};


// The queue of incoming calls, its workers and the response rendezvous.
// Static members only.
//
// Locks: m_hMutex guards m_qFlexCalls; m_hResponseMutex guards
// m_qFlexResponses, m_hResponseSem and the m_sXML / m_bReceived of listed
// records. Neither is held together with any other engine lock (the leaf
// guards inside the wake-ups and the log-line lock aside). m_vHandles
// belongs to the thread that calls Start and Stop.
class TESVIA_ENGINE_API CFlexCallQueue {
public:
    CFlexCallQueue();
    ~CFlexCallQueue();

    // Clears m_bShutdown and lets the wake-ups count again. Requests still
    // queued keep their counts, so the next workers take them at once.
    static void Init();
    // Sets m_bShutdown and wakes every waiting worker and response waiter.
    static void Uninit();
    // Init, then n workers (none for n <= 0: requests wait). While workers
    // run it adds n more. Host threads only: refused on a worker.
    static void Start(int32_t workers);
    // Ends all workers (idle ones at once, busy ones when their handler
    // returns) and calls Uninit. Requests not yet taken stay queued. Host
    // threads only: refused on a worker, which cannot wait for its own end.
    // On the host window's thread it warns and stops as usual, which returns
    // only when no worker sends to the window.
    static void Stop();
    // Queues a copy, waiting as long as the queue lock takes; true. False
    // only when memory for the copy runs out (nothing queued then).
    static bool AddCall(CASRequest& request);
    // Sets the call's function name and appends every argument; true.
    static bool BuildFlexCall(const std::string& name, const ASArray& args, CFlexCall& call);
    // Worker thread procedure; argument ignored; returns 0. An exception
    // leaving a handler is written as one line to the engine log stream (a
    // what() of null as the empty text) and the worker goes on with the next
    // request. The calling thread counts as a worker from then on.
    static uint32_t ProcessQueue(void* unused);

    // Rendezvous: register before sending, then wait, then read m_sXML.
    // Any thread. The record must stay alive and listed until WaitForResponse
    // returns; each waiter wakes as soon as its own answer is stored. A wait
    // that begins on the host window's own thread without its answer writes
    // one line: the window handled the request inside the send, so only
    // another thread's answer or Stop can end that wait.
    static void RegisterForResponse(CASResponse& response);
    static bool AddResponse(uint32_t responseID, const std::string& xml);
    static bool WaitForResponse(CASResponse& response);
    // The same; `request` names the request in the line written when it is
    // still unanswered after the warning threshold (the bridge passes the
    // function and member name).
    static bool WaitForResponse(CASResponse& response, const std::string& request);
    // The host's threshold for that line: a request still unanswered after
    // this many milliseconds gets one line on the engine log stream, naming
    // the request, its Flash id and response id; its caller keeps waiting.
    // 0 turns the line off. Default 10000. Any thread; applies to waits
    // that begin afterwards.
    static void SetUnansweredWarning(uint32_t milliseconds);

    // Codec reader: false (empty name and list) without an "invoke" element.
    static bool ParseFlexXML(const std::string& xml, std::string& name, ASArray& args);
    // Appends the values of the node's child elements; false for null.
    static bool ParseArgs(const TiXmlNode* parent, ASArray& args);

    // Set while the queue is stopping; every waiting loop polls it.
    static std::atomic<bool> m_bShutdown;
    // Next response id; never reset.
    static std::atomic<uint32_t> m_uiResponseCount;
    // The unanswered-request threshold in milliseconds (SetUnansweredWarning).
    static std::atomic<uint32_t> m_uiUnansweredWarning;

private:
    friend class CResponseRelease;

    // Waits for the queue lock in 5000 ms slices; false only when a slice
    // ran out after m_bShutdown was set (a worker then quits).
    static bool Lock();
    static bool Unlock();
    // Takes one count of m_hSem; false when the queue is shutting down (at
    // once when the flag is already set on entry).
    static bool WaitForWork();
    // Waits for the response lock as long as it takes: the rendezvous never
    // touches the list without it. Always true.
    static bool LockResponse();
    static bool UnlockResponse();

    // Requests not yet taken, oldest first.
    static std::deque<CASRequest> m_qFlexCalls;
    static CTimedMutex m_hMutex;
    // One count per queued request, without an upper bound.
    static CWorkSignal m_hSem;
    // The workers of the current Start, in start order.
    static std::vector<CWorkerThread> m_vHandles;

    // Registered records, newest first; not owning.
    static std::list<CASResponse*> m_qFlexResponses;
    static CResponseLock m_hResponseMutex;
    // The wake-up of each record whose owner is waiting.
    static CResponseWakeups m_hResponseSem;
};
