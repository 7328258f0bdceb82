#include "TesviaValue.h"

uint32_t CCPPInstance::m_uiCounter = 0;

CASInstance::CASInstance() : m_uiBridgeID(0), m_pProxy(nullptr) {}
CASInstance::CASInstance(const CASInstance& other) = default;
CASInstance& CASInstance::operator=(const CASInstance& other) = default;
CASInstance::~CASInstance() = default;

CCPPInstance::CCPPInstance() : m_uiBridgeID(0), m_pFunction(nullptr) {}
CCPPInstance::CCPPInstance(const CCPPInstance& other) = default;
CCPPInstance& CCPPInstance::operator=(const CCPPInstance& other) = default;
CCPPInstance::~CCPPInstance() = default;

CASProxy::CASProxy() = default;
CASProxy::CASProxy(const CASProxy& other) = default;
CASProxy& CASProxy::operator=(const CASProxy& other) = default;
CASProxy::~CASProxy() = default;

void CASProxy::Add(const std::string& name, ASProxyType type)
{
    // emplace leaves an existing entry alone: adding "gettitle" as a getter and later as a method
    // keeps the getter.
    m_mMembers.emplace(name, type);
}

ASProxyType CASProxy::GetType(const std::string& name) const
{
    try {
        auto it = m_mMembers.find(name);
        return it == m_mMembers.end() ? AS_PROXY_NONE : it->second;
    } catch (...) {
        return AS_PROXY_NONE;
    }
}

CASCache::CASCache() = default;
CASCache::CASCache(const CASCache& other) = default;
CASCache& CASCache::operator=(const CASCache& other) = default;
CASCache::~CASCache() = default;

// Binding changes only the pointer; m_iBridgeID stays -1 until something else assigns it, even
// when the constructor is given a bridge.
CASWork::CASWork() : m_pBridge(nullptr), m_iBridgeID(-1) {}
CASWork::CASWork(void* bridge) : m_pBridge(nullptr), m_iBridgeID(-1) { SetBridge(bridge); }
CASWork::CASWork(const CASWork& other) = default;
CASWork& CASWork::operator=(const CASWork& other) = default;
CASWork::~CASWork() = default;
// The base has no copy to offer, as it cannot know the derived type, so a null result means the
// subclass did not override Clone.
CASWork* CASWork::Clone() { return nullptr; }
void CASWork::SetBridge(void* bridge) { m_pBridge = bridge; }
void CASWork::Run()
{
    // An unbound item is skipped silently, which spares Execute a null m_pBridge.
    if (m_pBridge)
        Execute();
}

CBridgeException::CBridgeException()
    : m_sMessage("Unknown exception has occurred while using the bridge")
{
}
CBridgeException::CBridgeException(const char* message) : m_sMessage(message ? message : "") {}
CBridgeException::CBridgeException(const std::string& message) : m_sMessage(message) {}
CBridgeException::CBridgeException(const CBridgeException& other) = default;
CBridgeException& CBridgeException::operator=(const CBridgeException& other) = default;
CBridgeException::~CBridgeException() noexcept = default;
const char* CBridgeException::what() const noexcept { return m_sMessage.c_str(); }
