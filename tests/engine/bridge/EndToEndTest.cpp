// The bridge from end to end: movie stand-ins announce themselves through the
// real call queue, the host-window fixture runs the engine's requests in
// them, and native code and ActionScript call each other. Every scenario runs
// with the movie answering inside the window's handling of the request and
// with it answering later from its own thread.
#include <algorithm>

#include "EndToEndSupport.h"

using namespace bridgetest;

namespace {

// The native functions of the tests report to the test that runs them.
CResults* g_pResults = nullptr;

class EndToEnd : public ::testing::TestWithParam<CTestMovie::EAnswerMode> {
protected:
    // Everything the workers or the window can touch is prepared before the stage exists: the
    // results pointer, both object graphs and the answer mode taken from the test parameter.
    explicit EndToEnd(int workers = 4) : m_oMovie(1, "b1"), m_oOther(2, "b2")
    {
        g_pResults = &m_oResults;
        m_uiRoot = BuildStage(m_oMovie);
        BuildStage(m_oOther);
        m_oMovie.SetAnswerMode(GetParam());
        m_oOther.SetAnswerMode(GetParam());
        // This comes last because the CStage constructor starts the workers and hooks up the
        // window. It keeps plain pointers to the movies and owns neither.
        m_pStage.reset(new CStage({&m_oMovie, &m_oOther}, workers));
    }
    // The workers end before the results they report to.
    ~EndToEnd() override
    {
        m_pStage.reset();
        g_pResults = nullptr;
    }

    // CStage::Bring announces the movie and blocks until the "up" callback has stored the bridge.
    // After a timeout this records a failure and still returns the null pointer, because ASSERT
    // macros can't be used in a function that returns a value.
    CFlexBridge* Bring(CTestMovie& movie)
    {
        CFlexBridge* bridge = m_pStage->Bring(movie);
        EXPECT_NE(nullptr, bridge);
        return bridge;
    }
    // Each call sends a getRoot request to the movie, so tests that count requests take their
    // baseline after it.
    CASObject RootOf(CFlexBridge* bridge)
    {
        CASObject root;
        bridge->Root(root);
        EXPECT_EQ(AS_INSTANCE, root.GetType());
        return root;
    }
    // The root's object id as it appears in a described request, where it is the first argument of
    // calls on the root. It holds the id from m_oMovie, so it fits requests sent to that movie.
    std::string R() const { return "num:" + std::to_string(m_uiRoot); }
    // Counts log lines equal to the whole text, not lines that merely contain it.
    size_t Count(const std::string& line)
    {
        size_t n = 0;
        for (const std::string& l : m_oLog.Lines())
            n += l == line ? 1 : 0;
        return n;
    }

    CLogCapture m_oLog;
    CResults m_oResults;
    CTestMovie m_oMovie;
    CTestMovie m_oOther;
    // Held by pointer so that the destructor can end the stage, and with it the workers, at a
    // chosen moment ahead of the other members.
    std::unique_ptr<CStage> m_pStage;
    uint32_t m_uiRoot;
};

// The same fixture with eight workers instead of four, so that more callbacks can overlap.
class ManyWorkers : public EndToEnd {
protected:
    ManyWorkers() : EndToEnd(8) {}
};

// Renders the newest request as its function name and described arguments, for example "version
// arr[num:1]". It suits calls that wait for their answer, since their request has been recorded by
// the time they return.
std::string LastRequest(CTestMovie& movie)
{
    const std::vector<CMovieRequest> requests = movie.Requests();
    if (requests.empty())
        return "none";
    return requests.back().m_sFunction + " " + Describe(CASObject(requests.back().m_vArgs));
}

// (a new Child, value): calls into the movie through the reference it got,
// from the worker that runs it.
void OnEvent(CASObject& args, CFlexBridge*)
{
    const ASArray& values = *static_cast<const ASArray*>(args.GetValuePtr());
    // The call back into the movie blocks this worker until the answer arrives. For subscribe's
    // child with x = 7 the second half reads "str:num:7": the movie's describe returns the text
    // "num:7", and the outer Describe adds "str:".
    g_pResults->Add(Describe(args) + " -> " + Describe(values.at(0).Call("describe")));
}

// Makes two waiting calls on the object it was given, one through the accessor and one through a
// method. Callback 3 of a burst reports "num:3 str:num:3".
void OnBurst(CASObject& args, CFlexBridge*)
{
    const ASArray& values = *static_cast<const ASArray*>(args.GetValuePtr());
    g_pResults->Add(Describe(values.at(0).Call("getx")) + " " + Describe(values.at(0).Call("describe")));
}

} // namespace

