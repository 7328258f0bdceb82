// docs/bridge-protocol.md cannot drift from the engine: every example in it
// is played against a running engine, in the order the document gives.
// The document's movie side goes in through AddCall ("call" blocks) and
// AddResponse ("answer" blocks); what the engine sends, message 1126
// ("request" and "posted" blocks) and message 1124 ("text" blocks), must be
// the document's text byte for byte. The native side is the default
// callback and native function below, which the document describes.
//
// A program of its own: the native-function id on the wire is the
// process's first.
#include <deque>

#include "EndToEndSupport.h"

using namespace bridgetest;

namespace {

struct CBlock {
    std::string m_sRole; // call, request, posted, answer, text
    std::string m_sText;
    size_t m_uiLine;     // of the fence, for messages
};

// The fenced blocks "```xml <role>" of the document, in order.
std::vector<CBlock> ExampleBlocks(const std::string& document)
{
    std::vector<CBlock> blocks;
    std::istringstream lines(document);
    std::string line;
    size_t number = 0;
    CBlock* open = nullptr;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (open) {
            if (line == "```")
                open = nullptr;
            else
                open->m_sText += (open->m_sText.empty() ? "" : "\n") + line;
            continue;
        }
        if (line.compare(0, 7, "```xml ") == 0) {
            blocks.push_back(CBlock{line.substr(7), std::string(), number});
            open = &blocks.back();
        }
    }
    return blocks;
}

// What the engine handed the window, in the order the window handled it.
class CWire {
public:
    struct CMessage {
        bool m_bRequest; // 1126, else 1124
        std::string m_sText;
        uint32_t m_uiResponseID;
    };
    void Add(const CMessage& message)
    {
        {
            std::lock_guard<std::mutex> guard(m_mtx);
            m_qMessages.push_back(message);
        }
        m_cv.notify_all();
    }
    bool Next(CMessage& message)
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        if (!m_cv.wait_for(lock, kDeadline, [&] { return !m_qMessages.empty(); }))
            return false;
        message = m_qMessages.front();
        m_qMessages.pop_front();
        return true;
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<CMessage> m_qMessages;
};

// What the native side saw that it did not expect; empty when all is well.
std::mutex g_mtxFindings;
std::vector<std::string> g_vFindings;
CSignal* g_pNativeDone = nullptr;

void Expect(bool ok, const std::string& what)
{
    if (ok)
        return;
    std::lock_guard<std::mutex> guard(g_mtxFindings);
    g_vFindings.push_back(what);
}

void ExpectValue(const CASObject& value, const std::string& expected, const std::string& what)
{
    Expect(Describe(value) == expected, what + ": " + Describe(value) + ", expected " + expected);
}

// The native function the document's movie calls back: (track, "added").
void OnTrackAdded(CASObject& args, CFlexBridge*)
{
    const ASArray* list = static_cast<const ASArray*>(args.GetValuePtr());
    Expect(args.GetType() == AS_ARRAY && list->size() == 2, "native function arguments: " + Describe(args));
    if (args.GetType() == AS_ARRAY && list->size() == 2) {
        ExpectValue((*list)[1], "str:added", "second argument");
        ExpectValue((*list)[0].Call("getname"), "str:Morning.mp3", "the track's name");
    }
    g_pNativeDone->Set();
}

