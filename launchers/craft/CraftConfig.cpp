#include "core/LauncherCore.h"

// A 682 x 504 window, centred, never left above or left of
// the screen, and the only launcher with the #u text.
const CLauncherConfig g_CraftConfig = {
    .m_pszProgram = "TesviaCraft",
    .m_pszExport = "TesviaRunExtern",
    .m_ePlacement = PLACE_CENTRE,
    .m_iWidth = 682,
    .m_iHeight = 504,
    .m_pszLetters = "acfruv",
    .m_bAcceptEmptyLine = false,
    .m_bRectOption = true,
    .m_bKeepOnScreen = true,
    .m_uiOptionWord = 0xA00000,
    .m_bPassOptionU = true,
};
