// What the package tests of both packages share: running msiexec and other
// programs to their end, registry snapshots and what to make of their
// differences. Header only; each test program is one thread.
#pragma once

#include "RegistrySnapshot.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace packagetest {

using regsnap::CChange;
using regsnap::CSnapshot;

const DWORD kDeadlineMs = 120000;

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }
inline std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline std::string TempFolder()
{
    char temp[MAX_PATH] = {0};
    GetTempPathA(sizeof temp, temp);
    return temp;
}

// Runs commandLine to its end (generous deadline) with output, the child's
// standard output and error, collected. Returns the exit code, or -1 when it
// could not start or did not end.
inline long RunToEnd(const std::string& commandLine, std::string* output = nullptr)
{
    DWORD code = 0;
    std::string text;
    if (!testsupport::RunToEnd(commandLine, TempFolder() + "package-test-output.txt", kDeadlineMs, code, text))
        return -1;
    if (output)
        *output = text;
    return static_cast<long>(code);
}

inline long Msiexec(const std::string& arguments) { return RunToEnd("msiexec.exe " + arguments); }

inline CSnapshot Snapshot(regsnap::View view = regsnap::OWN_VIEW)
{
    CSnapshot s;
    LONG error = 0;
    EXPECT_TRUE(regsnap::TakeMachineAndUser(s, &error, view)) << Narrow(s.FailedPath()) << ": error " << error;
    return s;
}

inline std::string Lines(const std::vector<CChange>& changes)
{
    std::string text;
    for (const CChange& c : changes)
        text += Narrow(regsnap::Describe(c)) + "\n";
    return text;
}

inline bool IsBelowAny(const std::wstring& key, const std::vector<std::wstring>& roots)
{
    for (const std::wstring& root : roots)
        if (regsnap::IsBelow(key, root))
            return true;
    return false;
}

// The string value name of key, or "<none>".
inline std::string StringValue(const CSnapshot& s, const std::wstring& key, const wchar_t* name)
{
    const regsnap::CKey* k = s.Find(key);
    if (!k)
        return "<none>";
    auto it = k->m_mValues.find(regsnap::Fold(name));
    return it == k->m_mValues.end() ? "<none>" : Narrow(it->second.Text());
}

// The versions of the installed products named product, found below the
// uninstall keys given.
inline std::vector<std::string> InstalledProducts(const CSnapshot& s, const std::vector<std::wstring>& uninstallKeys,
                                                  const std::wstring& product)
{
    std::vector<std::string> versions;
    for (const auto& k : s.Keys()) {
        if (!IsBelowAny(k.second.m_strPath, uninstallKeys))
            continue;
        auto name = k.second.m_mValues.find(regsnap::Fold(L"DisplayName"));
        if (name == k.second.m_mValues.end() || name->second.Text() != product)
            continue;
        auto version = k.second.m_mValues.find(regsnap::Fold(L"DisplayVersion"));
        versions.push_back(version == k.second.m_mValues.end() ? "?" : Narrow(version->second.Text()));
    }
    return versions;
}

// The allow-list both package tests install.
const char kTrusted[] = "https://www.tesvia.example;https://*.media.tesvia.example";

// Pages against kTrusted, sited by the page-site client (a program path):
// its exit code (0 the call went through, 1 E_ACCESSDENIED) and the call
// it leaves, or not, in the suite library fixture's record.
inline void ExpectPageSitesMeetTrustedSites(const std::string& client, const std::string& record)
{
    struct PageCase
    {
        const char* page;
        long exitCode;
    };
    const PageCase kPages[] = {
        {"https://www.tesvia.example/store/index.html", 0},
        {"https://rings.media.tesvia.example/new", 0},
        {"https://media.tesvia.example/", 1},
        {"http://www.tesvia.example/", 1},
        {"https://pages.elsewhere.example/", 1},
    };
    for (const PageCase& c : kPages) {
        DeleteFileA(record.c_str());
        std::string output;
        EXPECT_EQ(c.exitCode, RunToEnd("\"" + client + "\" " + c.page + " fetch-ring.mp3", &output))
            << client << " " << c.page << ": " << output;
        const std::string calls = testsupport::ReadFile(record);
        if (c.exitCode == 0) {
            EXPECT_EQ(0u, calls.find("TesviaFetch.exe\t")) << client << " " << c.page << ": " << calls;
        } else {
            EXPECT_EQ("", calls) << client << " " << c.page;
        }
    }
    DeleteFileA(record.c_str());
}

