// The calls the launchers make into the two outside libraries they load at
// run time, TesviaPublicFunc.dll and TesviaUIFactory.dll. An outside library
// builds against this header with TESVIA_OUTSIDE_BUILD defined, which
// exports the functions; the launchers use only the pointer types.
//
// The contract:
// - every export is extern "C", uses the default calling convention
//   (__cdecl), is found by its plain name with GetProcAddress, and returns
//   an int that the launcher ignores;
// - texts are std::string in the ANSI code page, passed by value: the
//   callee receives its own copies. Both sides must therefore share one C++
//   runtime (the shared libstdc++-6.dll of the suite's toolchain);
// - the window name that GetModuleWndNameCallByCPP gives is the title of the
//   window that the window host opens for the program: a second launch finds
//   the running window by it;
// - each TesviaUIFactory export opens the window, runs it until it is closed
//   and only then returns. The launcher calls it once, on its only thread.
#pragma once

#include <windows.h>

#include <string>

#if defined(TESVIA_OUTSIDE_BUILD)
#define TESVIA_OUTSIDE_API __declspec(dllexport)
#else
#define TESVIA_OUTSIDE_API
#endif

extern "C" {

// TesviaPublicFunc.dll. fileName: the program's file name with extension and
// without folder (e.g. "TesviaTether.exe"). windowName: an empty text that
// receives the name of the program's window.
TESVIA_OUTSIDE_API int __cdecl GetModuleWndNameCallByCPP(std::string fileName,
                                                         std::string& windowName);
typedef int(__cdecl* PFN_GetModuleWndNameCallByCPP)(std::string fileName,
                                                    std::string& windowName);

// TesviaUIFactory.dll, called by TesviaMsgbox and TesviaTether.
// parent: none. rect: the window rectangle in screen pixels. option: an
// option word whose meaning belongs to the window host. icon: the program's
// icon. optionV, optionA: the #v and #a texts. canvas: path of the canvas
// bitmap.
TESVIA_OUTSIDE_API int __cdecl TesviaMsgRunEx(HWND parent, std::string windowName, RECT rect,
                                              std::string movie, unsigned int option,
                                              HICON icon, std::string optionV,
                                              std::string optionA, std::string canvas);
TESVIA_OUTSIDE_API int __cdecl TesviaRunEx(HWND parent, std::string windowName, RECT rect,
                                           std::string movie, unsigned int option, HICON icon,
                                           std::string optionV, std::string optionA,
                                           std::string canvas);
typedef int(__cdecl* PFN_TesviaRunEx)(HWND parent, std::string windowName, RECT rect,
                                      std::string movie, unsigned int option, HICON icon,
                                      std::string optionV, std::string optionA,
                                      std::string canvas);

// TesviaUIFactory.dll, called by TesviaCraft: as above with the #u text
// before the movie.
TESVIA_OUTSIDE_API int __cdecl TesviaRunExtern(HWND parent, std::string windowName, RECT rect,
                                               std::string optionU, std::string movie,
                                               unsigned int option, HICON icon,
                                               std::string optionV, std::string optionA,
                                               std::string canvas);
typedef int(__cdecl* PFN_TesviaRunExtern)(HWND parent, std::string windowName, RECT rect,
                                          std::string optionU, std::string movie,
                                          unsigned int option, HICON icon, std::string optionV,
                                          std::string optionA, std::string canvas);

} // extern "C"
