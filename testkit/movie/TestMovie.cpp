#include "TestMovie.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "XmlText.h"

namespace {

// Marks a string result as a failure; Error puts it in front of the message.
const char kErrorPrefix[] = "__FLASHERROR__||";

// Packed-value type codes of the bridge protocol.
const double kTypeInstance = 1;
const double kTypeNative = 3;
const double kTypeAnonymous = 4;

using testsupport::XmlEscaped;

// The shortest of 15 or 17 significant digits that reads back exactly.
std::string NumberText(double value)
{
    char text[64];
    // 0.1 survives 15 digits, but the sum 0.1 + 0.2 would read back as 0.3, a different double, so
    // it is written as 0.30000000000000004.
    std::snprintf(text, sizeof text, "%.15g", value);
    if (std::strtod(text, nullptr) != value)
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// ExternalInterface XML as the Flash player writes it: objects and arrays
// as plain "property" lists, no tagging of its own.
void WriteValue(const CASObject& value, std::string& out)
{
    const void* payload = value.GetValuePtr();
    switch (value.GetType()) {
    case AS_STRING:
        out += "<string>" + XmlEscaped(*static_cast<const std::string*>(payload)) + "</string>";
        break;
    case AS_INT:
        out += "<number>" + std::to_string(*static_cast<const int32_t*>(payload)) + "</number>";
        break;
    case AS_NUMBER:
        out += "<number>" + NumberText(*static_cast<const double*>(payload)) + "</number>";
        break;
    case AS_BOOLEAN:
        out += *static_cast<const bool*>(payload) ? "<true/>" : "<false/>";
        break;
    case AS_ARRAY: {
        const ASArray& array = *static_cast<const ASArray*>(payload);
        out += "<array>";
        for (size_t i = 0; i < array.size(); ++i) {
            out += "<property id=\"" + std::to_string(i) + "\">";
            WriteValue(array[i], out);
            out += "</property>";
        }
        out += "</array>";
        break;
    }
    case AS_OBJECT:
        out += "<object>";
        for (const auto& entry : *static_cast<const ASObjectMap*>(payload)) {
            out += "<property id=\"" + XmlEscaped(entry.first) + "\">";
            WriteValue(entry.second, out);
            out += "</property>";
        }
        out += "</object>";
        break;
    default:
        out += "<null/>";
        break;
    }
}

std::string Document(const std::string& function, const ASArray& args)
{
    std::string out = "<invoke name=\"" + XmlEscaped(function) + "\" returntype=\"xml\"><arguments>";
    for (const CASObject& arg : args)
        WriteValue(arg, out);
    return out + "</arguments></invoke>";
}

std::string IdText(double number)
{
    // The largest double has 309 digits before the point, so 400 bytes hold it without an
    // exponent. Truncating first turns 7.9 into 7, where the format alone would round to 8.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", std::trunc(number));
    return text;
}

// Accepts both numeric kinds. For infinity or NaN it sets number but returns false, so read number
// only after a true result.
bool NumberOf(const CASObject& value, double& number)
{
    if (value.GetType() == AS_NUMBER)
        number = *static_cast<const double*>(value.GetValuePtr());
    else if (value.GetType() == AS_INT)
        number = *static_cast<const int32_t*>(value.GetValuePtr());
    else
        return false;
    return std::isfinite(number);
}

// The pointer leads into value, so it must not outlive it; null means that value is not a string.
const std::string* StringOf(const CASObject& value)
{
    return value.GetType() == AS_STRING ? static_cast<const std::string*>(value.GetValuePtr())
                                        : nullptr;
}

// Uses find rather than the index operator so that a lookup adds no entry; the result points into
// the map.
const CASObject* Entry(const ASObjectMap& map, const char* key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

ASArray Strings(const std::vector<std::string>& names)
{
    ASArray out;
    for (const std::string& name : names)
        out.push_back(CASObject(name));
    return out;
}

bool Lists(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& candidate : names) {
        if (candidate == name)
            return true;
    }
    return false;
}

// The packed form of a movie-side value without the movie's state: the
// references' bare envelopes.
CASObject PackPlain(const CASObject& value)
{
    switch (value.GetType()) {
    case AS_INSTANCE:
    case AS_CPPINSTANCE: {
        const std::string& idText = value.GetType() == AS_INSTANCE ? value.GetInstance()->m_sID
                                                                   : value.GetCPPInstance()->m_sID;
        ASObjectMap envelope;
        envelope["type"] = value.GetType() == AS_INSTANCE ? kTypeInstance : kTypeNative;
        envelope["value"] = std::strtod(idText.c_str(), nullptr);
        return CASObject(envelope);
    }
    case AS_OBJECT: {
        ASObjectMap fields;
        for (const auto& entry : *static_cast<const ASObjectMap*>(value.GetValuePtr()))
            fields[entry.first] = PackPlain(entry.second);
        ASObjectMap envelope;
        envelope["type"] = kTypeAnonymous;
        envelope["value"] = fields;
        return CASObject(envelope);
    }
    case AS_ARRAY: {
        ASArray elements;
        for (const CASObject& element : *static_cast<const ASArray*>(value.GetValuePtr()))
            elements.push_back(PackPlain(element));
        return CASObject(elements);
    }
    default:
        return value;
    }
}

} // namespace

std::string CTestMovie::ValueXml(const CASObject& value)
{
    std::string out;
    WriteValue(PackPlain(value), out);
    return out;
}

CTestMovie::CTestMovie(int32_t flashID, const std::string& bridgeName)
    : m_iFlashID(flashID), m_sBridgeName(bridgeName), m_uiNextObject(1), m_uiRoot(0),
      m_uiAnswered(0), m_eMode(ANSWER_INLINE), m_bStopping(false)
{
    // Started in the constructor body, when the members the thread uses are already initialised.
    m_oLater = std::thread(&CTestMovie::AnswerLater, this);
}

CTestMovie::~CTestMovie()
{
    {
        std::lock_guard<std::mutex> guard(m_mtxLater);
        // Set under the mutex so the thread cannot miss it between testing its condition and going
        // to sleep. The join then lasts until the queued requests have been answered.
        m_bStopping = true;
    }
    m_cvLater.notify_all();
    m_oLater.join();
}

// Applies to requests that arrive from now on; those already queued stay with the later thread.
void CTestMovie::SetAnswerMode(EAnswerMode mode)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    m_eMode = mode;
}

