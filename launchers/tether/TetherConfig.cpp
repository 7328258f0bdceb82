#include "core/LauncherCore.h"

// A 400 x 300 window, centred.
const CLauncherConfig g_TetherConfig = {
    .m_pszProgram = "TesviaTether",
    .m_pszExport = "TesviaRunEx",
    .m_ePlacement = PLACE_CENTRE,
    .m_iWidth = 400,
    .m_iHeight = 300,
    .m_pszLetters = "acfrv",
    .m_bAcceptEmptyLine = false,
    .m_bRectOption = true,
    .m_bKeepOnScreen = false,
    .m_uiOptionWord = 0xD0,
    .m_bPassOptionU = false,
};
