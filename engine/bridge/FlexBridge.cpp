#include "TesviaBridge.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <memory>
#include <sstream>

#include "../log/TesviaLog.h"
#include "../transport/PlainNumbers.h"
#include "BridgeInternal.h"

const int16_t CFlexBridge::TYPE_ASINSTANCE;
const int16_t CFlexBridge::TYPE_ASFUNCTION;
const int16_t CFlexBridge::TYPE_JSFUNCTION;
const int16_t CFlexBridge::TYPE_ANONYMOUS;

namespace tesvia {
namespace bridge {

bool IdTextOfNumber(double value, std::string& text)
{
    if (!std::isfinite(value))
        return false;
    const double whole = std::trunc(value);
    if (whole == 0) {
        // Also -0.5 and -0.0, which "%.0f" would write as "-0".
        text = "0";
        return true;
    }
    // Below 2^63 the integer part converts exactly, and its digits are
    // what "%.0f" prints.
    if (std::fabs(whole) < 9.2e18) {
        char digits[24];
        const std::to_chars_result end =
            std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(whole));
        text.assign(digits, end.ptr);
        return true;
    }
    // A double's integer part has at most 309 digits.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", whole);
    text = digits;
    return true;
}

double NumberOfIdText(const std::string& text)
{
    // Ids are plain decimals: read without a stream, exactly as one reads.
    double plain;
    if (tesvia::transport::ReadPlainDecimal(text, plain))
        return plain;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

} // namespace bridge
} // namespace tesvia

namespace {

using tesvia::bridge::ArrayOf;
using tesvia::bridge::Entry;
using tesvia::bridge::MapOf;
using tesvia::bridge::StringOf;

// Fills a member table from one type description: methods first, so a method
// named like an accessor's "get"/"set" form stays a method.
void FillProxy(const ASObjectMap& description, CASProxy& proxy)
{
    if (const ASArray* methods = ArrayOf(Entry(description, "methods"))) {
        for (const CASObject& method : *methods) {
            if (const std::string* name = StringOf(&method))
                proxy.Add(*name, AS_PROXY_METHOD);
        }
    }
    if (const ASArray* accessors = ArrayOf(Entry(description, "accessors"))) {
        for (const CASObject& accessor : *accessors) {
            if (const std::string* name = StringOf(&accessor)) {
                proxy.Add("get" + *name, AS_PROXY_GETTER);
                proxy.Add("set" + *name, AS_PROXY_SETTER);
            }
        }
    }
}

} // namespace

CFlexBridge::CFlexBridge(const std::string& name, int32_t flashID)
    : m_sName(name), m_iFlashID(flashID)
{
}

CFlexBridge::~CFlexBridge()
{
    for (auto& entry : m_mTypeCache)
        delete entry.second;
    for (auto& entry : m_mInstances)
        delete entry.second;
    // Pending callbacks are dropped without running.
    for (CASWork* work : m_vInitCallbacks)
        delete work;
}

void CFlexBridge::AddInitializationCallback(CASWork* work)
{
    if (!work)
        return;
    std::unique_ptr<CASWork> owned(work);
    std::lock_guard<std::mutex> guard(m_mtxTables);
    m_vInitCallbacks.push_back(owned.get());
    owned.release();
}

void CFlexBridge::Initialized()
{
    for (;;) {
        std::unique_ptr<CASWork> next;
        {
            std::lock_guard<std::mutex> guard(m_mtxTables);
            if (m_vInitCallbacks.empty())
                return;
            next.reset(m_vInitCallbacks.front());
            m_vInitCallbacks.erase(m_vInitCallbacks.begin());
        }
        // Runs without the lock: the callback calls through this bridge and
        // may add callbacks of its own, which this pass then runs too.
        next->Run();
    }
}

void CFlexBridge::AddTypeDataToCache(const CASObject& newTypes)
{
    const ASArray* descriptions = ArrayOf(&newTypes);
    if (!descriptions)
        return;
    std::lock_guard<std::mutex> guard(m_mtxTables);
    for (const CASObject& description : *descriptions) {
        const ASObjectMap* fields = MapOf(&description);
        if (!fields)
            continue;
        const std::string* name = StringOf(Entry(*fields, "name"));
        const std::string typeName = name ? *name : std::string();
        // A type the movie describes again ends this list.
        if (m_mTypeCache.count(typeName))
            return;
        std::unique_ptr<CASProxy> proxy(new CASProxy);
        FillProxy(*fields, *proxy);
        m_mTypeCache[typeName] = proxy.get();
        proxy.release();
    }
}

void CFlexBridge::CreateProxies(const CASObject& newRefs)
{
    const ASObjectMap* refs = MapOf(&newRefs);
    if (!refs) {
        CLogger::WriteLine("CreateProxies did not get an object!");
        return;
    }
    for (const auto& ref : *refs)
        CreateProxy(ref.first, ref.second);
}

void CFlexBridge::CreateProxy(const std::string& id, const CASObject& typeName)
{
    // The registry lock is taken and released before the bridge's own.
    const uint32_t bridgeID = static_cast<uint32_t>(CBridgeManager::GetIDBridgePtr(this));
    std::unique_ptr<CASInstance> handle(new CASInstance);
    handle->m_sID = id;
    handle->m_uiBridgeID = bridgeID;

    std::lock_guard<std::mutex> guard(m_mtxTables);
    if (m_mInstances.count(id))
        return;
    if (const std::string* name = StringOf(&typeName)) {
        auto type = m_mTypeCache.find(*name);
        if (type != m_mTypeCache.end())
            handle->m_pProxy = type->second;
    }
    m_mInstances[id] = handle.get();
    handle.release();
}

CASInstance* CFlexBridge::GetInstance(std::string id)
{
    std::lock_guard<std::mutex> guard(m_mtxTables);
    auto it = m_mInstances.find(id);
    return it == m_mInstances.end() ? nullptr : it->second;
}

void CFlexBridge::GetProxyName(const CASProxy* proxy, std::string& name)
{
    std::lock_guard<std::mutex> guard(m_mtxTables);
    for (const auto& entry : m_mTypeCache) {
        if (entry.second == proxy) {
            name = entry.first;
            return;
        }
    }
}