TEST_P(EndToEnd, AReadyMovieMeetsItsDefaultCallbackOnAWorker)
{
    CResults& results = m_oResults;
    // Registered before the movie is announced, in addition to the stage's own "up" callback,
    // which Bring still depends on. It runs waiting calls from inside the callback, so the worker
    // must be able to wait for answers there.
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_pStage->m_oJournal, "root", [&results](CRecordingWork& work) {
        CFlexBridge* bridge = static_cast<CFlexBridge*>(work.m_pBridge);
        CASObject root;
        bridge->Root(root);
        results.Add(Describe(root));
        // The 99 turns a root without an instance into a wrong value in the comparison below
        // instead of a null dereference on the worker.
        results.Add(std::to_string(root.GetInstance() ? root.GetInstance()->m_uiBridgeID : 99));
        results.Add(Describe(root.Call("add", Num(1), Num(2))));
    }));
    CFlexBridge* bridge = Bring(m_oMovie);
    // Bring waits only for the "up" callback, so this one may still be running. All three results
    // must be in before they are compared.
    ASSERT_TRUE(results.WaitFor(3));

    EXPECT_EQ((std::vector<std::string>{"inst:" + std::to_string(m_uiRoot), "0", "num:3"}), results.Results());
    const std::thread::id worker = results.Threads().at(0);
    EXPECT_NE(std::this_thread::get_id(), worker);
    EXPECT_NE(m_pStage->m_oWindow.WindowThread(), worker);
    EXPECT_EQ("b1", bridge->m_sName);
    EXPECT_EQ(1, bridge->m_iFlashID);

    const std::vector<CMovieRequest> requests = m_oMovie.Requests();
    // Just getRoot and add: announcing the movie costs no request of its own.
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("<invoke name=\"getRoot\" returntype=\"xml\"><arguments /></invoke>", requests[0].m_sXML);
    EXPECT_EQ("invokeASMethod", requests[1].m_sFunction);
}

