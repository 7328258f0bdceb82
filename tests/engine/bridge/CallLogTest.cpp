// The information log "CallAsFunction.log" of requests into the movie. It
// lives in the program folder's log folder, which other test programs use
// too: ctest runs these under the program-folder-logs lock.
#include <filesystem>

#include "InfoFolder.h"
#include "EndToEndSupport.h"

using namespace bridgetest;
namespace fs = std::filesystem;

namespace {

std::string LogFolder() { return testsupport::Join(testsupport::ProgramFolder(), "log"); }

// The messages of the records, in order, without their "[time] exe:" heads.
std::vector<std::string> Messages(const std::string& bytes)
{
    const std::string head = "] " + testsupport::ProgramFileName() + ":";
    std::vector<std::string> messages;
    size_t at = 0;
    while ((at = bytes.find(head, at)) != std::string::npos) {
        at += head.size();
        size_t next = bytes.find("\r\n[", at);
        next = next == std::string::npos ? bytes.size() : next + 2;
        messages.push_back(bytes.substr(at, next - at));
        at = next;
    }
    return messages;
}

} // namespace

TEST(CallLog, RequestsIntoTheMovieAreLoggedWhileTheFolderExists)
{
    fs::remove_all(LogFolder());
    CLogCapture engineLog;
    CTestMovie movie(1, "b1");
    const uint32_t root = BuildStage(movie);
    const std::string info = testsupport::Join(testsupport::Join(LogFolder(), "information"),
                                               "CallAsFunction.log");
    {
        CStage stage({&movie}, 2);
        CFlexBridge* bridge = stage.Bring(movie);
        ASSERT_NE(nullptr, bridge);
        CASObject rootObject;
        bridge->Root(rootObject);

        rootObject.Call("greet"); // logged nowhere: switched off
        EXPECT_FALSE(fs::exists(info));
        ASSERT_TRUE(testsupport::MakeInfoFolder());

        rootObject.Call("greet");              // no argument list: nothing
        rootObject.Call("add", Num(1), Num(2)); // sent with arguments
        rootObject.Call("count", Num(1), Num(2), Num(3), Num(4), true);
        bridge->CallASFunction("version", nullptr);
    }
    const std::string r = std::to_string(root);
    EXPECT_EQ((std::vector<std::string>{
                  "Send Message\r\n",
                  "Post Message\r\n",
                  "Message is <invoke name=\"invokeASMethod\" returntype=\"xml\"><arguments><number>" + r +
                      "</number><string>count</string><array><property id=\"0\"><number>1</number></property>"
                      "<property id=\"1\"><number>2</number></property><property id=\"2\"><number>3</number>"
                      "</property><property id=\"3\"><number>4</number></property></array></arguments>"
                      "</invoke>\r\n\r\n",
                  "Message is <invoke name=\"version\" returntype=\"xml\"><arguments /></invoke>\r\n\r\n",
              }),
              Messages(testsupport::ReadFile(info)));
    fs::remove_all(LogFolder());
}