// Deletes every file in folder whose name is not one of keep (the fixtures a
// test copied in and whatever records they left there).
inline void RemoveFilesExcept(const std::string& folder, const std::vector<std::string>& keep)
{
    WIN32_FIND_DATAA found = {};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> extra;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        bool kept = false;
        for (const std::string& file : keep)
            kept = kept || lstrcmpiA(file.c_str(), found.cFileName) == 0;
        if (!kept)
            extra.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& name : extra)
        EXPECT_TRUE(DeleteFileA((folder + "\\" + name).c_str())) << name << ": error " << GetLastError();
}

// Removal must leave the registry as it was before the install (clean),
// apart from what the test planted (and the keys above it) and from two
// things of the installer's own: the empty keys of its bookkeeping, which
// stay once made, and keys that held nothing before the install: Wine's
// installer deletes every key above a removed value that has become empty,
// also one that was there, empty, before (such as
// "*\shellex\ContextMenuHandlers" of a new prefix).
inline std::vector<CChange> UnexpectedLeftovers(const CSnapshot& clean, const CSnapshot& now,
                                                const std::vector<std::wstring>& planted,
                                                const std::vector<std::wstring>& bookkeeping)
{
    std::vector<CChange> unexpected;
    for (const CChange& c : regsnap::Diff(clean, now)) {
        bool isPlanted = false;
        for (const std::wstring& p : planted)
            isPlanted = isPlanted || regsnap::IsBelow(p, c.m_strKey);
        const bool added = c.m_eKind == CChange::ADDED_KEY || c.m_eKind == CChange::ADDED_VALUE;
        const regsnap::CKey* before = clean.Find(c.m_strKey);
        const bool emptyBefore = c.m_eKind == CChange::REMOVED_KEY && before && before->m_mValues.empty();
        const bool isBookkeeping = c.m_eKind == CChange::ADDED_KEY && IsBelowAny(c.m_strKey, bookkeeping);
        if (!(isPlanted && added) && !emptyBefore && !isBookkeeping)
            unexpected.push_back(c);
    }
    return unexpected;
}

// The changes of package that regsvr32 did not make, and those of regsvr32
// that package did not, key by key and value by value. A value naming the
// install folder may end in a separator in the package's form: MSI folder
// properties always do.
inline void ExpectSameRegistration(const std::vector<CChange>& package, const std::vector<CChange>& regsvr32,
                                   const std::string& installFolder)
{
    const std::wstring folder = Wide(installFolder);
    auto same = [&](const CChange& a, const CChange& b) {
        if (a.m_eKind != b.m_eKind || regsnap::Fold(a.m_strKey) != regsnap::Fold(b.m_strKey))
            return false;
        if (a.m_eKind == CChange::ADDED_KEY)
            return true;
        if (regsnap::Fold(a.m_after.m_strName) != regsnap::Fold(b.m_after.m_strName))
            return false;
        if (a.m_after == b.m_after)
            return true;
        return a.m_after.m_dwType == REG_SZ && b.m_after.m_dwType == REG_SZ
            && regsnap::Fold(a.m_after.Text()) == regsnap::Fold(folder + L"\\")
            && regsnap::Fold(b.m_after.Text()) == regsnap::Fold(folder);
    };
    std::vector<CChange> onlyPackage, onlyRegsvr32;
    for (const CChange& p : package) {
        bool found = false;
        for (const CChange& r : regsvr32)
            found = found || same(p, r);
        if (!found)
            onlyPackage.push_back(p);
    }
    for (const CChange& r : regsvr32) {
        bool found = false;
        for (const CChange& p : package)
            found = found || same(p, r);
        if (!found)
            onlyRegsvr32.push_back(r);
    }
    EXPECT_TRUE(onlyPackage.empty()) << "written by the package only:\n" << Lines(onlyPackage);
    EXPECT_TRUE(onlyRegsvr32.empty()) << "written by regsvr32 only:\n" << Lines(onlyRegsvr32);
}

} // namespace packagetest