TEST_P(EndToEnd, NativeCodeReachesTheMembersOfTheMovie)
{
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);
    const ASArray empty;
    const ASArray one{Num(5)};

    struct Case {
        const char* what;
        std::function<CASObject()> call;
        std::string result; // a trailing '*' compares the start only
        std::string request;
    };
    // The order matters, because all cases act on the same root. "getter after the setter" reads
    // the title that the case before it wrote. The expected requests also show how names are
    // resolved: gettitle and settitle become property requests for "title", while greet stays a
    // method call.
    const Case cases[] = {
        {"method with arguments", [&] { return root.Call("add", Num(2), Num(3)); }, "num:5",
         "invokeASMethod arr[" + R() + ",str:add,arr[num:2,num:3]]"},
        {"method without arguments", [&] { return root.Call("greet"); }, "str:hello",
         "invokeASMethod arr[" + R() + ",str:greet,arr[]]"},
        {"method through CallEx", [&] { return root.CallEx("greet", static_cast<CASObject*>(nullptr)); },
         "str:hello", "invokeASMethod arr[" + R() + ",str:greet,arr[]]"},
        {"method without a value", [&] { return root.Call("noop"); }, "null",
         "invokeASMethod arr[" + R() + ",str:noop,arr[]]"},
        {"getter", [&] { return root.Call("gettitle"); }, "str:Main",
         "getPropFromAS arr[" + R() + ",str:title]"},
        {"setter", [&] { return root.Call("settitle", Str("Renamed")); }, "null",
         "setPropInAS arr[" + R() + ",str:title,str:Renamed]"},
        {"getter after the setter", [&] { return root.Call("gettitle"); }, "str:Renamed",
         "getPropFromAS arr[" + R() + ",str:title]"},
        {"setter with an empty list", [&] { return root.CallArg("setwidth", &empty); }, "null",
         "setPropInAS arr[" + R() + ",str:width]"},
        {"getter given arguments", [&] { return root.CallArg("getwidth", &one); }, "null",
         "getPropFromAS arr[" + R() + ",str:width]"},
        {"object made by a method", [&] { return root.Call("spawn"); }, "inst:*",
         "invokeASMethod arr[" + R() + ",str:spawn,arr[]]"},
        {"new instance of a class", [&] { return bridge->Create("Clip"); }, "inst:*", "create arr[str:Clip]"},
        {"class reference", [&] { return bridge->ClassRef("Clip"); }, "inst:*", "classRef arr[str:Clip]"},
        {"bridge function", [&] { CASObject r; bridge->CallAS("version", r); return r; }, "str:1.0",
         "version arr[]"},
        {"bridge function with arguments",
         [&] { CASObject r; bridge->CallAS("version", ASArray{Num(1)}, r); return r; }, "str:1.0",
         "version arr[num:1]"},
    };
    for (const Case& c : cases) {
        const std::string result = Describe(c.call());
        // Object ids are handed out by the movie, so for "inst:*" only the leading "inst:" has to
        // match at position 0.
        if (!c.result.empty() && c.result.back() == '*')
            EXPECT_EQ(0u, result.find(c.result.substr(0, c.result.size() - 1))) << c.what << ": " << result;
        else
            EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(c.request, LastRequest(m_oMovie)) << c.what;
    }
    // The single warning comes from getwidth, which was given one argument. That argument is
    // dropped, and the request carries only the object and the property name.
    EXPECT_EQ(1u, Count("Warning: Silently ignoring args for getter method"));

    // Objects the movie handed out are called like the root.
    const CASObject child = root.Call("spawn");
    EXPECT_EQ("num:42", Describe(child.Call("getx")));
    EXPECT_EQ("str:num:42", Describe(child.Call("describe")));
    const CASObject clipClass = bridge->ClassRef("Clip");
    const CASObject clip = clipClass.Call("make");
    // The lines below dereference the instance, so the test stops here if make returned something
    // else.
    ASSERT_EQ(AS_INSTANCE, clip.GetType());
    EXPECT_EQ("null", Describe(clip.Call("play")));
    // Compares pointers, not contents: an object made by the movie shares the cached description
    // of its type with the bridge.
    EXPECT_EQ(bridge->m_mTypeCache.at("Clip"), clip.GetInstance()->m_pProxy);
}

TEST_P(EndToEnd, FailuresReachNativeCodeAsBridgeExceptions)
{
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);
    // Taken after RootOf, so that a later difference can only come from the call under test.
    const size_t before = m_oMovie.Requests().size();
    try {
        // Stage's description has no member "fly", so the call is refused on the native side from
        // the type cache.
        root.Call("fly");
        ADD_FAILURE() << "unknown member";
    } catch (const CBridgeException& e) {
        EXPECT_STREQ("Method fly not found in type cache for type Stage", e.what());
    }
    EXPECT_EQ(before, m_oMovie.Requests().size()); // nothing was sent

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    // Unlike "fly", these requests reach the movie and fail there. The movie's error text becomes
    // the text of the exception and is logged once behind a fixed prefix.
    const Case cases[] = {
        {"method that fails", [&] { root.Call("fail"); }, "Stage failed"},
        {"class the movie lacks", [&] { bridge->Create("Nope"); }, "Class Nope is not defined"},
        {"function the movie lacks", [&] { CASObject r; bridge->CallAS("missing", r); },
         "Function missing is not known to the bridge"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const CBridgeException& e) {
            EXPECT_STREQ(c.text, e.what()) << c.what;
            EXPECT_EQ(1u, Count(std::string("Flash Error occurred: ") + c.text)) << c.what;
        }
    }
    // The bridge goes on working afterwards.
    EXPECT_EQ("str:hello", Describe(root.Call("greet")));
}

