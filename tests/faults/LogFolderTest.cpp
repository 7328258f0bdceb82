// A log folder that cannot be written: a file named "log" stands where the
// engine keeps its exception and information logs, and the engine log
// stream's path lies inside that file. This program runs from a folder of
// its own (see CMakeLists.txt), so the file disturbs no other test program.
// Logging must fail quietly: every call still runs, the file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "StressStage.h"

namespace {

using namespace stress;
using testsupport::Join;

TEST(LogFolderTest, FileInPlaceOfTheLogFolderBreaksNothing)
{
    const std::string log = Join(testsupport::ProgramFolder(), "log");
    std::error_code ignored;
    std::filesystem::remove_all(log, ignored);
    const std::string content = "not a folder\n";
    ASSERT_TRUE(testsupport::WriteFile(log, content));

    CLogger::Init(Join(log, "engine.txt").c_str());
    {
        CStage stage(1);
        CFlexCallQueue::Start(4);
        ASSERT_TRUE(stage.BringUpAll());
        // Each of these writes, or tries to write, one of the logs: the
        // exception log (missing module, missing export), the engine log
        // stream (a module that throws, an answer nobody waits for).
        for (const char* target : {"NoSuchModule.Function", "BareModule.Absent", "ThrowModule.ThrowStd"}) {
            CASRequest request = Request("ExecuteLocalFunction", ASArray{CASObject(target)}, 1);
            CFlexCallQueue::AddCall(request);
        }
        EXPECT_FALSE(CFlexCallQueue::AddResponse(4000000000u, "late"));
        CUtilityFunc::ExceptionLog("%s", "direct record");
        CUtilityFunc::InfoLog("information.log", "%s", "direct record");

        CASRequest reply = Request("ExecuteLocalFunction", ASArray{CASObject("EchoModule.Reply"), CASObject("still here")}, 1);
        CFlexCallQueue::AddCall(reply);
        ASSERT_TRUE(stage.m_oWindow.WaitForCallbacks(1));
        EXPECT_EQ(stage.m_oWindow.Callbacks()[0].m_sText, "still here");
        CASObject sum;
        stage.Bridge(1)->Call(stage.Root(1), "add", ASArray{CASObject(1.0), CASObject(1.0)}, sum);
        EXPECT_EQ(NumberOf(sum), 2);
    }
    CLogger::Uninit();

    EXPECT_TRUE(std::filesystem::is_regular_file(log));
    EXPECT_EQ(testsupport::ReadFile(log), content);
    std::filesystem::remove(log, ignored);
}

} // namespace
