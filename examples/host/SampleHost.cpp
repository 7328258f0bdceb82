// TesviaSampleHost: the worked example of a host program. It follows the
// engine's calling order (docs/host-contract.md), owns the host window on
// a thread of its own, registers a default callback and plays a scripted
// movie through the test kit's movie stand-in. It prints every step and
// every crossing of the bridge, and exits with 0 only when every step gave
// the expected result.
//
// Files it leaves beside itself: log\engine.log (the engine log stream),
// log\trace.txt (the trace of every crossing of the bridge),
// log\information\*.log|txt (information logs: on because this host makes
// the folder) and log\Exception.log.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "SampleCallback.h"
#include "SampleControl.h"
#include "Transcript.h"
#include "TesviaEngine.h"

namespace {

// The full path of a loaded module (null: this executable). A fixed
// MAX_PATH buffer would cut a long path, and older systems leave a cut path
// without its terminator: grow until the whole path fits.
std::string ModulePath(HMODULE module)
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::string();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The folder of this executable, without the final '\'.
std::string ProgramFolder()
{
    const std::string path = ModulePath(nullptr);
    return path.substr(0, path.rfind('\\'));
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A log file and what it held before this run, so the run's own records
// can be shown and checked.
struct CLogFile {
    std::string m_sName;
    std::string m_sPath;
    size_t m_uiBefore;
    std::string m_sExpect; // text the run must have added; empty: no check

    std::string Added() const
    {
        const std::string now = ReadAll(m_sPath);
        return now.size() >= m_uiBefore ? now.substr(m_uiBefore) : now;
    }
};

void ShowAndCheck(const CLogFile& log)
{
    const std::string added = log.Added();
    std::istringstream lines(added);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;
        CTranscript::Line("  |", line);
        ++count;
    }
    if (!log.m_sExpect.empty())
        CTranscript::Expect(log.m_sName + " has this run's record of " + log.m_sExpect,
                            added.find(log.m_sExpect) != std::string::npos,
                            std::to_string(count) + " new line(s)");
}

} // namespace

int main()
{
    const std::string folder = ProgramFolder();

    // 1. The engine is linked normally, so the system loaded it (and its
    // start-up initialised COM for this thread) before main.
    CTranscript::Line("host",
                      "engine loaded: " + ModulePath(GetModuleHandleA("TesviaEngine.dll")));

    // Information logging is on while log\information exists beside the
    // executable; the engine makes log\ itself only for the exception log.
    CreateDirectoryA((folder + "\\log").c_str(), nullptr);
    CreateDirectoryA((folder + "\\log\\information").c_str(), nullptr);
    std::vector<CLogFile> logs = {
        {"log\\engine.log", folder + "\\log\\engine.log", 0, ""},
        {"log\\information\\TesviaEngine.txt", folder + "\\log\\information\\TesviaEngine.txt",
         0, "callback-->"},
        {"log\\information\\CallAsFunction.log",
         folder + "\\log\\information\\CallAsFunction.log", 0, "showStatus"},
        {"log\\information\\information.log", folder + "\\log\\information\\information.log", 0,
         "SampleModule.dll"},
        {"log\\Exception.log", folder + "\\log\\Exception.log", 0, "WallpaperModule.dll"},
        {"log\\trace.txt", folder + "\\log\\trace.txt", 0, "request-sent"},
    };
    // The engine log and the trace are rewritten on every run; the other
    // logs grow.
    for (size_t i = 1; i + 1 < logs.size(); ++i)
        logs[i].m_uiBefore = ReadAll(logs[i].m_sPath).size();

    // 2. The engine log stream (rewritten on every run).
    CLogger::Init(logs[0].m_sPath.c_str());
    CTranscript::Line("host", "CLogger::Init " + logs[0].m_sPath);
    // The trace for host authors: one line per crossing of the bridge,
    // documents cut after 160 bytes. Off unless a host asks for it.
    const bool tracing = CLogger::SetTrace(logs.back().m_sPath.c_str(), 160);
    CTranscript::Expect("CLogger::SetTrace " + logs.back().m_sPath, tracing);

    // The control is made before the window so that it outlives it: the
    // window routes messages to it until the window's thread has ended.
    CSampleControl control;
    CTranscript::Line("host", "Flash control registered with CFlashIDManager: Flash id " +
                                  std::to_string(control.FlashID()));
    CHostWindow window;
    if (!window.Open()) {
        CTranscript::Expect("host window", false, "could not be made");
        return 1;
    }

    // 3. The window, before any call is queued.
    CFlexCall::Init(window.Handle());
    std::ostringstream hwnd;
    hwnd << window.Handle();
    CTranscript::Line("host", "CFlexCall::Init with the host window " + hwnd.str() +
                                  " (message-only, its own thread)");

    // 4. The default callback, before the movie starts; the engine owns it.
    CBridgeManager::RegisterDefaultCallbacks(new CSampleWork);
    CTranscript::Line("host", "CBridgeManager::RegisterDefaultCallbacks (for every bridge)");

    // 5. Two workers: the callback holds one while it waits for the native
    // function and the module, which need another.
    CFlexCallQueue::Start(2);
    CTranscript::Line("host", "CFlexCallQueue::Start(2)");

    // 6. and 7. run from here on: the movie's calls reach AddCall, the
    // window hands the movie's answers to AddResponse.
    control.StartMovie();
    std::string outcome;
    const bool finished = g_oCallbackDone.Wait(CSampleWork::kDeadline * 4, outcome);
    CTranscript::Expect("the default callback finished", finished && outcome == "done",
                        finished ? outcome : "not in time");

    // A call into the movie from the window thread (a button handler):
    // the window answers it while handling the request the call sends.
    std::string title;
    const bool pressed = window.PressButton(control.FlashID()) &&
                         window.m_oButtonDone.Wait(CSampleWork::kDeadline, title);
    CTranscript::Expect("a call made on the window thread is answered",
                        pressed && title == "\"Ringtone library\"",
                        pressed ? title : "no answer in time");

    // 8. From the main thread, which the workers never wait for.
    CFlexCallQueue::Stop();
    CTranscript::Line("host", "CFlexCallQueue::Stop");
    CLogger::SetTrace(nullptr, 0);
    CTranscript::Line("host", "CLogger::SetTrace(nullptr, 0): the trace is closed");
    CLogger::Uninit();
    CTranscript::Line("host", "CLogger::Uninit");
    CBridgeManager::Cleanup();
    CTranscript::Line("host", "CBridgeManager::Cleanup (bridges and default callbacks deleted)");
    window.Close();
    CFlashIDManager::RemoveFlashPtr(&control);

    CTranscript::Line("host", "logs beside the host, this run's lines:");
    for (const CLogFile& log : logs) {
        CTranscript::Line("host", log.m_sName);
        ShowAndCheck(log);
    }

    const int failed = CTranscript::Failed();
    CTranscript::Line("host", std::to_string(CTranscript::Passed()) + " result(s) as expected, " +
                                  std::to_string(failed) + " failed");
    // The engine is unloaded by the system as the process ends.
    return failed == 0 && finished ? 0 : 1;
}