TEST_P(EndToEnd, ANativeFunctionIsRegisteredOnceAndCallsIntoTheMovie)
{
    CResults& results = m_oResults;
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);

    // Child becomes known first: the callbacks below run on different
    // workers in any order, and only the first mention of a type carries it.
    root.Call("spawn");

    // The array stays with the caller and is passed by pointer, which lets the bridge write the
    // registered function's id back into args[0].
    ASArray args{CASObject(&OnEvent), Str("ping")};
    // Copied while the function has no id yet, to show that registration changes the caller's
    // element and leaves earlier copies alone.
    const CASObject copyBefore = args[0];
    EXPECT_EQ("bool:1", Describe(root.CallArg("subscribe", &args)));
    const std::string id = args[0].GetCPPInstance()->m_sID;
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(0u, args[0].GetCPPInstance()->m_uiBridgeID);
    EXPECT_TRUE(copyBefore.GetCPPInstance()->m_sID.empty());
    // The element now carries an id, so the second call reuses it and the map of local functions
    // stays at one entry.
    EXPECT_EQ("bool:1", Describe(root.CallArg("subscribe", &args)));
    EXPECT_EQ(1u, bridge->m_mLocalFunctions.size());

    // A subscribe call may return before its callback has run on a worker, so the test waits for
    // one result per call.
    ASSERT_TRUE(results.WaitFor(2));
    for (const std::string& result : results.Results())
        EXPECT_EQ(0u, result.find("arr[inst:")) << result;
    // A full result looks like "arr[inst:12,str:ping] -> str:num:7", where the instance number
    // varies.
    for (const std::string& result : results.Results())
        EXPECT_NE(std::string::npos, result.find(",str:ping] -> str:num:7")) << result;
    for (const std::thread::id& thread : results.Threads()) {
        EXPECT_NE(std::this_thread::get_id(), thread);
        EXPECT_NE(m_pStage->m_oWindow.WindowThread(), thread);
    }
    const std::string sent = "invokeASMethod arr[" + R() + ",str:subscribe,arr[cpp:" + id + "@0,str:ping]]";
    size_t subscribes = 0;
    for (const CMovieRequest& request : m_oMovie.Requests()) {
        // The list also holds the spawn and describe calls. An invokeASMethod request carries
        // object, method name and arguments, so element 1 is the name; checking the function first
        // keeps at(1) away from shorter lists such as getRoot's.
        if (request.m_sFunction == "invokeASMethod" && Describe(request.m_vArgs.at(1)) == "str:subscribe") {
            EXPECT_EQ(sent, request.m_sFunction + " " + Describe(CASObject(request.m_vArgs)));
            ++subscribes;
        }
    }
    EXPECT_EQ(2u, subscribes);

    // Passed by value through Call, the caller's value keeps no id: each
    // such call registers the function again.
    root.Call("subscribe", CASObject(&OnEvent), Str("pong"));
    EXPECT_EQ(2u, bridge->m_mLocalFunctions.size());
    // Waits for the third callback as well, so that it doesn't run into the teardown of the test.
    ASSERT_TRUE(results.WaitFor(3));
}

