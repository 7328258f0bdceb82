// The stage of the end-to-end tests: the real call queue and workers, the
// host-window fixture, and movie stand-ins that play the ActionScript side.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>

#include "BridgeTestSupport.h"
#include "HostWindowFixture.h"
#include "TestMovie.h"

namespace bridgetest {

const std::chrono::milliseconds kDeadline(60000);

// Becomes set once; waits with a generous deadline.
class CSignal {
public:
    void Set()
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_bSet = true;
        }
        m_cv.notify_all();
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kDeadline, [&] { return m_bSet; });
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bSet = false;
};

// Collects results from worker threads and waits for a number of them.
class CResults {
public:
    void Add(const std::string& result)
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_vResults.push_back(result);
            m_vThreads.push_back(std::this_thread::get_id());
        }
        m_cv.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kDeadline, [&] { return m_vResults.size() >= count; });
    }
    std::vector<std::string> Results()
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        return m_vResults;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> guard(m_mtx);
        return m_vThreads;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<std::string> m_vResults;
    std::vector<std::thread::id> m_vThreads;
};

inline double NumberArg(const CMovieCall& call, size_t i)
{
    if (i >= call.m_vArgs.size() || call.m_vArgs[i].GetType() != AS_NUMBER)
        return 0;
    return *static_cast<const double*>(call.m_vArgs[i].GetValuePtr());
}

// The graph both movies of the tests hold.
//   Stage (root): add(a, b), greet(), noop(), fail(), spawn() -> Child,
//     subscribe(fn, value): calls fn back with (a new Child, value),
//     burst(fn, n): calls fn back n times, each with a Child of a type of
//     its own, count(...): counts its calls; accessors title, width.
//   Child: describe() -> "<type> <x>"; accessor x.
//   Class "Clip": instances of Clip (play(), accessor frame); its reference
//     is a ClipClass object (make() -> a new Clip).
//   Function "version" -> "1.0".
inline uint32_t BuildStage(CTestMovie& movie)
{
    movie.DescribeType("Stage",
                       {"add", "greet", "noop", "fail", "spawn", "subscribe", "burst", "count"},
                       {"title", "width"});
    movie.DescribeType("Child", {"describe"}, {"x"});
    movie.DescribeType("Clip", {"play"}, {"frame"});
    movie.DescribeType("ClipClass", {"make"}, {});

    auto newChild = [](CTestMovie& m, const std::string& type, double x) {
        const uint32_t child = m.NewObject(type);
        m.SetProperty(child, "x", CASObject(x));
        return child;
    };
    movie.SetMethod("Stage", "add", [](CMovieCall& c) {
        return CASObject(NumberArg(c, 0) + NumberArg(c, 1));
    });
    movie.SetMethod("Stage", "greet", [](CMovieCall&) { return CASObject("hello"); });
    movie.SetMethod("Stage", "fail", [](CMovieCall&) { return CTestMovie::Error("Stage failed"); });
    movie.SetMethod("Stage", "spawn", [newChild](CMovieCall& c) {
        return CTestMovie::ObjectRef(newChild(c.m_oMovie, "Child", 42));
    });
    movie.SetMethod("Stage", "subscribe", [newChild](CMovieCall& c) {
        if (c.m_vArgs.size() < 2 || c.m_vArgs[0].GetType() != AS_CPPINSTANCE)
            return CTestMovie::Error("subscribe needs a function");
        const uint32_t child = newChild(c.m_oMovie, "Child", 7);
        c.m_oMovie.InvokeNative(c.m_vArgs[0].GetCPPInstance()->m_sID,
                                ASArray{CTestMovie::ObjectRef(child), c.m_vArgs[1]});
        return CASObject(true);
    });
    movie.SetMethod("Stage", "burst", [](CMovieCall& c) {
        if (c.m_vArgs.empty() || c.m_vArgs[0].GetType() != AS_CPPINSTANCE)
            return CTestMovie::Error("burst needs a function");
        const int n = static_cast<int>(NumberArg(c, 1));
        for (int i = 0; i < n; ++i) {
            // A type and an object of their own: each callback teaches the
            // bridge something new, on whichever worker runs it.
            const std::string type = "Burst" + std::to_string(i);
            c.m_oMovie.DescribeType(type, {"describe"}, {"x"});
            const uint32_t child = c.m_oMovie.NewObject(type);
            c.m_oMovie.SetProperty(child, "x", CASObject(double(i)));
            c.m_oMovie.InvokeNative(c.m_vArgs[0].GetCPPInstance()->m_sID,
                                    ASArray{CTestMovie::ObjectRef(child)});
        }
        return CASObject();
    });
    movie.SetMethod("Stage", "count", [](CMovieCall& c) {
        const CASObject seen = c.m_oMovie.Property(c.m_uiSelf, "counted");
        const double before = seen.GetType() == AS_NUMBER ? *static_cast<const double*>(seen.GetValuePtr()) : 0;
        c.m_oMovie.SetProperty(c.m_uiSelf, "counted", CASObject(before + 1));
        return CASObject();
    });
    auto describe = [](CMovieCall& c) {
        return CASObject(Describe(c.m_oMovie.Property(c.m_uiSelf, "x")));
    };
    movie.SetMethod("Child", "describe", describe);
    for (int i = 0; i < 64; ++i)
        movie.SetMethod("Burst" + std::to_string(i), "describe", describe);
    movie.SetMethod("ClipClass", "make", [](CMovieCall& c) {
        return CTestMovie::ObjectRef(c.m_oMovie.NewObject("Clip"));
    });
    movie.DefineClass("Clip", "Clip", "ClipClass");
    movie.SetFunction("version", [](CMovieCall&) { return CASObject("1.0"); });

    const uint32_t root = movie.NewObject("Stage");
    movie.SetRoot(root);
    movie.SetProperty(root, "title", CASObject("Main"));
    return root;
}

