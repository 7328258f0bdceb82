#include "core/LauncherCore.h"

// A 250 x 180 window in the bottom-right corner. It has no
// rectangle option of its own (#r is read and ignored) and may be started
// without any command line.
const CLauncherConfig g_MsgboxConfig = {
    .m_pszProgram = "TesviaMsgbox",
    .m_pszExport = "TesviaMsgRunEx",
    .m_ePlacement = PLACE_BOTTOM_RIGHT,
    .m_iWidth = 250,
    .m_iHeight = 180,
    .m_pszLetters = "acfrv",
    .m_bAcceptEmptyLine = true,
    .m_bRectOption = false,
    .m_bKeepOnScreen = false,
    .m_uiOptionWord = 0xD0,
    .m_bPassOptionU = false,
};
