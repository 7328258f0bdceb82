// Call transport: the ExternalInterface XML codec, the queue of incoming
// calls and its worker threads, the response rendezvous, call dispatch by
// function name with the two host-window messages, and module functions.
//
// Threads: the host's threads call Start, Stop, AddCall and AddResponse;
// worker threads run ProcessQueue and every handler; any thread may call into
// ActionScript (RegisterForResponse / WaitForResponse) and CallBackFunction.
// Stop must not run on the host window's thread while workers may send to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "../TesviaEngineExport.h"
#include "../value/TesviaValue.h"

class TiXmlNode;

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
    CASRequest& operator=(const CASRequest& other);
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
    // first request is taken; a later Init only replaces the window.
    static void Init(void* window);
    // Runs the handler named by m_sFunctionName on this thread; a non-empty
    // result goes to the host window as message 1124 with flashID.
    void Process(int32_t flashID);
    // Sends text to the host window for the control flashID (any thread;
    // blocks until the window has handled it). Empty text is sent too.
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
    // The host window (HWND on Windows, an IHostWindow* elsewhere).
    static void* m_pDlg;

private:
    static std::map<std::string, FlexCallHandler> m_mFnMap;
};


// The queue of incoming calls, its workers and the response rendezvous.
// Static members only.
class TESVIA_ENGINE_API CFlexCallQueue {
public:
    CFlexCallQueue();
    ~CFlexCallQueue();

    static void Init();
    static void Uninit();
    // Init, then n workers (none for n <= 0: requests wait).
    static void Start(int32_t workers);
    // Ends all workers (each within 5000 ms once idle) and calls Uninit.
    static void Stop();
    // Queues a copy; true.
    static bool AddCall(CASRequest& request);
    static bool BuildFlexCall(const std::string& name, const ASArray& args, CFlexCall& call);
    // Worker thread procedure; argument ignored; returns 0.
    static uint32_t ProcessQueue(void* unused);

    // Rendezvous: register before sending, then wait, then read m_sXML.
    static void RegisterForResponse(CASResponse& response);
    static bool AddResponse(uint32_t responseID, const std::string& xml);
    static bool WaitForResponse(CASResponse& response);

    // Codec reader: false (empty name and list) without an "invoke" element.
    static bool ParseFlexXML(const std::string& xml, std::string& name, ASArray& args);
    // Appends the values of the node's child elements; false for null.
    static bool ParseArgs(const TiXmlNode* parent, ASArray& args);

    // Set while the queue is stopping; every waiting loop polls it.
    static std::atomic<bool> m_bShutdown;
    // Next response id; never reset.
    static std::atomic<uint32_t> m_uiResponseCount;

private:
    static bool Lock();
    static bool Unlock();
    static bool WaitForWork();
    static bool LockResponse();
    static bool UnlockResponse();
};
