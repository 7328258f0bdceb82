#include "TesviaBridge.h"

#include <map>
#include <memory>

#include "../log/Diagnostics.h"
#include "../log/InfoLogScope.h"
#include "../log/TesviaLog.h"
#include "../os/Platform.h"
#include "../transport/FlexVerdict.h"
#include "../transport/ResponseRelease.h"
#include "BridgeInternal.h"

namespace {

const char kCallLog[] = "CallAsFunction.log";

// Response records of posted requests. The window reads a record while it
// handles the message, at a time the engine cannot observe, so these records
// are never destroyed: one per Flash id, made on the first post to that
// control and shared by all later posts to it. Nothing writes a record
// after it is made. Each carries a response id taken from the rendezvous'
// own counter, so no waiting request is given it (until the counter wraps
// after 2^32 requests); an answer the host still delivers for it is ignored.
class CPostedRecords {
public:
    const CASResponse* For(int32_t flashID)
    {
        std::lock_guard<std::mutex> guard(m_mtxRecords);
        auto it = m_mRecords.find(flashID);
        if (it == m_mRecords.end()) {
            CASResponse record;
            record.m_iFlashID = flashID;
            record.m_uiResponseID = CFlexCallQueue::m_uiResponseCount.fetch_add(1);
            // Nobody waits for a posted request's answer: its record says so
            // from the start, which is how the window tells it from a sent one.
            record.m_bReceived = true;
            it = m_mRecords.emplace(flashID, record).first;
        }
        return &it->second;
    }

private:
    std::mutex m_mtxRecords; // a leaf: held for one look-up or insertion
    std::map<int32_t, CASResponse> m_mRecords;
};

CPostedRecords& PostedRecords()
{
    // Deliberately immortal: a posted message may still be waiting in the
    // window's queue while the process ends.
    static CPostedRecords* records = new CPostedRecords;
    return *records;
}

// Builds the request document; a native function without an id throws here,
// before anything is registered or handed to the window.
std::unique_ptr<std::string> BuildRequest(const std::string& name, const ASArray* args)
{
    std::string xml;
    if (args)
        CFlexCall::BuildXML(name, *args, xml);
    else
        CFlexCall::BuildXML(name, xml);
    return std::unique_ptr<std::string>(new std::string(std::move(xml)));
}

// A registered record is taken off the rendezvous list before it goes out
// of scope, on every path: the list must never hold a dead address.
class CAwaitedResponse {
public:
    explicit CAwaitedResponse(int32_t flashID) : m_bReleased(false)
    {
        m_oRecord.m_iFlashID = flashID;
        CFlexCallQueue::RegisterForResponse(m_oRecord);
    }
    ~CAwaitedResponse()
    {
        if (!m_bReleased)
            Abandon();
    }
    CASResponse& Record() { return m_oRecord; }
    // The answer, or false when the queue shut down first. `request` names
    // the request in the line about an answer that is long in coming.
    bool Wait(const std::string& request)
    {
        m_bReleased = true;
        return CFlexCallQueue::WaitForResponse(m_oRecord, request);
    }
    // No answer will come (the window never got the request).
    void Abandon()
    {
        m_bReleased = true;
        CResponseRelease::Untaken(m_oRecord);
    }

private:
    CAwaitedResponse(const CAwaitedResponse&) = delete;
    CAwaitedResponse& operator=(const CAwaitedResponse&) = delete;
    CASResponse m_oRecord;
    bool m_bReleased;
};

// The request as a host author knows it: the bridge function, and for the
// requests on an object the member they name ("invokeASMethod addTrack").
std::string RequestName(const std::string& name, const ASArray* args)
{
    const bool onMember =
        name == "invokeASMethod" || name == "getPropFromAS" || name == "setPropInAS";
    const std::string* member =
        onMember && args && args->size() >= 2 ? tesvia::bridge::StringOf(&(*args)[1]) : nullptr;
    return member ? name + " " + *member : name;
}

void TraceRequest(tesvia::diag::ECrossing crossing, const CASResponse& record,
                  const std::string& xml)
{
    tesvia::diag::Trace(crossing, &record.m_iFlashID,
                        "response " + std::to_string(record.m_uiResponseID), &xml);
}

} // namespace

void CFlexBridge::CallASFunction(const std::string& name, const ASArray* args, CASObject& result)
{
    std::unique_ptr<std::string> xml = BuildRequest(name, args);
    CAwaitedResponse response(m_iFlashID);
    // Traced before the send: the window may answer while it handles it.
    if (tesvia::diag::TraceOn())
        TraceRequest(tesvia::diag::CROSSING_REQUEST_SENT, response.Record(), *xml);
    if (!tesvia::os::SendHostMessage(CFlexCall::m_pDlg, TESVIA_MSG_ASREQUEST,
                                     reinterpret_cast<uintptr_t>(xml.get()),
                                     reinterpret_cast<intptr_t>(&response.Record()))) {
        // No window took the request: nothing can answer it.
        response.Abandon();
        CLogger::WriteLine("Error: request " + RequestName(name, args) + " to Flash id " +
                           std::to_string(m_iFlashID) + " (response id " +
                           std::to_string(response.Record().m_uiResponseID) +
                           ") dropped: no host window took it; the call returns without an "
                           "answer");
        return;
    }
    // The window owns the document now.
    xml.release();
    if (!response.Wait(RequestName(name, args)))
        return;

    std::string function;
    ASArray values;
    tesvia::codec::EParseVerdict verdict;
    tesvia::codec::ParseCallDocument(response.Record().m_sXML, function, values, verdict);
    if (verdict == tesvia::codec::PARSE_MALFORMED)
        CLogger::WriteLine("Warning: answer to " + RequestName(name, args) + " from Flash id " +
                           std::to_string(m_iFlashID) + " (response id " +
                           std::to_string(response.Record().m_uiResponseID) +
                           ") does not parse, read as far as the parser got: " +
                           tesvia::diag::Excerpt(response.Record().m_sXML));
    if (values.size() > 1) {
        CLogger::WriteLine("Warning: Unexpected return array size in FlexBridge: " +
                           std::to_string(values.size()));
        return;
    }
    if (values.size() == 1)
        Deserialize(values[0], result);
}

