// The stage of the load and fault tests: the real call queue and workers, a
// host-window fixture that routes each request by the Flash id of its
// record to one of several movie stand-ins, and a bridge per movie brought
// up through "FABridge__bridgeInitialized" with a default callback that
// asks for the movie's root object.
//
// Threads: the test's main thread builds and destroys the stage and calls
// Start and Stop; any thread may call Root, Bridge and the counters. The
// bridges belong to the registry; the stage keeps pointers to them, valid
// until its destructor runs CBridgeManager::Cleanup.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostWindowFixture.h"
#include "TestMovie.h"
#include "TestSupport.h"
#include "TesviaEngine.h"

namespace stress {

// Every wait of these tests: generous, for sanitizer builds and Wine.
const std::chrono::minutes kDeadline(10);

// A number that only grows, and a wait for it to reach a value.
class CCounter {
public:
    void Add(uint64_t n = 1)
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_ullValue += n;
        }
        m_cv.notify_all();
    }
    uint64_t Value()
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        return m_ullValue;
    }
    bool WaitFor(uint64_t value, std::chrono::milliseconds deadline = kDeadline)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, deadline, [&] { return m_ullValue >= value; });
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    uint64_t m_ullValue = 0;
};

inline double NumberOf(const CASObject& value)
{
    if (value.GetType() == AS_NUMBER)
        return *static_cast<const double*>(value.GetValuePtr());
    if (value.GetType() == AS_INT)
        return *static_cast<const int32_t*>(value.GetValuePtr());
    return -1;
}

inline const ASArray* ArrayOf(const CASObject& value)
{
    return value.GetType() == AS_ARRAY ? static_cast<const ASArray*>(value.GetValuePtr()) : nullptr;
}

// A call document as a movie's Flash control delivers it.
inline CASRequest Request(const std::string& function, const ASArray& args, int32_t flashID)
{
    CASRequest request;
    CFlexCall::BuildXML(function, args, request.m_sXML);
    request.m_iFlashID = flashID;
    return request;
}

// The graph of every movie on the stage.
//   Stage (root): add(a, b) -> a + b; relay(fn, n): queues a call of the
//   native function fn with (n) back into the engine; count(n): counts its
//   calls in the property "counted"; fail(): reports an error.
inline void BuildGraph(CTestMovie& movie)
{
    movie.DescribeType("Stage", {"add", "relay", "count", "fail"}, {"title"});
    movie.SetMethod("Stage", "add", [](CMovieCall& c) {
        if (c.m_vArgs.size() < 2)
            return CTestMovie::Error("add needs two numbers");
        return CASObject(NumberOf(c.m_vArgs[0]) + NumberOf(c.m_vArgs[1]));
    });
    movie.SetMethod("Stage", "relay", [](CMovieCall& c) {
        if (c.m_vArgs.size() < 2 || c.m_vArgs[0].GetType() != AS_CPPINSTANCE)
            return CTestMovie::Error("relay needs a function");
        c.m_oMovie.InvokeNative(c.m_vArgs[0].GetCPPInstance()->m_sID, ASArray{c.m_vArgs[1]});
        return CASObject(true);
    });
    movie.SetMethod("Stage", "count", [](CMovieCall& c) {
        const CASObject seen = c.m_oMovie.Property(c.m_uiSelf, "counted");
        const double before = seen.GetType() == AS_NUMBER ? NumberOf(seen) : 0;
        c.m_oMovie.SetProperty(c.m_uiSelf, "counted", CASObject(before + 1));
        return CASObject();
    });
    movie.SetMethod("Stage", "fail", [](CMovieCall&) { return CTestMovie::Error("Stage failed"); });
    movie.SetRoot(movie.NewObject("Stage"));
}

class CStage;

// The default callback: fetches the new bridge's root object and hands the
// bridge and the root to the stage.
class CBringUp : public CASWork {
public:
    explicit CBringUp(CStage* stage) : m_pStage(stage) {}
    CASWork* Clone() override { return new CBringUp(*this); }
    void Execute() override;

private:
    CStage* m_pStage;
};

class CStage {
    // Declared first, destroyed last: the window's hook reads the movies
    // until the window's thread has ended.
    std::vector<std::unique_ptr<CTestMovie>> m_vMovies;

public:
    // Movies get the Flash ids 1..movies; odd ones answer on the window
    // thread, even ones later from the movie's own thread.
    explicit CStage(int movies)
    {
        for (int i = 1; i <= movies; ++i) {
            m_vMovies.emplace_back(new CTestMovie(i, "movie" + std::to_string(i)));
            BuildGraph(*m_vMovies.back());
            m_vMovies.back()->SetAnswerMode(i % 2 ? CTestMovie::ANSWER_INLINE : CTestMovie::ANSWER_LATER);
        }
        m_oWindow.SetMovie([this](const std::string& xml, CASResponse* record) {
            if (record->m_iFlashID >= 1 && static_cast<size_t>(record->m_iFlashID) <= m_vMovies.size())
                m_vMovies[record->m_iFlashID - 1]->OnRequest(xml, *record);
        });
        CFlexCall::Init(m_oWindow.Handle());
        CBridgeManager::Cleanup();
        CBridgeManager::RegisterDefaultCallbacks(new CBringUp(this));
    }
    ~CStage()
    {
        CFlexCallQueue::Stop();
        CFlexCall::Init(nullptr);
        CBridgeManager::Cleanup();
    }

    // Announces every movie and waits until each bridge is up with its root.
    bool BringUpAll()
    {
        for (auto& movie : m_vMovies)
            movie->Announce();
        std::unique_lock<std::mutex> lock(m_mtxUp);
        return m_cvUp.wait_for(lock, kDeadline, [&] { return m_mBridges.size() == m_vMovies.size(); });
    }

    void Up(CFlexBridge* bridge, const CASObject& root)
    {
        {
            std::lock_guard<std::mutex> guard(m_mtxUp);
            m_mBridges[bridge->m_iFlashID] = bridge;
            m_mRoots[bridge->m_iFlashID] = root;
        }
        m_cvUp.notify_all();
    }

    CFlexBridge* Bridge(int32_t flashID)
    {
        std::lock_guard<std::mutex> guard(m_mtxUp);
        auto it = m_mBridges.find(flashID);
        return it == m_mBridges.end() ? nullptr : it->second;
    }
    CASObject Root(int32_t flashID)
    {
        std::lock_guard<std::mutex> guard(m_mtxUp);
        auto it = m_mRoots.find(flashID);
        return it == m_mRoots.end() ? CASObject() : it->second;
    }

    CTestMovie& Movie(int32_t flashID) { return *m_vMovies[flashID - 1]; }
    int Movies() const { return static_cast<int>(m_vMovies.size()); }

    CHostWindowFixture m_oWindow;

private:
    std::mutex m_mtxUp;
    std::condition_variable m_cvUp;
    std::map<int32_t, CFlexBridge*> m_mBridges; // guarded by m_mtxUp
    std::map<int32_t, CASObject> m_mRoots;      // guarded by m_mtxUp
};

inline void CBringUp::Execute()
{
    CFlexBridge* bridge = static_cast<CFlexBridge*>(m_pBridge);
    CASObject root;
    bridge->Root(root);
    m_pStage->Up(bridge, root);
}

// The number of calls of a load test: TESVIA_STRESS_CALLS when set.
inline size_t CallsFromEnvironment(size_t fallback)
{
    const char* text = std::getenv("TESVIA_STRESS_CALLS");
    if (!text || !*text)
        return fallback;
    const long long value = std::atoll(text);
    return value > 0 ? static_cast<size_t>(value) : fallback;
}

} // namespace stress
