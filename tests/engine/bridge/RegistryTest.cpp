// The bridge and Flash registries, a bridge's initialisation callbacks and
// the two bridge entry handlers, without a movie: nothing here sends a
// request into ActionScript.
#include <memory>

#include "BridgeTestSupport.h"

using namespace bridgetest;

namespace {

// The test framework builds a new fixture for each test, so no journal entry carries over and the
// tests can expect bridge ids to begin at 0.
class Registry : public ::testing::Test {
protected:
    CRegistryScope m_oScope;
    CJournal m_oJournal;
};

// Reduces journal entries to their names, so that one comparison checks both which callbacks ran
// and in what order.
std::vector<std::string> Names(const std::vector<CJournal::CEntry>& entries)
{
    std::vector<std::string> names;
    for (const CJournal::CEntry& entry : entries)
        names.push_back(entry.m_sName);
    return names;
}

} // namespace

// An id is a position in the list. Removing a bridge empties its slot but moves nothing, so ids
// already handed out stay valid for the other bridges.
TEST_F(Registry, IdsAreSlotsThatNeverShift)
{
    CFlexBridge* first = AddBridge("a", 0);
    CFlexBridge* second = new CFlexBridge("b", 0);
    CFlexBridge* third = new CFlexBridge("c", 0);
    EXPECT_EQ(1, CBridgeManager::AddBridgePtr(second));
    EXPECT_EQ(2, CBridgeManager::AddBridgePtr(third));

    // Removal returns the id that was freed and does not delete the bridge. Ownership goes back to
    // the caller, hence the smart pointer on the next line.
    EXPECT_EQ(1, CBridgeManager::RemoveBridgePtr(second));
    std::unique_ptr<CFlexBridge> handedBack(second);
    EXPECT_EQ(nullptr, CBridgeManager::GetBridgePtr(1));
    EXPECT_EQ(first, CBridgeManager::GetBridgePtr(0));
    EXPECT_EQ(third, CBridgeManager::GetBridgePtr(2));
    EXPECT_EQ(2, CBridgeManager::GetIDBridgePtr(third));
    EXPECT_EQ(nullptr, CBridgeManager::GetBridgePtr(3)); // the list length
    // The removed bridge is still alive here, so its pointer can be looked up again; a repeated
    // removal reports -1.
    EXPECT_EQ(-1, CBridgeManager::RemoveBridgePtr(second));
    EXPECT_EQ(-1, CBridgeManager::GetIDBridgePtr(second));

    // A null bridge is not added and takes no id.
    EXPECT_EQ(-1, CBridgeManager::AddBridgePtr(nullptr));
    // Slot 1 is empty but not reused, and the null bridge used up no number, so the next id is 3.
    EXPECT_EQ(3, CBridgeManager::AddBridgePtr(new CFlexBridge("d", 0)));
}

// The bridge sits in slots 0 and 1. Lookup searches from the front and finds 0, while removal
// searches from the back and empties 1, so the first id keeps working.
TEST_F(Registry, SameBridgeTwiceIsFoundFirstAndRemovedLast)
{
    CFlexBridge* bridge = AddBridge("a", 0);
    EXPECT_EQ(1, CBridgeManager::AddBridgePtr(bridge));
    EXPECT_EQ(0, CBridgeManager::GetIDBridgePtr(bridge));
    EXPECT_EQ(1, CBridgeManager::RemoveBridgePtr(bridge));
    EXPECT_EQ(bridge, CBridgeManager::GetBridgePtr(0));
}

TEST_F(Registry, FlashIdFindsTheLowestRegisteredBridge)
{
    CFlexBridge* older = AddBridge("old", 5);
    CFlexBridge* newer = AddBridge("new", 5);
    CFlexBridge* other = AddBridge("other", 6);
    EXPECT_EQ(older, CBridgeManager::GetBridgePtrFlashID(5));
    EXPECT_EQ(other, CBridgeManager::GetBridgePtrFlashID(6));
    EXPECT_EQ(nullptr, CBridgeManager::GetBridgePtrFlashID(7));
    // Taken out of the registry before it is deleted, since the list would otherwise keep a
    // dangling pointer. The search then reaches the next bridge with Flash id 5.
    CBridgeManager::RemoveBridgePtr(older);
    delete older;
    EXPECT_EQ(newer, CBridgeManager::GetBridgePtrFlashID(5));
}