TEST_P(EndToEnd, FireAndForgetCallsReturnAtOnceAndStillArrive)
{
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);
    const size_t before = m_oMovie.Requests().size();

    // The trailing true posts the request instead of waiting for its answer.
    root.Call("count", Num(1), Num(2), Num(3), Num(4), true);
    // A recognisable value that the posted call must leave as it is. The argument pointers after
    // the method name end at the null pointer, so just num:9 is sent.
    CASObject holder(int32_t(5));
    CASObject arg = Num(9);
    root.CallExConservative(holder, "count", &arg, static_cast<CASObject*>(nullptr));
    EXPECT_EQ("int:5", Describe(holder));
    // Without a result object the call is posted too. It returns false although the request
    // arrives, as the list below shows.
    EXPECT_FALSE(bridge->Call(root, "count", ASArray{Str("x")}));
    bridge->CallASFunction("version", nullptr);
    // Posted calls give no sign of completion, so the test waits on the movie's side for the four
    // answers.
    ASSERT_TRUE(m_oMovie.WaitForAnswers(before + 4, kDeadline));
    EXPECT_EQ("str:hello", Describe(root.Call("greet")));

    const std::vector<CMovieRequest> requests = m_oMovie.Requests();
    // Four posts and the waiting greet. The posts must come first and in the order they were made.
    ASSERT_EQ(before + 5, requests.size());
    std::vector<std::string> posted;
    for (size_t i = before; i < before + 4; ++i)
        posted.push_back(requests[i].m_sFunction + " " + Describe(CASObject(requests[i].m_vArgs)));
    EXPECT_EQ((std::vector<std::string>{
                  "invokeASMethod arr[" + R() + ",str:count,arr[num:1,num:2,num:3,num:4]]",
                  "invokeASMethod arr[" + R() + ",str:count,arr[num:9]]",
                  "invokeASMethod arr[" + R() + ",str:count,arr[str:x]]", "version arr[]"}),
              posted);
    // Three of the four posts call count; the fourth calls version, which leaves the counter
    // alone.
    EXPECT_EQ("num:3", Describe(m_oMovie.Property(m_uiRoot, "counted")));

    // One record serves every post to this control; its id is no waiting
    // request's, so the answers the window still delivers are ignored.
    const uint32_t postedID = requests[before].m_uiResponseID;
    for (size_t i = before; i < before + 4; ++i)
        EXPECT_EQ(postedID, requests[i].m_uiResponseID);
    for (size_t i = 0; i < requests.size(); ++i) {
        if (i < before || i >= before + 4) {
            EXPECT_NE(postedID, requests[i].m_uiResponseID) << i;
        }
    }
    // One ignored answer for each of the four posts.
    EXPECT_EQ(4u, Count("Ignoring AS Response"));
}

TEST_P(EndToEnd, RootOfASecondBridgeComesFromItsOwnMovie)
{
    CFlexBridge* first = Bring(m_oMovie);
    CFlexBridge* second = Bring(m_oOther);
    ASSERT_NE(first, second);
    // Bridges are numbered in the order they came up, starting at 0, and objects carry that number
    // as their bridge id.
    EXPECT_EQ(1, CBridgeManager::GetIDBridgePtr(second));

    const CASObject root = RootOf(second);
    EXPECT_EQ(1u, root.GetInstance()->m_uiBridgeID);
    EXPECT_EQ("str:hello", Describe(root.Call("greet")));
    // getRoot and greet went to the second movie. The first has only been announced and has
    // received nothing so far.
    EXPECT_EQ(2u, m_oOther.Requests().size());
    EXPECT_TRUE(m_oMovie.Requests().empty());

    EXPECT_EQ(0u, RootOf(first).GetInstance()->m_uiBridgeID);
    EXPECT_EQ(1u, m_oMovie.Requests().size());
}

