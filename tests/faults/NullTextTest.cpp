// Texts that are null where the engine expects a string: a standard
// exception whose what() gives null, thrown by each kind of code a worker
// runs, and a null path for the engine log stream. Each is handled like its
// ordinary counterpart: an exception with an empty text, an unwritable file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "StressStage.h"
#include "TransportTestSupport.h"

namespace {

using namespace stress;

struct CNullTextFault : std::exception {
    const char* what() const noexcept override { return nullptr; }
};

void ThrowNullText(CASObject&, CFlexBridge*) { throw CNullTextFault(); }

class CThrowNullTextStartUp : public CASWork {
public:
    CASWork* Clone() override { return new CThrowNullTextStartUp(*this); }
    void Execute() override { throw CNullTextFault(); }
};

struct CNullTextCase {
    const char* m_pszName;
    // Before the movie's bridge comes up, and after.
    std::function<void()> m_fnBeforeBringUp;
    std::function<void(CStage&)> m_fnProvoke;
    const char* m_pszLine;
};

TEST(NullTextFault, ExceptionWithoutTextIsLoggedEmptyAndTheWorkerStays)
{
    const std::vector<CNullTextCase> cases = {
        {"native function", [] {},
         [](CStage& stage) {
             const CCPPInstance thrower = stage.Bridge(1)->RegisterLocalFunction(ThrowNullText);
             stage.Movie(1).InvokeNative(thrower.m_sID, ASArray{CASObject(1.0)});
         },
         "Exception in FABridge__invokeJSFunction: "},
        {"module function", [] {},
         [](CStage&) {
             CASRequest request = Request("ExecuteLocalFunction", ASArray{CASObject("ThrowModule.ThrowNullText")}, 1);
             CFlexCallQueue::AddCall(request);
         },
         "Exception in ExecuteLocalFunction: "},
        {"start-up callback",
         [] { CBridgeManager::RegisterDefaultCallbacks(new CThrowNullTextStartUp); },
         [](CStage&) {},
         "Exception in FABridge__bridgeInitialized: "},
    };
    for (const CNullTextCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        transporttest::CLogCapture log;
        {
            CStage stage(1);
            c.m_fnBeforeBringUp();
            // One worker: it must survive for the reply behind the fault.
            CFlexCallQueue::Start(1);
            ASSERT_TRUE(stage.BringUpAll());
            c.m_fnProvoke(stage);
            CASRequest reply = Request("ExecuteLocalFunction", ASArray{CASObject("EchoModule.Reply"), CASObject("after")}, 1);
            CFlexCallQueue::AddCall(reply);
            ASSERT_TRUE(stage.m_oWindow.WaitForCallbacks(1));
            EXPECT_EQ(stage.m_oWindow.Callbacks()[0].m_sText, "after");
        }
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.m_pszLine)), 1);
    }
}

TEST(NullTextFault, NullLogPathFailsLikeAnUnwritableOne)
{
    const std::string folder = testsupport::ProgramFolder();
    const std::string unwritable = testsupport::Join(testsupport::Join(folder, "no-such-folder"), "x.log");
    const std::string good = testsupport::Join(folder, "nulltext-stream.log");
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"null path", nullptr},
        {"path in a missing folder", unwritable.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        CLogger::Init(c.second);
        EXPECT_FALSE(CLogger::m_fout.is_open());
        EXPECT_TRUE(CLogger::m_fout.fail());
        CLogger::WriteLine("nowhere");
        CLogger::Uninit();
        CLogger::m_fout.clear();

        // The stream opens again on a good path.
        CLogger::Init(good.c_str());
        CLogger::WriteLine("after");
        CLogger::Uninit();
        CLogger::m_fout.clear();
        EXPECT_EQ(testsupport::ReadFile(good), std::string("after") + testsupport::kStreamLineEnd);
        std::remove(good.c_str());
    }
}

} // namespace

namespace {

std::string StringOf(const CASObject& value)
{
    std::string text;
    return value.GetType() == AS_STRING && CUtilityFunc::GetASValue(value, text) ? "str:" + text
                                                                               : "not a string";
}

// Every public entry of the engine that takes a C string reads null as the
// empty text: values, exceptions, the logs. None may crash.
TEST(NullTextFault, NullCStringsAreReadAsEmptyText)
{
    const char* const none = nullptr;
    struct Case {
        const char* what;
        std::function<std::string()> run; // what the entry made of it
        std::string expected;
    };
    const Case cases[] = {
        {"CASObject(const char*)", [&] { return StringOf(CASObject(none)); }, "str:"},
        {"CASObject = const char*",
         [&] {
             CASObject value(1.0);
             value = none;
             return StringOf(value);
         },
         "str:"},
        {"SetString(const char*)",
         [&] {
             CASObject value("text");
             value.SetString(none);
             return StringOf(value);
         },
         "str:"},
        {"CBridgeException(const char*)", [&] { return std::string(CBridgeException(none).what()); }, ""},
        {"Call with a null member name",
         [&] {
             try {
                 CASObject("not an object").Call(none);
             } catch (const CBridgeException& e) {
                 return std::string(e.what());
             }
             return std::string("no exception");
         },
         "ASObject not an AS instance to call method"},
        {"InfoLog with null file name and format",
         [&] {
             CUtilityFunc::InfoLog(none, none);
             return std::string();
         },
         ""},
        {"ExceptionLog with a null format",
         [&] {
             CUtilityFunc::ExceptionLog(none);
             return std::string();
         },
         ""},
        {"Dump with a null prefix",
         [&] {
             CASObject(1.0).Dump(none);
             return std::string();
         },
         ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.run()) << c.what;
}

} // namespace