// Registered items are templates: each new bridge gets clones of those whose m_iBridgeID is unset
// or equals its own id, and they run while the bridge is being added.
TEST_F(Registry, DefaultCallbacksReachTheBridgesTheyAreMeantFor)
{
    // The form without an id keeps the item's own m_iBridgeID.
    CRecordingWork* every = new CRecordingWork(m_oJournal, "every");
    CRecordingWork* own1 = new CRecordingWork(m_oJournal, "own1");
    own1->m_iBridgeID = 1;
    CRecordingWork* only2 = new CRecordingWork(m_oJournal, "only2");
    CRecordingWork* keepsOwn = new CRecordingWork(m_oJournal, "keepsOwn");
    keepsOwn->m_iBridgeID = 0;
    CBridgeManager::RegisterDefaultCallbacks(every);
    CBridgeManager::RegisterDefaultCallbacks(own1);
    CBridgeManager::RegisterDefaultCallbacks(only2, 2);
    CBridgeManager::RegisterDefaultCallbacks(keepsOwn, -1);
    // Neither this item nor the null one below adds a run to the expected list.
    CBridgeManager::RegisterDefaultCallbacks(new CUncloneableWork);
    CBridgeManager::RegisterDefaultCallbacks(nullptr);
    // An id passed at registration is written into the item, while -1 leaves the item's own value,
    // here 0, in place.
    EXPECT_EQ(2, only2->m_iBridgeID);
    EXPECT_EQ(0, keepsOwn->m_iBridgeID);

    std::vector<CFlexBridge*> bridges;
    for (int i = 0; i < 4; ++i) {
        // Ids 0 to 3 are given out in turn. The pending list is already empty when the add
        // returns, because the callbacks have run by then.
        bridges.push_back(AddBridge("b" + std::to_string(i), i));
        EXPECT_TRUE(bridges.back()->m_vInitCallbacks.empty());
    }

    struct Expected {
        const char* name;
        int bridge;
    };
    // Runs are grouped by bridge, and within a bridge they follow registration order. For bridge 1
    // that is every, then own1; bridge 3 matches no specific item and gets only every.
    const Expected expected[] = {{"every", 0}, {"keepsOwn", 0}, {"every", 1}, {"own1", 1},
                                 {"every", 2}, {"only2", 2},    {"every", 3}};
    const std::vector<CJournal::CEntry> runs = m_oJournal.Entries();
    ASSERT_EQ(sizeof expected / sizeof expected[0], runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(expected[i].name, runs[i].m_sName) << i;
        EXPECT_EQ(bridges[expected[i].bridge], runs[i].m_pBridge) << i;
        // Callbacks run on the thread that adds the bridge and are not handed to a worker.
        EXPECT_EQ(std::this_thread::get_id(), runs[i].m_idThread) << i;
    }
    // The templates themselves never ran; every clone was deleted after its run.
    EXPECT_EQ(nullptr, every->m_pBridge);
    // The four recording templates are still alive; the seven clones that ran are not.
    EXPECT_EQ(4, m_oJournal.m_iLive.load());
}

// Registration is not applied to bridges that already exist, so a default callback must be
// registered before the bridge it is meant for.
TEST_F(Registry, ACallbackRegisteredLaterReachesOnlyLaterBridges)
{
    AddBridge("a", 0);
    AddBridge("b", 0);
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_oJournal, "late"));
    CFlexBridge* third = AddBridge("c", 0);
    const std::vector<CJournal::CEntry> runs = m_oJournal.Entries();
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(third, runs[0].m_pBridge);
}

TEST_F(Registry, CallbacksMayUseTheRegistryAndTheirBridge)
{
    CFlexBridge* seen = nullptr;
    // Starts at -2 because -1 already means "not found" and 0 is the expected id.
    int32_t seenID = -2;
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_oJournal, "uses", [&](CRecordingWork& work) {
        // These lookups run while the bridge is still being added. They work only if it is in its
        // slot before its callbacks start, and a non-recursive registry lock held across the
        // callbacks would deadlock here.
        seen = static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtrFlashID(9));
        seenID = CBridgeManager::GetIDBridgePtr(work.m_pBridge);
        // Queued on the running bridge: runs in the same pass.
        if (work.m_sName == "uses") {
            CASWork* added = new CRecordingWork(m_oJournal, "added", nullptr);
            // Adding a callback does not bind it. Without this call the item would be deleted
            // unrun.
            added->SetBridge(seen);
            seen->AddInitializationCallback(added);
        }
    }));
    CFlexBridge* bridge = new CFlexBridge("b", 9);
    CBridgeManager::AddBridgePtr(bridge);
    EXPECT_EQ(bridge, seen);
    EXPECT_EQ(0, seenID);
    EXPECT_EQ((std::vector<std::string>{"uses", "added"}), Names(m_oJournal.Entries()));
}

