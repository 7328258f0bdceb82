// A stand-in for a Flash movie's ActionScript side of the bridge, for tests
// and the demonstration host. It holds a small object graph (described
// types with methods and accessors, objects, classes for "create" and
// "classRef"), answers the engine's requests (message 1126) the way the
// ActionScript bridge does, announces itself and calls native functions
// back through CFlexCallQueue::AddCall. A host that drives the engine
// through another interface takes those deliveries itself (SetDelivery).
//
// Values on the movie's side are CASObject values, with two conventions for
// references: an object of the graph is an AS_INSTANCE whose m_sID is the
// object's id (no proxy), a native function is an AS_CPPINSTANCE whose m_sID
// is its native-function id (no function pointer). Everything the movie
// sends is packed on the way out ("type"/"value" envelopes, "newTypes" and
// "newRefs" the first time a type or an object is mentioned), everything it
// receives is unpacked on the way in.
//
// Threads: every public operation may be called from any thread; one
// re-entrant lock serialises the movie, as ActionScript is single-threaded.
// Method bodies run under that lock and may call the movie's operations
// (ObjectRef, NewObject, InvokeNative, ...) but must not wait for the engine.
// OnRequest is the host window's hook for message 1126 and runs on the
// window thread: in ANSWER_INLINE mode it answers there, through
// CFlexCallQueue::AddResponse, before it returns; in ANSWER_LATER mode it
// queues the request for the movie's own thread, which answers afterwards.
//
// Ownership: the movie owns its graph and its answering thread. It owns
// nothing of the engine's and keeps no pointer to the response record after
// OnRequest returns. Destroy it only after no request can reach it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "value/TesviaValue.h"
#include "transport/TesviaTransport.h"

class CTestMovie;

// One call of a method of the graph: the movie, the object called and the
// unpacked arguments.
class CMovieCall {
public:
    CTestMovie& m_oMovie;
    uint32_t m_uiSelf;
    const ASArray& m_vArgs;
};

// A method body; its result is packed and sent back. An AS_NULL result
// sends no value; CTestMovie::Error makes the movie report an error.
typedef std::function<CASObject(CMovieCall& call)> MovieMethod;

// Where the movie's own calls and its answers go: by default to
// CFlexCallQueue::AddCall and CFlexCallQueue::AddResponse.
typedef std::function<void(const std::string& xml, int32_t flashID)> MovieCallSink;
typedef std::function<void(uint32_t responseID, const std::string& xml)> MovieAnswerSink;

// One request the movie received, as it understood it.
class CMovieRequest {
public:
    std::string m_sXML;      // the document exactly as the window handed it over
    std::string m_sFunction; // "getRoot", "invokeASMethod", ...
    ASArray m_vArgs;         // unpacked
    uint32_t m_uiResponseID; // the record's response id
};

class CTestMovie {
public:
    enum EAnswerMode { ANSWER_INLINE, ANSWER_LATER };

    CTestMovie(int32_t flashID, const std::string& bridgeName);
    ~CTestMovie();

    int32_t FlashID() const { return m_iFlashID; }
    void SetAnswerMode(EAnswerMode mode);
    // Replaces the engine as the receiver of the movie's calls and answers;
    // an empty function restores the engine's. Sinks run without the
    // movie's lock (calls: on the thread that announces or invokes; answers:
    // on the thread that answers, see OnRequest).
    void SetDelivery(MovieCallSink calls, MovieAnswerSink answers);

    // The graph. A type lists its methods and accessors as the engine will
    // learn them; a method without a body answers with no value.
    void DescribeType(const std::string& type, const std::vector<std::string>& methods,
                      const std::vector<std::string>& accessors);
    void SetMethod(const std::string& type, const std::string& method, MovieMethod body);
    uint32_t NewObject(const std::string& type);
    void SetRoot(uint32_t object);
    void SetProperty(uint32_t object, const std::string& property, const CASObject& value);
    CASObject Property(uint32_t object, const std::string& property);
    // "create" of `className` makes a new object of `instanceType`;
    // "classRef" gives the one object of `staticType` that stands for the
    // class (empty: the class has no reference).
    void DefineClass(const std::string& className, const std::string& instanceType,
                     const std::string& staticType);
    // A function the engine reaches with CFlexBridge::CallAS.
    void SetFunction(const std::string& name, MovieMethod body);