void CTestMovie::SetDelivery(MovieCallSink calls, MovieAnswerSink answers)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    m_fnCalls = calls;
    m_fnAnswers = answers;
}

void CTestMovie::Deliver(const std::string& xml)
{
    MovieCallSink sink;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
        sink = m_fnCalls;
    }
    if (sink) {
        sink(xml, m_iFlashID);
        return;
    }
    CASRequest request;
    request.m_sXML = xml;
    request.m_iFlashID = m_iFlashID;
    CFlexCallQueue::AddCall(request);
}

// Replaces both name lists but keeps bodies set with SetMethod. A type that Pack has already
// announced is not described again until Announce clears the sets, so describe types before they
// are first sent.
void CTestMovie::DescribeType(const std::string& type, const std::vector<std::string>& methods,
                              const std::vector<std::string>& accessors)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    CType& entry = m_mTypes[type];
    entry.m_vMethods = methods;
    entry.m_vAccessors = accessors;
}

// Storing a body does not list the method. InvokeMethod refuses names missing from DescribeType's
// list, so a callable method needs both calls, in either order.
void CTestMovie::SetMethod(const std::string& type, const std::string& method, MovieMethod body)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    m_mTypes[type].m_mBodies[method] = body;
}

uint32_t CTestMovie::NewObject(const std::string& type)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    // Ids start at 1, so the initial root 0 is not an id handed out here.
    const uint32_t id = m_uiNextObject++;
    m_mObjects[id].m_sType = type;
    return id;
}

void CTestMovie::SetRoot(uint32_t object)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    m_uiRoot = object;
}

// Writes straight to the graph: unlike setPropInAS, it does not require the property to be a
// listed accessor. An unknown id gets a new record with an empty type.
void CTestMovie::SetProperty(uint32_t object, const std::string& property, const CASObject& value)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    m_mObjects[object].m_mProperties[property] = value;
}

// The index operators insert what is missing, so reading an absent property leaves a default value
// behind.
CASObject CTestMovie::Property(uint32_t object, const std::string& property)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    return m_mObjects[object].m_mProperties[property];
}

void CTestMovie::DefineClass(const std::string& className, const std::string& instanceType,
                             const std::string& staticType)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    CClass& entry = m_mClasses[className];
    entry.m_sInstanceType = instanceType;
    entry.m_sStaticType = staticType;
    entry.m_bHasReference = !staticType.empty();
    // NewObject locks m_mtxMovie again, which works because the mutex is recursive. Defining the
    // class again makes a new reference object; with an empty static type there is none, and
    // classRef answers with an error.
    entry.m_uiReference = entry.m_bHasReference ? NewObject(staticType) : 0;
}