TEST_F(Registry, AThrowingCallbackLeavesTheBridgeRegistered)
{
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_oJournal, "throws", [](CRecordingWork&) {
        throw CBridgeException("callback failed");
    }));
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_oJournal, "after"));
    // Held in a variable because the throwing add returns no id, and the bridge is examined
    // afterwards.
    CFlexBridge* bridge = new CFlexBridge("b", 3);
    try {
        CBridgeManager::AddBridgePtr(bridge);
        FAIL() << "the callback's exception must pass through";
    } catch (const CBridgeException& e) {
        EXPECT_STREQ("callback failed", e.what());
    }
    // Registration happens before the callbacks and is not undone by the exception, so the bridge
    // can still be found and the registry still holds it.
    EXPECT_EQ(bridge, CBridgeManager::GetBridgePtrFlashID(3));
    // The one that threw ran and is gone; the next stays pending.
    EXPECT_EQ(1u, bridge->m_vInitCallbacks.size());
    EXPECT_EQ((std::vector<std::string>{"throws"}), Names(m_oJournal.Entries()));
}

TEST_F(Registry, CleanupDeletesEverythingAndIdsStartAgain)
{
    CBridgeManager::Cleanup(); // nothing registered: nothing to do
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_oJournal, "t"));
    CFlexBridge* bridge = AddBridge("a", 0);
    bridge->AddInitializationCallback(new CRecordingWork(m_oJournal, "pending"));
    // Two are alive: the template "t" and the item pending on the bridge. The clone of "t" ran and
    // was deleted during the add.
    EXPECT_EQ(2, m_oJournal.m_iLive.load());

    CBridgeManager::Cleanup();
    // Cleanup owns bridges, their pending callbacks and the templates, so the count drops from 2
    // to 0. The journal still shows only "t": pending work is deleted, not run.
    EXPECT_EQ(0, m_oJournal.m_iLive.load());
    EXPECT_EQ(nullptr, CBridgeManager::GetBridgePtr(0));
    EXPECT_EQ((std::vector<std::string>{"t"}), Names(m_oJournal.Entries()));
    CBridgeManager::Cleanup();
    EXPECT_EQ(0, CBridgeManager::AddBridgePtr(new CFlexBridge("again", 0)));
}

// The first add must return 0 and no scope object resets the list here, so nothing else may have
// added a control before. Only the addresses of the ints count.
TEST(FlashIDManager, TheSameControlTwiceHasTwoIds)
{
    int control = 0;
    int other = 0;
    EXPECT_EQ(0, CFlashIDManager::AddFlashPtr(&control));
    EXPECT_EQ(1, CFlashIDManager::AddFlashPtr(&control));
    EXPECT_EQ(2, CFlashIDManager::AddFlashPtr(&other));
    EXPECT_EQ(0, CFlashIDManager::GetIDFlashPtr(&control));
    // As with bridges, lookup finds the first entry and removal takes the last, so slot 0 keeps
    // the control.
    EXPECT_EQ(1, CFlashIDManager::RemoveFlashPtr(&control));
    EXPECT_EQ(nullptr, CFlashIDManager::GetFlashPtr(1));
    EXPECT_EQ(&control, CFlashIDManager::GetFlashPtr(0));
    EXPECT_EQ(&other, CFlashIDManager::GetFlashPtr(2));
    EXPECT_EQ(nullptr, CFlashIDManager::GetFlashPtr(3));
    int absent = 0;
    EXPECT_EQ(-1, CFlashIDManager::GetIDFlashPtr(&absent));
    // An emptied slot is not filled again.
    EXPECT_EQ(3, CFlashIDManager::AddFlashPtr(&control));
}

// Has no registry scope, because most of these tests drive a bridge on the stack directly and
// never register it.
class Lifecycle : public ::testing::Test {
protected:
    CJournal m_oJournal;
};