    // Movie-side values for method bodies.
    static CASObject ObjectRef(uint32_t object);
    static CASObject Error(const std::string& message);
    // The object a movie-side reference (or a number) names.
    static bool ObjectOf(const CASObject& ref, uint32_t& object);
    // A movie-side value as ExternalInterface XML in the bridge's packed
    // form, references as bare envelopes (no "newTypes"/"newRefs"), and the
    // reverse: packed values read back as movie-side values.
    static std::string ValueXml(const CASObject& value);
    static CASObject Unpack(const CASObject& value);

    // "FABridge__bridgeInitialized" with the bridge name, queued with
    // AddCall. Types and objects count as unannounced again afterwards.
    void Announce();
    // "FABridge__invokeJSFunction" [id, packed args], queued with AddCall.
    void InvokeNative(const std::string& functionID, const ASArray& args);
    // Any host function (for example "ExecuteLocalFunction") with the
    // arguments packed, delivered as the two above are.
    void CallHost(const std::string& function, const ASArray& args);

    // The host window's hook for message 1126 (window thread).
    void OnRequest(const std::string& xml, const CASResponse& record);
    // OnRequest in the shape of a window fixture's hook. The movie must
    // outlive every use of the returned function.
    std::function<void(const std::string&, CASResponse*)> Hook();
    // The answer document for a request, without sending it anywhere.
    std::string Answer(const std::string& xml);

    // What the movie was asked, in order of arrival.
    std::vector<CMovieRequest> Requests();
    // Waits until `count` requests have been answered (or queued with
    // AddResponse for the ANSWER_LATER thread and answered); false on timeout.
    bool WaitForAnswers(size_t count, std::chrono::milliseconds deadline);

private:
    CTestMovie(const CTestMovie&) = delete;
    CTestMovie& operator=(const CTestMovie&) = delete;

    class CType {
    public:
        std::vector<std::string> m_vMethods;
        std::vector<std::string> m_vAccessors;
        std::map<std::string, MovieMethod> m_mBodies;
    };
    class CObject {
    public:
        std::string m_sType;
        std::map<std::string, CASObject> m_mProperties;
    };
    class CClass {
    public:
        std::string m_sInstanceType;
        std::string m_sStaticType;
        uint32_t m_uiReference;
        bool m_bHasReference;
    };

    CASObject Dispatch(const std::string& function, const ASArray& args);
    CASObject InvokeMethod(uint32_t object, const std::string& method, const ASArray& args);
    CObject* Find(const CASObject& id, uint32_t& object);
    CASObject Pack(const CASObject& value);
    void Respond(const std::string& xml, uint32_t responseID);
    void AnswerLater();
    void Deliver(const std::string& xml);

    const int32_t m_iFlashID;
    const std::string m_sBridgeName;

    // Guards everything below except the answering thread's own queue.
    std::recursive_mutex m_mtxMovie;
    std::map<std::string, CType> m_mTypes;
    std::map<uint32_t, CObject> m_mObjects;
    std::map<std::string, CClass> m_mClasses;
    std::map<std::string, MovieMethod> m_mFunctions;
    std::set<std::string> m_setAnnouncedTypes;
    std::set<uint32_t> m_setAnnouncedObjects;
    uint32_t m_uiNextObject;
    uint32_t m_uiRoot;
    std::vector<CMovieRequest> m_vRequests;
    size_t m_uiAnswered;
    std::condition_variable_any m_cvAnswered;
    EAnswerMode m_eMode;
    MovieCallSink m_fnCalls;
    MovieAnswerSink m_fnAnswers;

    // The ANSWER_LATER thread and its queue of (document, response id).
    std::mutex m_mtxLater;
    std::condition_variable m_cvLater;
    std::deque<std::pair<std::string, uint32_t>> m_qLater;
    bool m_bStopping;
    std::thread m_oLater;
};
