#include "core/LauncherCore.h"

// A 250 x 180 window in the bottom-right corner. It has no
// rectangle option of its own (#r is read and ignored) and may be started
// without any command line.
const CLauncherConfig g_MsgboxConfig = {
    "TesviaMsgbox",
    "TesviaMsgRunEx",
    PLACE_BOTTOM_RIGHT,
    250,
    180,
    "acfrv",
    true,
    false,
    false,
    0xD0,
    false,
};