// Dispatch tests its built-in names first, so a body stored under a name such as getRoot is not
// reached.
void CTestMovie::SetFunction(const std::string& name, MovieMethod body)
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    m_mFunctions[name] = body;
}

// Carries just the id as decimal text and does not check that the object exists.
CASObject CTestMovie::ObjectRef(uint32_t object)
{
    CASInstance ref;
    ref.m_sID = std::to_string(object);
    return CASObject(ref);
}

CASObject CTestMovie::Error(const std::string& message)
{
    return CASObject(kErrorPrefix + message);
}

void CTestMovie::Announce()
{
    std::string xml;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
        // A new bridge knows nothing yet.
        m_setAnnouncedTypes.clear();
        m_setAnnouncedObjects.clear();
        xml = Document("FABridge__bridgeInitialized",
                       ASArray(1, CASObject(ASArray(1, CASObject(m_sBridgeName)))));
    }
    Deliver(xml);
}

void CTestMovie::InvokeNative(const std::string& functionID, const ASArray& args)
{
    std::string xml;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
        ASArray packed;
        for (const CASObject& arg : args)
            packed.push_back(Pack(arg));
        ASArray call;
        call.push_back(CASObject(std::strtod(functionID.c_str(), nullptr)));
        call.push_back(CASObject(packed));
        xml = Document("FABridge__invokeJSFunction", ASArray(1, CASObject(call)));
    }
    Deliver(xml);
}

void CTestMovie::CallHost(const std::string& function, const ASArray& args)
{
    std::string xml;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
        ASArray packed;
        for (const CASObject& arg : args)
            packed.push_back(Pack(arg));
        xml = Document(function, packed);
    }
    Deliver(xml);
}

void CTestMovie::OnRequest(const std::string& xml, const CASResponse& record)
{
    EAnswerMode mode;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
        // Copied so that the lock is free before Respond runs, which calls into the engine.
        mode = m_eMode;
    }
    if (mode == ANSWER_INLINE) {
        Respond(xml, record.m_uiResponseID);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_mtxLater);
        // Only the response id is taken from the record, so the record is not read again after
        // this method returns.
        m_qLater.emplace_back(xml, record.m_uiResponseID);
    }
    m_cvLater.notify_one();
}

std::function<void(const std::string&, CASResponse*)> CTestMovie::Hook()
{
    // Captures this, so the movie must outlive the use of the hook.
    return [this](const std::string& xml, CASResponse* record) { OnRequest(xml, *record); };
}

std::string CTestMovie::Answer(const std::string& xml)
{
    std::string function;
    ASArray args;
    CFlexCallQueue::ParseFlexXML(xml, function, args);

    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    CMovieRequest request;
    request.m_sXML = xml;
    request.m_sFunction = function;
    // The record keeps the unpacked arguments for tests to compare, while Dispatch below gets the
    // raw ones and unpacks where it needs to.
    for (const CASObject& arg : args)
        request.m_vArgs.push_back(Unpack(arg));
    request.m_uiResponseID = 0;
    // Recorded before Dispatch, so calls that end in an error are listed too. The response id
    // stays 0 until Respond fills it in.
    m_vRequests.push_back(request);

    const CASObject result = Dispatch(function, args);
    ASArray values;
    // A null result gives a document with an empty argument list instead of a null argument.
    if (result.GetType() != AS_NULL)
        values.push_back(Pack(result));
    return Document(function, values);
}

std::vector<CMovieRequest> CTestMovie::Requests()
{
    std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
    return m_vRequests;
}

bool CTestMovie::WaitForAnswers(size_t count, std::chrono::milliseconds deadline)
{
    // The wait releases one level of the recursive mutex, so do not call this while already
    // holding it, for example from a method body: the answering thread could not get in.
    std::unique_lock<std::recursive_mutex> lock(m_mtxMovie);
    return m_cvAnswered.wait_for(lock, deadline, [&] { return m_uiAnswered >= count; });
}

void CTestMovie::Respond(const std::string& xml, uint32_t responseID)
{
    std::string answer;
    MovieAnswerSink sink;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
        answer = Answer(xml);
        m_vRequests.back().m_uiResponseID = responseID;
        sink = m_fnAnswers;
    }
    // Outside the movie's lock: the engine takes its own.
    if (sink)
        sink(responseID, answer);
    else
        CFlexCallQueue::AddResponse(responseID, answer);
    {
        std::lock_guard<std::recursive_mutex> guard(m_mtxMovie);
        ++m_uiAnswered;
    }
    m_cvAnswered.notify_all();
}