TEST_P(EndToEnd, PostedRequestsStayReadableAfterTheirBridgeIsGone)
{
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);

    // The window is held inside its first posted request until the posts
    // have returned and the bridge and the workers are gone.
    CSignal gate;
    std::mutex seenLock;
    std::vector<std::pair<const CASResponse*, int32_t>> seen;
    // Replaces the stage's routing. The hook uses locals of this test by reference, so the test
    // waits for all three requests below before it goes on.
    m_pStage->m_oWindow.SetMovie([&](const std::string& xml, CASResponse* record) {
        // Holds up only requests that arrive before the gate is set; later ones pass straight
        // through.
        gate.Wait();
        {
            std::lock_guard<std::mutex> guard(seenLock);
            // Reads the Flash id out of the record at this point, when the bridge that posted it
            // has already been cleaned up.
            seen.emplace_back(record, record->m_iFlashID);
        }
        m_oMovie.OnRequest(xml, *record);
    });
    const size_t before = m_oMovie.Requests().size();
    for (int i = 0; i < 3; ++i)
        root.Call("count", Num(i), Num(0), Num(0), Num(0), true);
    // Both steps must be finished before the gate opens, or the window could read the record while
    // the bridge still exists.
    CFlexCallQueue::Stop();
    CBridgeManager::Cleanup();
    gate.Set();

    ASSERT_TRUE(m_oMovie.WaitForAnswers(before + 3, kDeadline));
    std::lock_guard<std::mutex> guard(seenLock);
    ASSERT_EQ(3u, seen.size());
    for (const auto& record : seen) {
        // All three posts carried the same record, and it still holds Flash id 1.
        EXPECT_EQ(seen[0].first, record.first);
        EXPECT_EQ(1, record.second);
    }
}

TEST_P(EndToEnd, OnlyAnAnswerOfOneValueChangesTheResult)
{
    CFlexBridge* bridge = Bring(m_oMovie);
    std::mutex answerLock;
    std::string answer;
    // The window answers each request with the document of the case.
    m_pStage->m_oWindow.SetMovie([&](const std::string&, CASResponse* record) {
        // The test thread replaces the answer between cases while the window's thread reads it, so
        // both take the lock.
        std::lock_guard<std::mutex> guard(answerLock);
        CFlexCallQueue::AddResponse(record->m_uiResponseID, answer);
    });
    struct Case {
        const char* what;
        const char* document;
        const char* result;
        size_t warnings;
    };
    const Case cases[] = {
        {"two values", "<invoke name=\"r\" returntype=\"xml\"><arguments><number>1</number>"
                       "<number>2</number></arguments></invoke>", "str:kept", 1},
        {"no value", "<invoke name=\"r\" returntype=\"xml\"><arguments /></invoke>", "str:kept", 0},
        {"only a null", "<invoke name=\"r\" returntype=\"xml\"><arguments><null/></arguments></invoke>",
         "str:kept", 0},
        {"not a document", "garbage", "str:kept", 0},
        {"one integer", "<invoke name=\"r\" returntype=\"xml\"><arguments><int>7</int></arguments></invoke>",
         "int:7", 0},
    };
    // The log keeps growing over the cases, so the expected count is a running sum: it becomes 1
    // at "two values" and stays 1 to the end.
    size_t warnings = 0;
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> guard(answerLock);
            answer = c.document;
        }
        // The preset text shows whether the call wrote to the result. Only the document with one
        // integer replaces it; even a lone null leaves it.
        CASObject result("kept");
        bridge->CallAS("anything", result);
        EXPECT_EQ(c.result, Describe(result)) << c.what;
        warnings += c.warnings;
        EXPECT_EQ(warnings, Count("Warning: Unexpected return array size in FlexBridge: 2")) << c.what;
    }
}

TEST_P(EndToEnd, ARequestNoWindowTakesReturnsWithoutAnAnswer)
{
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);
    const size_t before = m_oMovie.Requests().size();

    // With no window to send to, a waiting call has to return by itself instead of blocking for an
    // answer that can't come.
    CFlexCall::Init(nullptr);
    CASObject result("kept");
    bridge->Root(result);
    EXPECT_EQ("str:kept", Describe(result));
    root.Call("count", Num(1), Num(2), Num(3), Num(4), true);
    CFlexCall::Init(m_pStage->m_oWindow.Handle());

    EXPECT_EQ("str:hello", Describe(root.Call("greet")));
    // Only greet arrived: neither the root request nor the posted count was kept for later
    // delivery.
    EXPECT_EQ(before + 1, m_oMovie.Requests().size());
}

