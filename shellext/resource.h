// Resource ids of TesviaSystem.dll, shared by the .rc and the code.
#pragma once

#define IDS_PROJNAME             100
#define IDS_MAKE_ANIMATION       101
#define IDS_MAKE_WALLPAPER       102
#define IDS_MAKE_THEME           103
#define IDS_COPY_TO_DEVICE       104
#define IDS_TRANSCODE_VIDEO      105
#define IDS_TRANSCODE_FOR_DEVICE 106
#define IDS_EXTRACT_MP3          107
#define IDS_MAKE_RINGTONE        108
#define IDS_CONVERT_TO_MP3       109
#define IDS_MAKE_EBOOK           110
#define IDS_INSTALL_ON_DEVICE    111
#define IDS_INSTALL_ON_IPHONE    112
#define IDS_CUT_VIDEO            113

#define IDR_TESVIASHLEXT         102
#define IDB_MENUMARK             201
