// Helpers of the bridge tests: packed values in a line, a canonical text of
// a value to compare against, the engine log stream of the running test,
// and work items that record what they did.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "TesviaEngine.h"

namespace bridgetest {

inline CASObject Num(double value) { return CASObject(value); }
inline CASObject Str(const std::string& value) { return CASObject(value); }
inline CASObject Arr(std::initializer_list<CASObject> elements) { return CASObject(ASArray(elements)); }
inline CASObject Obj(std::initializer_list<std::pair<const std::string, CASObject>> entries)
{
    return CASObject(ASObjectMap(entries));
}

// A type description as the movie sends it in "newTypes".
inline CASObject TypeDescription(const std::string& name, std::initializer_list<CASObject> methods,
                                 std::initializer_list<CASObject> accessors)
{
    return Obj({{"name", Str(name)}, {"methods", Arr(methods)}, {"accessors", Arr(accessors)}});
}

// One line per value, e.g. arr[num:1,null], obj{a:str:x}, inst:4, cpp:2@0.
inline std::string Describe(const CASObject& value)
{
    std::ostringstream out;
    const void* payload = value.GetValuePtr();
    switch (value.GetType()) {
    case AS_NULL: out << "null"; break;
    case AS_STRING: out << "str:" << *static_cast<const std::string*>(payload); break;
    case AS_INT: out << "int:" << *static_cast<const int32_t*>(payload); break;
    case AS_NUMBER: out << "num:" << *static_cast<const double*>(payload); break;
    case AS_BOOLEAN: out << "bool:" << *static_cast<const bool*>(payload); break;
    case AS_ARRAY: {
        out << "arr[";
        const char* sep = "";
        for (const CASObject& element : *static_cast<const ASArray*>(payload)) {
            out << sep << Describe(element);
            sep = ",";
        }
        out << "]";
        break;
    }
    case AS_OBJECT: {
        out << "obj{";
        const char* sep = "";
        for (const auto& entry : *static_cast<const ASObjectMap*>(payload)) {
            out << sep << entry.first << ":" << Describe(entry.second);
            sep = ",";
        }
        out << "}";
        break;
    }
    case AS_INSTANCE: out << "inst:" << value.GetInstance()->m_sID; break;
    case AS_CPPINSTANCE:
        out << "cpp:" << value.GetCPPInstance()->m_sID << "@" << value.GetCPPInstance()->m_uiBridgeID
            << (value.GetCPPInstance()->m_pFunction ? "+fn" : "");
        break;
    default: out << "kind" << static_cast<int>(value.GetType()); break;
    }
    return out.str();
}

using testsupport::CLogCapture;

// A work item that records its runs into a shared journal; clones share it.
class CJournal {
public:
    struct CEntry {
        std::string m_sName;
        void* m_pBridge;
        std::thread::id m_idThread;
    };
    void Add(const std::string& name, void* bridge)
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        m_vEntries.push_back({name, bridge, std::this_thread::get_id()});
    }
    std::vector<CEntry> Entries()
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        return m_vEntries;
    }
    std::atomic<int> m_iLive{0}; // work items of this journal alive now

private:
    std::mutex m_mtx;
    std::vector<CEntry> m_vEntries;
};

class CRecordingWork : public CASWork {
public:
    CRecordingWork(CJournal& journal, const std::string& name,
                   std::function<void(CRecordingWork&)> action = nullptr)
        : m_oJournal(journal), m_sName(name), m_fnAction(action)
    {
        ++m_oJournal.m_iLive;
    }
    CRecordingWork(const CRecordingWork& other)
        : CASWork(other), m_oJournal(other.m_oJournal), m_sName(other.m_sName),
          m_fnAction(other.m_fnAction)
    {
        ++m_oJournal.m_iLive;
    }
    ~CRecordingWork() override { --m_oJournal.m_iLive; }
    void Execute() override
    {
        m_oJournal.Add(m_sName, m_pBridge);
        if (m_fnAction)
            m_fnAction(*this);
    }
    CASWork* Clone() override { return new CRecordingWork(*this); }

    CJournal& m_oJournal;
    std::string m_sName;
    std::function<void(CRecordingWork&)> m_fnAction;
};

// A template that cannot be cloned.
class CUncloneableWork : public CASWork {
public:
    void Execute() override {}
};

// Registers a bridge for the test's lifetime; the registry deletes it.
inline CFlexBridge* AddBridge(const std::string& name, int32_t flashID)
{
    CFlexBridge* bridge = new CFlexBridge(name, flashID);
    CBridgeManager::AddBridgePtr(bridge);
    return bridge;
}

// Deletes every bridge and default callback when a test ends.
class CRegistryScope {
public:
    CRegistryScope() { CBridgeManager::Cleanup(); }
    ~CRegistryScope() { CBridgeManager::Cleanup(); }
};

} // namespace bridgetest