// The engine started against a host window whose movies are `movies`,
// routed by the Flash id of each request's record.
class CStage {
    // Declared first, destroyed last: the window's hook reads the movies
    // until the window's thread has ended.
    std::vector<CTestMovie*> m_vMovies;
    std::mutex m_mtxUp;
    std::condition_variable m_cvUp;
    std::map<int32_t, CFlexBridge*> m_mUp;

public:
    CStage(std::vector<CTestMovie*> movies, int workers) : m_vMovies(movies)
    {
        m_oWindow.SetMovie([this](const std::string& xml, CASResponse* record) {
            for (CTestMovie* movie : m_vMovies) {
                if (movie->FlashID() == record->m_iFlashID)
                    movie->OnRequest(xml, *record);
            }
        });
        CFlexCall::Init(m_oWindow.Handle());
        CBridgeManager::Cleanup();
        CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_oJournal, "up", [this](CRecordingWork& work) {
            {
                std::lock_guard<std::mutex> guard(m_mtxUp);
                CFlexBridge* bridge = static_cast<CFlexBridge*>(work.m_pBridge);
                m_mUp[bridge->m_iFlashID] = bridge;
            }
            m_cvUp.notify_all();
        }));
        CFlexCallQueue::Start(workers);
    }
    ~CStage()
    {
        CFlexCallQueue::Stop();
        CFlexCall::Init(nullptr);
        CBridgeManager::Cleanup();
    }

    // Announces the movie and waits until its bridge is up.
    CFlexBridge* Bring(CTestMovie& movie)
    {
        movie.Announce();
        std::unique_lock<std::mutex> lock(m_mtxUp);
        m_cvUp.wait_for(lock, kDeadline, [&] { return m_mUp.count(movie.FlashID()) != 0; });
        auto it = m_mUp.find(movie.FlashID());
        return it == m_mUp.end() ? nullptr : it->second;
    }

    CJournal m_oJournal;
    CHostWindowFixture m_oWindow;
};

} // namespace bridgetest