void CFlexBridge::CallASFunction(const std::string& name, const ASArray* args)
{
    std::unique_ptr<std::string> xml = BuildRequest(name, args);
    const CASResponse* record = PostedRecords().For(m_iFlashID);
    CUtilityFunc::InfoLog(kCallLog, "Message is %s\r\n", xml->c_str());
    if (tesvia::diag::TraceOn())
        TraceRequest(tesvia::diag::CROSSING_REQUEST_POSTED, *record, *xml);
    if (tesvia::os::PostHostMessage(CFlexCall::m_pDlg, TESVIA_MSG_ASREQUEST,
                                    reinterpret_cast<uintptr_t>(xml.get()),
                                    reinterpret_cast<intptr_t>(record)))
        xml.release();
    else
        CLogger::WriteLine("Error: posted request " + RequestName(name, args) + " to Flash id " +
                           std::to_string(m_iFlashID) + " dropped: no host window took it");
}

bool CFlexBridge::CallInternal(const CASObject& target, const char* name, const ASArray* args,
                               CASObject& result)
{
    const CASInstance* instance = target.GetInstance();
    if (!instance)
        throw CBridgeException("ASObject is not an AS instance!");
    const tesvia::log::CInfoLogScope records;
    const std::string member = name ? name : "";

    ASArray request;
    request.push_back(CASObject(tesvia::bridge::NumberOfIdText(instance->m_sID)));
    request.push_back(CASObject(member));

    const ASProxyType kind =
        instance->m_pProxy ? instance->m_pProxy->GetType(member) : AS_PROXY_NONE;
    switch (kind) {
    case AS_PROXY_GETTER:
        request[1] = member.substr(3);
        if (args)
            CLogger::WriteLine("Warning: Silently ignoring args for getter method");
        CallASFunction("getPropFromAS", &request, result);
        break;
    case AS_PROXY_SETTER:
        if (!args)
            throw CBridgeException("Setter method called without an argument");
        if (args->size() > 1)
            throw CBridgeException("Setter method passed more than 1 argument");
        request[1] = member.substr(3);
        if (!args->empty())
            request.push_back(args->front());
        CallASFunction("setPropInAS", &request, result);
        break;
    case AS_PROXY_METHOD:
        if (!args) {
            request.push_back(CASObject(ASArray()));
            CallASFunction("invokeASMethod", &request, result);
            break;
        }
        // Native functions ActionScript has not seen yet get their id now,
        // in the caller's own values, so passing the same list again sends
        // the same id.
        for (const CASObject& arg : *args) {
            CCPPInstance* function = arg.GetCPPInstance();
            if (!function || !function->m_sID.empty())
                continue;
            const CCPPInstance registered = RegisterLocalFunction(function->m_pFunction);
            function->m_sID = registered.m_sID;
            function->m_uiBridgeID = registered.m_uiBridgeID;
        }
        request.push_back(CASObject(*args));
        if (result.GetType() == AS_INT) {
            CUtilityFunc::InfoLog(kCallLog, "%s", "Post Message");
            CallASFunction("invokeASMethod", &request);
        } else {
            CUtilityFunc::InfoLog(kCallLog, "%s", "Send Message");
            CallASFunction("invokeASMethod", &request, result);
        }
        break;
    default: {
        std::string typeName;
        GetProxyName(instance->m_pProxy, typeName);
        if (typeName.empty())
            typeName = instance->m_sID;
        throw CBridgeException("Method " + member + " not found in type cache for type " +
                               typeName);
    }
    }
    return false;
}

bool CFlexBridge::Call(const CASObject& target, const char* name, CASObject& result)
{
    return CallInternal(target, name, nullptr, result);
}

bool CFlexBridge::Call(const CASObject& target, const char* name, const ASArray& args,
                       CASObject& result)
{
    return CallInternal(target, name, &args, result);
}

bool CFlexBridge::Call(const CASObject& target, const char* name, const ASArray& args)
{
    // An integer placeholder: a method call is posted, not awaited.
    CASObject placeholder(static_cast<int32_t>(0));
    return CallInternal(target, name, &args, placeholder);
}

void CFlexBridge::CallAS(const std::string& name, CASObject& result)
{
    CallASFunction(name, nullptr, result);
}

void CFlexBridge::CallAS(const std::string& name, const ASArray& args, CASObject& result)
{
    CallASFunction(name, &args, result);
}

CASObject CFlexBridge::Create(const char* className)
{
    ASArray args(1, CASObject(std::string(className ? className : "")));
    CASObject result;
    CallASFunction("create", &args, result);
    return result;
}

CASObject CFlexBridge::ClassRef(const char* className)
{
    ASArray args(1, CASObject(std::string(className ? className : "")));
    CASObject result;
    CallASFunction("classRef", &args, result);
    return result;
}

void CFlexBridge::Root(CASObject& result)
{
    CallASFunction("getRoot", nullptr, result);
}
