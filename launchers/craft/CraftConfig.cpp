#include "core/LauncherCore.h"

// A 682 x 504 window, centred, never left above or left of
// the screen, and the only launcher with the #u text.
const CLauncherConfig g_CraftConfig = {
    "TesviaCraft",
    "TesviaRunExtern",
    PLACE_CENTRE,
    682,
    504,
    "acfruv",
    false,
    true,
    true,
    0xA00000,
    true,
};
