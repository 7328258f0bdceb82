// Resource ids of TesviaBarX.dll.
#pragma once

#define IDR_TESVIABARX 102