TEST_F(Lifecycle, ANewBridgeHasItsNameAndFlashIdAndNothingElse)
{
    CRegistryScope scope;
    CFlexBridge bridge("movie", 7);
    EXPECT_EQ("movie", bridge.m_sName);
    EXPECT_EQ(7, bridge.m_iFlashID);
    EXPECT_TRUE(bridge.m_mTypeCache.empty());
    EXPECT_TRUE(bridge.m_mInstances.empty());
    EXPECT_TRUE(bridge.m_mLocalFunctions.empty());
    EXPECT_TRUE(bridge.m_vInitCallbacks.empty());
    // Constructing a bridge does not register it; that takes a separate call.
    EXPECT_EQ(-1, CBridgeManager::GetIDBridgePtr(&bridge));
    bridge.Initialized(); // nothing pending: nothing happens
}

TEST_F(Lifecycle, InitializedRunsEachCallbackOnceInOrder)
{
    CFlexBridge bridge("movie", 0);
    bridge.AddInitializationCallback(new CRecordingWork(m_oJournal, "first", [&](CRecordingWork&) {
        // Appending during the pass lengthens the list being run, so the loop has to cope with
        // growth. The new item goes to the end and runs after "second".
        bridge.AddInitializationCallback(new CRecordingWork(m_oJournal, "appended"));
        bridge.m_vInitCallbacks.back()->SetBridge(&bridge);
    }));
    bridge.m_vInitCallbacks.back()->SetBridge(&bridge);
    // Unbound: deleted without Execute.
    bridge.AddInitializationCallback(new CRecordingWork(m_oJournal, "unbound"));
    bridge.AddInitializationCallback(new CRecordingWork(m_oJournal, "second"));
    bridge.m_vInitCallbacks.back()->SetBridge(&bridge);
    // A null callback must not disturb the pass or show up in its results.
    bridge.AddInitializationCallback(nullptr);

    bridge.Initialized();
    EXPECT_EQ((std::vector<std::string>{"first", "second", "appended"}), Names(m_oJournal.Entries()));
    EXPECT_TRUE(bridge.m_vInitCallbacks.empty());
    EXPECT_EQ(0, m_oJournal.m_iLive.load());
    // The first pass emptied the list, so a repeated call runs nothing and the count stays at 3.
    bridge.Initialized();
    EXPECT_EQ(3u, m_oJournal.Entries().size());

    // Added to a live bridge: pending until the next Initialized.
    bridge.AddInitializationCallback(new CRecordingWork(m_oJournal, "later"));
    bridge.m_vInitCallbacks.back()->SetBridge(&bridge);
    EXPECT_EQ(3u, m_oJournal.Entries().size());
    bridge.Initialized();
    EXPECT_EQ("later", m_oJournal.Entries().back().m_sName);
}

TEST_F(Lifecycle, DestroyingABridgeDropsItsPendingCallbacksUnrun)
{
    {
        // The inner block ends the bridge's life before the checks, so they see what its
        // destructor did with two bound callbacks.
        CFlexBridge bridge("movie", 0);
        for (const char* name : {"a", "b"}) {
            bridge.AddInitializationCallback(new CRecordingWork(m_oJournal, name));
            bridge.m_vInitCallbacks.back()->SetBridge(&bridge);
        }
        EXPECT_EQ(2, m_oJournal.m_iLive.load());
    }
    EXPECT_EQ(0, m_oJournal.m_iLive.load());
    EXPECT_TRUE(m_oJournal.Entries().empty());
}

// The entry handlers, called as the dispatcher calls them.
class EntryHandlers : public ::testing::Test {
protected:
    CRegistryScope m_oScope;
    CLogCapture m_oLog;
    CJournal m_oJournal;
    std::string m_sResult;
};

TEST_F(EntryHandlers, BridgeInitializedRegistersTheMovieAndRunsItsCallbacks)
{
    CFlexBridge* seen = nullptr;
    CBridgeManager::RegisterDefaultCallbacks(new CRecordingWork(m_oJournal, "default", [&](CRecordingWork& work) {
        seen = static_cast<CFlexBridge*>(work.m_pBridge);
    }));
    // The outer array is the argument list of the call; its first argument is itself an array
    // holding the name. 7 is the Flash id the new bridge will carry.
    CFlexCall::FABridgeInitialized(ASArray{Arr({Str("b1")})}, 7, m_sResult);

    CFlexBridge* bridge = static_cast<CFlexBridge*>(CBridgeManager::GetBridgePtrFlashID(7));
    ASSERT_NE(nullptr, bridge);
    EXPECT_EQ("b1", bridge->m_sName);
    // The default callback has already run when the handler returns, and it was given the same
    // bridge that the registry now finds.
    EXPECT_EQ(bridge, seen);
    EXPECT_EQ(0, CBridgeManager::GetIDBridgePtr(bridge));
    EXPECT_TRUE(m_sResult.empty());
    EXPECT_TRUE(m_oLog.Lines().empty());
}

