#include "core/LauncherCore.h"

// A 400 x 300 window, centred.
const CLauncherConfig g_TetherConfig = {
    "TesviaTether",
    "TesviaRunEx",
    PLACE_CENTRE,
    400,
    300,
    "acfrv",
    false,
    true,
    false,
    0xD0,
    false,
};