TEST_P(EndToEnd, StoppingTheQueueEndsAWaitingRequest)
{
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);
    const size_t seen = m_pStage->m_oWindow.RequestCount();
    // A movie that never answers.
    m_pStage->m_oWindow.SetMovie([](const std::string&, CASResponse*) {});

    CASObject result("kept");
    // The call blocks until the queue is stopped, so it needs a thread of its own.
    std::thread caller([&] { bridge->Call(root, "greet", result); });
    // Makes sure the request has reached the window, so that Stop meets a caller whose request is
    // already out.
    ASSERT_TRUE(m_pStage->m_oWindow.WaitForRequests(seen + 1));
    CFlexCallQueue::Stop();
    // The join returns only if Stop released the waiting caller.
    caller.join();
    EXPECT_EQ("str:kept", Describe(result));
}

// Many native callbacks of one bridge at once, each teaching the bridge a
// type and an object of its own and calling back into the movie, while two
// more threads call through the same bridge.
TEST_P(ManyWorkers, CallbacksOfOneBridgeRunConcurrently)
{
    // Must not exceed 64, because BuildStage gives just the types Burst0 to Burst63 a describe
    // method.
    const int kCallbacks = 48;
    CResults& results = m_oResults;
    CFlexBridge* bridge = Bring(m_oMovie);
    const CASObject root = RootOf(bridge);

    // The first mention of Child announces its type; had two callers raced
    // for it, the one decoded first might not be the one that carries it.
    EXPECT_EQ("str:num:42", Describe(root.Call("spawn").Call("describe")));
    std::vector<std::thread> callers;
    for (int t = 0; t < 2; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                EXPECT_EQ("num:3", Describe(root.Call("add", Num(1), Num(2))));
                EXPECT_EQ("str:num:42", Describe(root.Call("spawn").Call("describe")));
            }
        });
    }
    // Run on the test's thread while the two callers are busy. Its null answer says that the movie
    // has invoked the function 48 times, not that the callbacks have finished; the wait below
    // covers that.
    EXPECT_EQ("null", Describe(root.Call("burst", CASObject(&OnBurst), Num(kCallbacks))));
    for (std::thread& caller : callers)
        caller.join();
    ASSERT_TRUE(results.WaitFor(kCallbacks));

    std::vector<std::string> got = results.Results();
    std::sort(got.begin(), got.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kCallbacks; ++i)
        expected.push_back("num:" + std::to_string(i) + " str:num:" + std::to_string(i));
    // Callbacks finish in any order, so both lists are sorted. The expected one needs it too,
    // because text order puts "num:10" before "num:2".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, got);
    // Every type first seen in a callback must have ended up in the bridge's cache, with none lost
    // to a concurrent update.
    for (int i = 0; i < kCallbacks; ++i)
        EXPECT_EQ(1u, bridge->m_mTypeCache.count("Burst" + std::to_string(i))) << i;
}

namespace {

// Gives each mode a readable test name suffix. GoogleTest accepts only letters, digits and
// underscores here.
std::string ModeName(const ::testing::TestParamInfo<CTestMovie::EAnswerMode>& info)
{
    return info.param == CTestMovie::ANSWER_INLINE ? "AnsweredInline" : "AnsweredLater";
}

} // namespace

// Runs each EndToEnd test once per answer mode.
INSTANTIATE_TEST_SUITE_P(Movie, EndToEnd,
                         ::testing::Values(CTestMovie::ANSWER_INLINE, CTestMovie::ANSWER_LATER), ModeName);
// A derived fixture is a suite of its own, so the instantiation above doesn't cover it.
INSTANTIATE_TEST_SUITE_P(Movie, ManyWorkers,
                         ::testing::Values(CTestMovie::ANSWER_INLINE, CTestMovie::ANSWER_LATER), ModeName);
