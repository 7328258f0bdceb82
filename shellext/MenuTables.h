// The context menu's data and its pure logic: the file classes with their
// menu items, the tool each item starts, the extension rule and the tool's
// command line. Shared by QueryContextMenu and InvokeCommand so that both
// always agree on which item is which. Plain C++ without Windows types, so
// it is tested natively too.
//
// Threads: the tables are constant; every function is reentrant.
#pragma once

#include "resource.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tesvia {
namespace shell {

const std::size_t kMaxClassItems = 6;

// One file class: the extensions it lists and its menu items in menu order.
struct CFileClass {
    const char* m_pszList;              // e.g. ".jpg;.jpeg;.png"
    unsigned m_auItems[kMaxClassItems]; // caption ids
    std::size_t m_uItemCount;
};

// The tool an item's caption starts.
struct CTool {
    unsigned m_uCaptionId;
    const char* m_pszFile;  // file name beside the module
    bool m_bInstall;        // "-install" follows the path list
};

// The fifteen classes in matching order, and the thirteen tools.
extern const CFileClass kFileClasses[15];
extern const CTool kTools[13];

// The extension is held in a 20-byte buffer: at most 19 characters.
const std::size_t kMaxExtension = 19;

// The extension of the last component of strPath (after the last '\' or '/'):
// from its last '.' to the end, dot included, ASCII letters lower-cased.
// Empty when that component has no '.', and when the extension is longer
// than kMaxExtension (such a file is in no class).
std::string ExtensionOf(const std::string& strPath);
// The same for a path as the shell gives it; an extension with any
// character beyond ASCII is empty too, as no class lists one (a full-width
// ".ｊｐｇ" is no ".jpg").
std::string ExtensionOf(const std::wstring& strPath);

// The first class whose list text contains strExtension anywhere (so a
// prefix of a listed extension matches too), or null; an empty extension is
// in no class.
const CFileClass* FindFileClass(const std::string& strExtension);

// The tool of a caption id, or null.
const CTool* FindTool(unsigned uCaptionId);

// The tool of command offset uOffset in the class of strExtension (the
// first selected file's), or null when the offset names no item.
const CTool* ToolForOffset(const std::string& strExtension, unsigned uOffset);

// The tool's command line is "#v RunParam=<path>|<path>|...": the tool
// reads it as ANSI bytes, where a '#' starts another option, a '|' ends a
// path and a quote ends an argument. True when the ANSI bytes of a path
// hold none of these (nor a control character) and so reach the tool as
// the one path they are; an empty path names no file and is false too.
bool IsPassableToolPath(const std::string& strAnsiPath);

// True when Win32 reads the path as the file it spells, so that a tool
// opening it opens that very file: no step after the root ends in a dot or
// a blank (Win32 drops them and names another file of the folder: "a.jpg."
// opens "a.jpg"), and no step is a name the system keeps for a device (CON,
// PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, COM and LPT with a superscript
// one to three, CONIN$, CONOUT$) in any case, with or without an extension
// and blanks before it ("LPT1.txt.jpg" is the printer). Paths in the "\\?\"
// and "\\.\" forms are false too: a tool's open would not read them as the
// shell did.
bool NamesItselfToWin32(const std::wstring& strPath);

// The longest command line CreateProcessW accepts, in characters, its
// terminating zero not counted.
const std::size_t kMaxCommandLine = 32766;

// "\"<folder>\<tool file>\" #v RunParam=<path>|<path>|...[-install]": every
// path unchanged and followed by '|'. The paths are the ones to pass, each
// already found passable. The line never exceeds uLimit characters: the
// fixed parts (the tool's path, the option, "-install") always count, the
// paths that fit whole are taken in order, and the first path that does not
// fit is left out with every path after it, never cut. Empty when no path
// fits (nothing is to be started). *pPassed, when given,
// gets the number of paths taken.
std::wstring BuildCommandLine(const std::wstring& strModuleFolder, const CTool& tool,
                              const std::vector<std::wstring>& vPaths, std::size_t* pPassed = nullptr,
                              std::size_t uLimit = kMaxCommandLine);

} // namespace shell
} // namespace tesvia
