// Arbitrary bytes as a launcher's command line, read by each of the three
// launcher configurations against a screen size taken from the first eight
// bytes (so the rectangle arithmetic meets extreme sizes too). Besides the
// sanitizers' own findings (signed overflow in the rectangle arithmetic),
// aborts when an accepted line leaves:
// - a '#' in any value read (values run to the next '#');
// - blanks (0x20) in #u, or at either end of #a, #v or #f;
// - an empty #a or #v that was given;
// - a rectangle above or left of the screen for a launcher that keeps its
//   window on the screen.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/LauncherCore.h"

namespace {

int32_t ReadInt32(const uint8_t* bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | bytes[i];
    int32_t signedValue;
    std::memcpy(&signedValue, &value, sizeof signedValue);
    return signedValue;
}

bool Trimmed(const std::string& text)
{
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

void CheckConfig(const CLauncherConfig& config, const CScreenSize& screen, const std::string& line)
{
    CLauncherCore core(config, screen);
    const bool accepted = core.ReadCommandOptions(line);
    if (!accepted)
        return;
    for (const std::string* value : {&core.m_strMovie, &core.m_strOptionA, &core.m_strOptionV, &core.m_strOptionU}) {
        if (value->find('#') != std::string::npos)
            std::abort();
    }
    if (core.m_strOptionU.find(' ') != std::string::npos)
        std::abort();
    if (!Trimmed(core.m_strOptionA) || !Trimmed(core.m_strOptionV) || !Trimmed(core.m_strMovie))
        std::abort();
    if (line.find("#a") != std::string::npos && std::strchr(config.m_pszLetters, 'a') && core.m_strOptionA.empty())
        std::abort();
    if (line.find("#v") != std::string::npos && std::strchr(config.m_pszLetters, 'v') && core.m_strOptionV.empty())
        std::abort();
    const bool placed = line.find("#c") != std::string::npos || line.find("#r") != std::string::npos;
    if (config.m_bKeepOnScreen && placed && (core.m_rcWindow.m_iLeft < 0 || core.m_rcWindow.m_iTop < 0))
        std::abort();
    core.ApplyDefaultMovie("C:\\Suite\\" + line);
    core.InitCanvasPath(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const CScreenSize screen{ReadInt32(data), ReadInt32(data + 4)};
    const std::string line(reinterpret_cast<const char*>(data + 8), size - 8);
    for (const CLauncherConfig* config : {&g_MsgboxConfig, &g_TetherConfig, &g_CraftConfig})
        CheckConfig(*config, screen, line);
    // The process command line the entry point cuts the program name from.
    const std::string rest = launcher::CommandTextAfterProgramName(line);
    if (rest.size() > line.size())
        std::abort();
    launcher::ReadInteger(line);
    return 0;
}