TEST_F(EntryHandlers, CallsThatReportNoBridgeCreateNone)
{
    // Shared start of the log line; each case adds a description of the shape it passed.
    const std::string wrong = "Error: FABridge__bridgeInitialized from Flash id 7 makes no bridge: "
                              "its first argument must be an array holding the bridge name, "
                              "[name], but it is ";
    struct Case {
        const char* what;
        ASArray args;
        std::string line;
    };
    const Case cases[] = {
        {"no arguments", ASArray{}, "There's no args."},
        {"an empty array", ASArray{Arr({})}, wrong + "an empty array"},
        {"not an array", ASArray{Str("b1")}, wrong + "a string"},
        {"a name that is not a string", ASArray{Arr({Num(1)})},
         wrong + "an array of 1 element starting with a number"},
    };
    size_t expectedLines = 0;
    for (const Case& c : cases) {
        CFlexCall::FABridgeInitialized(c.args, 7, m_sResult);
        // Slot 0 stays empty through all the cases, so none of the earlier calls left a bridge
        // behind either.
        EXPECT_EQ(nullptr, CBridgeManager::GetBridgePtr(0)) << c.what;
        EXPECT_TRUE(m_sResult.empty()) << c.what;
        ++expectedLines;
        // The log is not cleared between cases, so the running total proves that each call writes
        // one line and no more.
        ASSERT_EQ(expectedLines, m_oLog.Lines().size()) << c.what;
        EXPECT_EQ(c.line, m_oLog.Lines().back()) << c.what;
    }
}

namespace {

// Runs on the calling thread; the test reads it afterwards.
std::vector<std::pair<std::string, CFlexBridge*>> g_vCalls;
// Registered as a plain function pointer, which cannot carry captures, so the calls are recorded
// in a global.
void CountCall(CASObject& args, CFlexBridge* bridge) { g_vCalls.emplace_back(Describe(args), bridge); }

} // namespace

TEST_F(EntryHandlers, InvokeJSFunctionRunsTheFunctionOfTheCallingControl)
{
    g_vCalls.clear();
    CFlexBridge* bridge = AddBridge("b", 4);
    const CCPPInstance handle = bridge->RegisterLocalFunction(&CountCall);
    // The handle keeps its id as text, but the movie sends it as a number, so it is converted for
    // the call below.
    const double id = std::stod(handle.m_sID);

    // The first argument pairs the function id with the argument list. Only the inner list reaches
    // the function, which therefore sees arr[str:x]. Flash id 4 selects the bridge.
    CFlexCall::FABridgeInvokeLocalFunction(ASArray{Arr({Num(id), Arr({Str("x")})})}, 4, m_sResult);
    ASSERT_EQ(1u, g_vCalls.size());
    EXPECT_EQ("arr[str:x]", g_vCalls[0].first);
    EXPECT_EQ(bridge, g_vCalls[0].second);
    EXPECT_TRUE(m_sResult.empty());

    EXPECT_TRUE(m_oLog.Lines().empty());

    // Another control has no bridge: nothing happens but the line that says so.
    CFlexCall::FABridgeInvokeLocalFunction(ASArray{Arr({Num(id), Arr({})})}, 5, m_sResult);
    EXPECT_EQ(1u, g_vCalls.size());
    EXPECT_EQ((std::vector<std::string>{"Error: FABridge__invokeJSFunction from Flash id 5 dropped: "
                                        "no bridge is registered for that Flash id"}),
              m_oLog.Lines());

    CFlexCall::FABridgeInvokeLocalFunction(ASArray{}, 4, m_sResult);
    EXPECT_EQ("There's no args.", m_oLog.Lines().back());

    // Something the bridge cannot use: the line names its shape, and the
    // bridge's exception follows as before.
    EXPECT_THROW(CFlexCall::FABridgeInvokeLocalFunction(ASArray{Str("junk")}, 4, m_sResult),
                 CBridgeException);
    // The line is already in the log when the exception arrives, so the cause is recorded even if
    // a caller swallows the exception.
    EXPECT_EQ("Error: FABridge__invokeJSFunction from Flash id 4 calls no function: its first "
              "argument must be [native-function id, arguments], but it is a string",
              m_oLog.Lines().back());
}
