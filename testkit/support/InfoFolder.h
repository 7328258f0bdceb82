// Switching the engine's information log on from a test: the folder
// <program folder>/log/information is the switch. Needs the engine.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "TestSupport.h"
#include "log/TesviaLog.h"

namespace testsupport {

// Makes the information folder and waits until the engine has noticed it:
// a folder made while the log is off is learnt a moment later, from the
// engine's own thread, so a record begun at once may go unwritten. Probe
// records show the notice; their file is removed again. False when no probe
// arrived within a generous deadline.
inline bool MakeInfoFolder()
{
    const std::string folder = Join(Join(ProgramFolder(), "log"), "information");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string probe = Join(folder, "notice.probe");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        CUtilityFunc::InfoLog("notice.probe", "%s", "probe");
        if (std::filesystem::exists(probe, ignored)) {
            std::filesystem::remove(probe, ignored);
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

} // namespace testsupport