// The native side of the document: runs on the worker that created the
// bridge, as a host's default callback does.
class CScript : public CASWork {
public:
    explicit CScript(CSignal& done) : m_oDone(done) {}
    CASWork* Clone() override { return new CScript(*this); }
    void Execute() override
    {
        try {
            Run(*static_cast<CFlexBridge*>(m_pBridge));
        } catch (const CBridgeException& e) {
            Expect(false, std::string("unexpected exception: ") + e.what());
        }
        m_oDone.Set();
    }

private:
    void Run(CFlexBridge& bridge)
    {
        CASObject root;
        bridge.Root(root);
        ExpectValue(root, "inst:1", "root");
        ExpectValue(root.Call("gettitle"), "str:Main Stage", "title");
        CASObject unchanged("unchanged");
        bridge.Call(root, "setvolume", ASArray{CASObject(int32_t(7))}, unchanged);
        ExpectValue(unchanged, "str:unchanged", "an answer without value");
        CASObject count;
        bridge.Call(root, "addTrack", ASArray{CASObject("Bells.mid"), CASObject(12.3456789)}, count);
        ExpectValue(count, "num:3", "addTrack");
        const CASObject track = root.Call("findTrack", CASObject("Bells.mid"));
        ExpectValue(track, "inst:2", "findTrack");
        ExpectValue(track.Call("describe"), "str:Bells.mid, 12.3457 s", "describe");
        ExpectValue(bridge.Create("Clip"), "inst:3", "create");
        ExpectValue(bridge.ClassRef("Clip"), "inst:4", "classRef");
        CASObject version;
        bridge.CallAS("version", version);
        ExpectValue(version, "str:1.0", "version");
        CASObject watching;
        bridge.Call(root, "watch", ASArray{CASObject(&OnTrackAdded)}, watching);
        ExpectValue(watching, "bool:1", "watch");
        try {
            root.Call("removeTrack", CASObject("Nope.mid"));
            Expect(false, "removeTrack did not throw");
        } catch (const CBridgeException& e) {
            Expect(std::string(e.what()) == "Track Nope.mid not found",
                   std::string("the movie's error: ") + e.what());
        }
        ASObjectMap options;
        options["reason"] = CASObject("manual");
        options["shuffle"] = CASObject(true);
        bridge.Call(root, "refresh", ASArray{CASObject(options)});
    }

    CSignal& m_oDone;
};

TEST(ProtocolDocument, EveryExamplePlaysAgainstTheEngine)
{
    const std::string path = testsupport::Join(testsupport::ProgramFolder(), "bridge-protocol.md");
    const std::vector<CBlock> blocks = ExampleBlocks(testsupport::ReadFile(path));
    ASSERT_FALSE(blocks.empty()) << path;

    CLogCapture log;
    CRegistryScope registry;
    CWire wire;
    CHostWindowFixture window;
    window.SetMovie([&](const std::string& xml, CASResponse* record) {
        wire.Add(CWire::CMessage{true, xml, record->m_uiResponseID});
    });
    CSignal scriptDone, nativeDone;
    g_pNativeDone = &nativeDone;
    CFlexCall::Init(window.Handle());
    CBridgeManager::RegisterDefaultCallbacks(new CScript(scriptDone));
    CFlexCallQueue::Start(2);

    size_t texts = 0;
    uint32_t lastRequest = 0;
    bool answerable = false;
    for (const CBlock& block : blocks) {
        SCOPED_TRACE("docs/bridge-protocol.md:" + std::to_string(block.m_uiLine) + " (" + block.m_sRole + ")");
        if (block.m_sRole == "call") {
            CASRequest request;
            request.m_sXML = block.m_sText;
            request.m_iFlashID = 1;
            CFlexCallQueue::AddCall(request);
        } else if (block.m_sRole == "request" || block.m_sRole == "posted") {
            CWire::CMessage message;
            ASSERT_TRUE(wire.Next(message));
            EXPECT_EQ(block.m_sText, message.m_sText);
            lastRequest = message.m_uiResponseID;
            answerable = block.m_sRole == "request";
        } else if (block.m_sRole == "answer") {
            ASSERT_TRUE(answerable) << "an answer without a request waiting for it";
            answerable = false;
            EXPECT_TRUE(CFlexCallQueue::AddResponse(lastRequest, block.m_sText));
        } else if (block.m_sRole == "text") {
            ASSERT_TRUE(window.WaitForCallbacks(++texts));
            EXPECT_EQ(block.m_sText, window.Callbacks()[texts - 1].m_sText);
        } else {
            ADD_FAILURE() << "unknown role";
        }
    }
    EXPECT_TRUE(scriptDone.Wait());
    EXPECT_TRUE(nativeDone.Wait());
    CFlexCallQueue::Stop();
    CFlexCall::Init(nullptr);
    g_pNativeDone = nullptr;

    std::lock_guard<std::mutex> guard(g_mtxFindings);
    EXPECT_TRUE(g_vFindings.empty()) << ::testing::PrintToString(g_vFindings);
    // The lines the document leads to: its error example, then the two
    // workers ending.
    EXPECT_EQ((std::vector<std::string>{"Flash Error occurred: Track Nope.mid not found",
                                        "WaitForWork() says to quit", "WaitForWork() says to quit"}),
              log.Lines());
}

} // namespace