void CTestMovie::AnswerLater()
{
    std::unique_lock<std::mutex> lock(m_mtxLater);
    for (;;) {
        m_cvLater.wait(lock, [&] { return m_bStopping || !m_qLater.empty(); });
        // The wait ends on stopping or on work, so an empty queue here means stopping. Requests
        // still queued at that point are answered first, in order of arrival.
        if (m_qLater.empty())
            return;
        const std::pair<std::string, uint32_t> next = m_qLater.front();
        m_qLater.pop_front();
        // Released while answering, so OnRequest can queue more requests in the meantime.
        lock.unlock();
        Respond(next.first, next.second);
        lock.lock();
    }
}

// Runs under m_mtxMovie, held by Answer. Built-in operations come first, then the functions from
// SetFunction. Failures come back as Error strings rather than exceptions.
CASObject CTestMovie::Dispatch(const std::string& function, const ASArray& args)
{
    if (function == "getRoot") {
        if (!m_mObjects.count(m_uiRoot))
            return Error("The movie has no root object");
        return ObjectRef(m_uiRoot);
    }
    if (function == "invokeASMethod") {
        uint32_t object;
        if (args.size() < 2 || !Find(args[0], object) || !StringOf(args[1]))
            return Error("Bad method call");
        ASArray methodArgs;
        // The argument array is optional; without one the method runs with no arguments.
        if (args.size() > 2 && args[2].GetType() == AS_ARRAY) {
            for (const CASObject& arg : *static_cast<const ASArray*>(args[2].GetValuePtr()))
                methodArgs.push_back(Unpack(arg));
        }
        return InvokeMethod(object, *StringOf(args[1]), methodArgs);
    }
    if (function == "getPropFromAS" || function == "setPropInAS") {
        uint32_t object;
        CObject* target = args.size() >= 2 ? Find(args[0], object) : nullptr;
        const std::string* property = args.size() >= 2 ? StringOf(args[1]) : nullptr;
        if (!target || !property)
            return Error("Bad property access");
        // The accessor list decides, not the stored values: a listed property that was never set
        // reads as a default value, while an unlisted one is an error even if SetProperty stored
        // it.
        if (!Lists(m_mTypes[target->m_sType].m_vAccessors, *property))
            return Error("Property " + *property + " not found on " + target->m_sType);
        if (function == "getPropFromAS")
            return target->m_mProperties[*property];
        target->m_mProperties[*property] = args.size() > 2 ? Unpack(args[2]) : CASObject();
        return CASObject();
    }
    if (function == "create" || function == "classRef") {
        const std::string* name = args.empty() ? nullptr : StringOf(args[0]);
        auto cls = name ? m_mClasses.find(*name) : m_mClasses.end();
        if (cls == m_mClasses.end())
            return Error("Class " + (name ? *name : std::string()) + " is not defined");
        // Each create makes a new object, while classRef keeps returning the one made by
        // DefineClass.
        if (function == "create")
            return ObjectRef(NewObject(cls->second.m_sInstanceType));
        if (!cls->second.m_bHasReference)
            return Error("Class " + *name + " has no reference");
        return ObjectRef(cls->second.m_uiReference);
    }
    auto body = m_mFunctions.find(function);
    if (body == m_mFunctions.end())
        return Error("Function " + function + " is not known to the bridge");
    ASArray unpacked;
    for (const CASObject& arg : args)
        unpacked.push_back(Unpack(arg));
    // Object 0 is passed because a bridge function belongs to no object.
    CMovieCall call{*this, 0, unpacked};
    return body->second(call);
}

CASObject CTestMovie::InvokeMethod(uint32_t object, const std::string& method,
                                   const ASArray& args)
{
    const std::string type = m_mObjects[object].m_sType;
    CType& entry = m_mTypes[type];
    if (!Lists(entry.m_vMethods, method))
        return Error("Method " + method + " not found on " + type);
    // A listed method without a body succeeds with a default value, so a type can be described
    // without scripting each method.
    auto body = entry.m_mBodies.find(method);
    if (body == entry.m_mBodies.end())
        return CASObject();
    // Copied: the body may change the graph, and with it this table.
    MovieMethod run = body->second;
    CMovieCall call{*this, object, args};
    return run(call);
}

bool CTestMovie::ObjectOf(const CASObject& ref, uint32_t& object)
{
    double number;
    if (ref.GetType() == AS_INSTANCE)
        number = std::strtod(ref.GetInstance()->m_sID.c_str(), nullptr);
    else if (!NumberOf(ref, number))
        return false;
    // Written as a negated range so that NaN fails too. The limit is the largest uint32_t and must
    // be tested before the cast, which is undefined outside the range; a fraction is dropped, so
    // 7.9 names object 7.
    if (!(number >= 0 && number <= 4294967295.0))
        return false;
    object = static_cast<uint32_t>(number);
    return true;
}

