// The TesviaMsgbox program: the launcher design with its configuration.
#include "app/LauncherApp.h"

namespace {
CLauncherApp theApp(g_MsgboxConfig);
}
