// What the bridge fuzz targets check on every decoded value, whatever the
// input: handles point into the bridge that made them and nothing else.
#pragma once

#include <cstdlib>
#include <string>

#include "bridge/TesviaBridge.h"

namespace fuzzcheck {

inline bool IsDecimal(const std::string& text)
{
    if (text.empty())
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

inline bool ProxyOf(const CFlexBridge& bridge, const CASProxy* proxy)
{
    if (!proxy)
        return true;
    for (const auto& entry : bridge.m_mTypeCache) {
        if (entry.second == proxy)
            return true;
    }
    return false;
}

// Aborts (a finding) when a decoded value holds a handle that the bridge
// does not know, or a native-function handle with a function pointer or an
// id that is no number.
inline void CheckDecoded(const CFlexBridge& bridge, uint32_t bridgeID, const CASObject& value)
{
    switch (value.GetType()) {
    case AS_INSTANCE: {
        const CASInstance* handle = value.GetInstance();
        if (!handle)
            std::abort();
        auto known = bridge.m_mInstances.find(handle->m_sID);
        if (known == bridge.m_mInstances.end() || known->second->m_pProxy != handle->m_pProxy ||
            handle->m_uiBridgeID != bridgeID || !ProxyOf(bridge, handle->m_pProxy))
            std::abort();
        break;
    }
    case AS_CPPINSTANCE: {
        const CCPPInstance* handle = value.GetCPPInstance();
        if (!handle || handle->m_pFunction || handle->m_uiBridgeID != bridgeID ||
            !IsDecimal(handle->m_sID))
            std::abort();
        break;
    }
    case AS_ARRAY: {
        const ASArray* elements = static_cast<const ASArray*>(value.GetValuePtr());
        if (!elements)
            std::abort();
        for (const CASObject& element : *elements)
            CheckDecoded(bridge, bridgeID, element);
        break;
    }
    default:
        // Objects come back only as TYPE_ANONYMOUS payloads, copied as sent:
        // they are not decoded and so may hold anything the codec makes.
        break;
    }
    for (const auto& entry : bridge.m_mInstances) {
        if (!entry.second || entry.second->m_sID != entry.first || !ProxyOf(bridge, entry.second->m_pProxy))
            std::abort();
    }
}

// The value written as a call document: a canonical text for comparing two
// decoded values.
inline std::string Canonical(const CASObject& value)
{
    std::string text;
    CFlexCall::BuildXML("v", ASArray{value}, text);
    return text;
}

} // namespace fuzzcheck
