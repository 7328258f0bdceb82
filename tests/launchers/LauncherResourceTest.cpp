// The resources built into each launcher program: icon 128, the manifest
// that asks for administrator rights (none for TesviaCraft), version texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"

namespace {

// Loads each launcher as a data file, checks its icon and manifest resources, and then reads its
// version strings by path through the version API. Both text helpers return an empty string when a
// lookup fails, so a missing resource shows up as a failed comparison, or as the expected result
// for a program that must carry no manifest.
std::string ResourceText(HMODULE module, LPCSTR name, LPCSTR type)
{
    HRSRC resource = FindResourceA(module, name, type);
    if (resource == nullptr)
        return std::string();
    HGLOBAL loaded = LoadResource(module, resource);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    // Resource data has no terminator of its own, so its length comes from SizeofResource.
    return bytes ? std::string(bytes, SizeofResource(module, resource)) : std::string();
}

std::string VersionText(const std::string& path, const std::string& key)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return std::string();
    std::string block(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, &block[0]))
        return std::string();
    char* value = nullptr;
    UINT length = 0;
    // The string table is addressed by language and code page; a version block filed under another
    // pair yields an empty text.
    const std::string query = "\\StringFileInfo\\040904b0\\" + key;
    if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr)
        return std::string();
    // The value points into block, so it is copied before block is destroyed.
    return std::string(value);
}

TEST(LauncherResources, IconManifestAndVersion)
{
    const struct {
        const char* program;
        bool asksForAdministrator;
    } cases[] = {
        {"TesviaMsgbox", true},
        {"TesviaTether", true},
        {"TesviaCraft", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string path =
            testsupport::Join(testsupport::ProgramFolder(), c.program) + ".exe";
        // Mapped as data, the launcher's code does not run, while its resources can still be
        // found.
        HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, module) << GetLastError();
        EXPECT_NE(nullptr, FindResourceA(module, MAKEINTRESOURCEA(128), RT_GROUP_ICON));

        const std::string manifest = ResourceText(module, MAKEINTRESOURCEA(1), RT_MANIFEST);
        if (c.asksForAdministrator) {
            EXPECT_NE(std::string::npos, manifest.find("level=\"requireAdministrator\""));
            EXPECT_NE(std::string::npos, manifest.find("uiAccess=\"false\""));
        } else {
            EXPECT_EQ("", manifest);
        }
        FreeLibrary(module);

        EXPECT_EQ(std::string(c.program) + ".exe", VersionText(path, "OriginalFilename"));
        EXPECT_EQ("1.0.0.1", VersionText(path, "FileVersion"));
    }
}

} // namespace