// Returns null for a malformed id as well as for an unknown one; in the second case object has
// still been set.
CTestMovie::CObject* CTestMovie::Find(const CASObject& id, uint32_t& object)
{
    if (!ObjectOf(id, object))
        return nullptr;
    auto it = m_mObjects.find(object);
    return it == m_mObjects.end() ? nullptr : &it->second;
}

// Turns a value into its wire form; the caller must hold m_mtxMovie. Sending object 5 of type
// Button for the first time gives type 1, value 5, newTypes with the description of Button and
// newRefs mapping "5" to Button. The second time only type and value are sent.
CASObject CTestMovie::Pack(const CASObject& value)
{
    switch (value.GetType()) {
    case AS_INSTANCE: {
        const std::string& idText = value.GetInstance()->m_sID;
        ASObjectMap envelope;
        envelope["type"] = kTypeInstance;
        envelope["value"] = std::strtod(idText.c_str(), nullptr);
        uint32_t object = 0;
        auto found = ObjectOf(value, object) ? m_mObjects.find(object) : m_mObjects.end();
        // The order of the tests matters: an id missing from the graph is not marked as announced,
        // so it can still be announced once it exists.
        if (found != m_mObjects.end() && m_setAnnouncedObjects.insert(object).second) {
            const std::string& type = found->second.m_sType;
            // A second object of a known type gets its newRefs entry without a repeated
            // description.
            if (m_setAnnouncedTypes.insert(type).second) {
                const CType& description = m_mTypes[type];
                ASObjectMap fields;
                fields["name"] = type;
                fields["methods"] = Strings(description.m_vMethods);
                fields["accessors"] = Strings(description.m_vAccessors);
                envelope["newTypes"] = ASArray(1, CASObject(fields));
            }
            ASObjectMap refs;
            refs[idText] = type;
            envelope["newRefs"] = refs;
        }
        return CASObject(envelope);
    }
    case AS_CPPINSTANCE: {
        ASObjectMap envelope;
        envelope["type"] = kTypeNative;
        envelope["value"] = std::strtod(value.GetCPPInstance()->m_sID.c_str(), nullptr);
        return CASObject(envelope);
    }
    case AS_OBJECT: {
        ASObjectMap fields;
        // Fields are packed before the wrapping, so references nested in an object get envelopes
        // of their own.
        for (const auto& entry : *static_cast<const ASObjectMap*>(value.GetValuePtr()))
            fields[entry.first] = Pack(entry.second);
        ASObjectMap envelope;
        envelope["type"] = kTypeAnonymous;
        envelope["value"] = fields;
        return CASObject(envelope);
    }
    // Arrays get no envelope; only their elements are packed.
    case AS_ARRAY: {
        ASArray elements;
        for (const CASObject& element : *static_cast<const ASArray*>(value.GetValuePtr()))
            elements.push_back(Pack(element));
        return CASObject(elements);
    }
    default:
        return value;
    }
}

CASObject CTestMovie::Unpack(const CASObject& value)
{
    if (value.GetType() == AS_ARRAY) {
        ASArray elements;
        for (const CASObject& element : *static_cast<const ASArray*>(value.GetValuePtr()))
            elements.push_back(Unpack(element));
        return CASObject(elements);
    }
    if (value.GetType() != AS_OBJECT)
        return value;
    const ASObjectMap& map = *static_cast<const ASObjectMap*>(value.GetValuePtr());
    const CASObject* type = Entry(map, "type");
    const CASObject* inner = Entry(map, "value");
    double code;
    double number;
    // Treated as an envelope only with both entries present and a finite numeric type. For
    // example, type 3 with value 9 becomes a CCPPInstance with the id "9".
    if (type && inner && NumberOf(*type, code)) {
        if (code == kTypeInstance && NumberOf(*inner, number)) {
            CASInstance ref;
            ref.m_sID = IdText(number);
            return CASObject(ref);
        }
        if (code == kTypeNative && NumberOf(*inner, number)) {
            CCPPInstance ref;
            ref.m_sID = IdText(number);
            return CASObject(ref);
        }
        // The fields inside may be envelopes themselves, hence the recursion.
        if (code == kTypeAnonymous)
            return Unpack(*inner);
    }
    // A plain object, or one with an unknown type code, keeps its keys, and its values are
    // unpacked one by one.
    ASObjectMap fields;
    for (const auto& entry : map)
        fields[entry.first] = Unpack(entry.second);
    return CASObject(fields);
}
