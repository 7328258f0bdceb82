// Learns what registering an in-process server writes, and writes it as the
// package's registry entries. Run under Wine in a scratch prefix at build
// time, built for the servers' bitness, in a prefix of the package's kind:
//
//   RegCapture.exe <scratch folder> <output folder> <server.dll>...
//
// Each server is copied into the scratch folder, unregistered (a leftover of
// an earlier run must not hide an entry), then registered with
// "regsvr32 /s" (the one of this program's bitness) between two snapshots
// of HKLM and HKCU in both registry views, and unregistered again, which
// must bring the registry back to the first snapshot.
// <output folder>\<server name without extension>.wxi receives one WiX
// RegistryValue per value the registration wrote, and one that creates each
// key it left without values; the server's full path becomes the installed
// file's reference [#<file name>] and the scratch folder [INSTALLDIR]. The
// package's File elements carry the file name as their Id. What lands in
// the 32-bit view of a 64-bit prefix (below a Wow6432Node key: a 32-bit
// server's redirected keys, a 64-bit server's interfaces for 32-bit
// clients) goes, named as in that view, into <name>.wow64.wxi, which is
// empty in a 32-bit prefix.
//
// Exit code 0 on success; otherwise the reason is on standard error.
#include "ComOwners.h"
#include "RegistrySnapshot.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using regsnap::CChange;
using regsnap::CValue;

void Fail(const std::wstring& text)
{
    fwprintf(stderr, L"RegCapture: %ls\n", text.c_str());
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring FileName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Runs regsvr32 on path; true when it ran and reported success.
bool Regsvr32(const std::wstring& path, bool unregister, DWORD& exitCode)
{
    std::wstring line = L"regsvr32.exe /s ";
    if (unregister)
        line += L"/u ";
    line += L"\"" + path + L"\"";
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        exitCode = GetLastError();
        return false;
    }
    comkit::CHandle process(pi.hProcess);
    comkit::CHandle thread(pi.hThread);
    if (WaitForSingleObject(process.Get(), 120000) != WAIT_OBJECT_0) {
        TerminateProcess(process.Get(), 1);
        exitCode = WAIT_TIMEOUT;
        return false;
    }
    GetExitCodeProcess(process.Get(), &exitCode);
    return exitCode == 0;
}

bool Snapshot(regsnap::CSnapshot& out)
{
    LONG error = 0;
    if (regsnap::TakeMachineAndUser(out, &error, regsnap::BOTH_VIEWS))
        return true;
    Fail(L"cannot read " + out.FailedPath() + L", error " + std::to_wstring(error));
    return false;
}

std::wstring Lower(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towlower(c));
    return s;
}

// Text for a Formatted column: brackets are escaped, so only the references
// put in by Formatted() are expanded by the installer.
std::wstring EscapeFormatted(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'[')
            out += L"[\\[]";
        else if (c == L']')
            out += L"[\\]]";
        else
            out += c;
    }
    return out;
}

// text with every occurrence of the server's path and of the scratch
// folder replaced by the installed file's reference and the install
// folder (whose property ends in a separator, so "folder\" and "folder"
// both become [INSTALLDIR]).
std::wstring Formatted(const std::wstring& text, const std::wstring& module, const std::wstring& fileRef,
                       const std::wstring& folder)
{
    struct CPattern { std::wstring m_strFind, m_strReplace; };
    const CPattern patterns[] = {
        {module, L"[#" + fileRef + L"]"},
        {folder + L"\\", L"[INSTALLDIR]"},
        {folder, L"[INSTALLDIR]"},
    };
    const std::wstring lower = Lower(text);
    std::wstring out;
    size_t from = 0;
    while (from < text.size()) {
        size_t best = std::wstring::npos;
        const CPattern* hit = nullptr;
        for (const CPattern& p : patterns) {
            const size_t at = lower.find(Lower(p.m_strFind), from);
            if (at != std::wstring::npos && (best == std::wstring::npos || at < best)) {
                best = at;
                hit = &p;
            }
        }
        if (!hit) {
            out += EscapeFormatted(text.substr(from));
            break;
        }
        out += EscapeFormatted(text.substr(from, best - from));
        out += hit->m_strReplace;
        from = best + hit->m_strFind.size();
    }
    return out;
}

std::string Xml(const std::wstring& text)
{
    std::string out;
    for (char c : Utf8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// "HKLM\Software\..." as the Root and Key attributes. A key of the 32-bit
// view, seen from a 64-bit program below a Wow6432Node key, is named as a
// 32-bit program names it: the package writes it from a 32-bit component.
bool RootAndKey(const std::wstring& path, std::string& attributes)
{
    const size_t slash = path.find(L'\\');
    const std::wstring root = path.substr(0, slash);
    if (root != L"HKLM" || slash == std::wstring::npos) {
        Fail(L"the registration wrote outside HKLM, which a per-machine package cannot mirror: " + path);
        return false;
    }
    std::wstring key = path.substr(slash + 1);
    if (regsnap::InWow64Node(path)) {
        const std::wstring node = std::wstring(L"\\") + regsnap::kWow64Node;
        const size_t at = Lower(key).find(Lower(node));
        key.erase(at, node.size());
    }
    attributes = "Root=\"HKLM\" Key=\"" + Xml(EscapeFormatted(key)) + "\"";
    return true;
}

bool WriteInclude(const std::wstring& path, const std::wstring& server, const std::string& what, const std::string& body)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<!-- What \"regsvr32 " + Utf8(server) + "\" writes" + what
                           + ", as learnt at build time by RegCapture.exe. -->\n"
                             "<Include xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n" + body + "</Include>\n";
    comkit::CHandle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD bytesWritten = 0;
    if (!out || !WriteFile(out.Get(), text.data(), static_cast<DWORD>(text.size()), &bytesWritten, nullptr)
        || bytesWritten != text.size()) {
        Fail(L"cannot write " + path + L", error " + std::to_wstring(GetLastError()));
        return false;
    }
    return true;
}

bool Entry(const CChange& change, const std::wstring& module, const std::wstring& fileRef,
           const std::wstring& folder, std::string& line)
{
    std::string where;
    if (!RootAndKey(change.m_strKey, where))
        return false;
    const CValue& v = change.m_after;
    std::string name = v.m_strName.empty() ? std::string() : " Name=\"" + Xml(EscapeFormatted(v.m_strName)) + "\"";
    switch (v.m_dwType) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        line = "<RegistryValue " + where + name + " Type=\"" + (v.m_dwType == REG_SZ ? "string" : "expandable")
             + "\" Value=\"" + Xml(Formatted(v.Text(), module, fileRef, folder)) + "\"/>";
        return true;
    case REG_DWORD:
        if (v.m_vData.size() == sizeof(DWORD)) {
            DWORD d = 0;
            memcpy(&d, v.m_vData.data(), sizeof d);
            line = "<RegistryValue " + where + name + " Type=\"integer\" Value=\"" + std::to_string(d) + "\"/>";
            return true;
        }
        break;
    default:
        break;
    }
    Fail(L"no package form for " + regsnap::Describe(change));
    return false;
}

bool Capture(const std::wstring& source, const std::wstring& folder, const std::wstring& outFolder)
{
    const std::wstring name = FileName(source);
    const std::wstring module = folder + L"\\" + name;
    if (!CopyFileW(source.c_str(), module.c_str(), FALSE)) {
        Fail(L"cannot copy " + source + L" to " + module + L", error " + std::to_wstring(GetLastError()));
        return false;
    }
    DWORD code = 0;
    Regsvr32(module, true, code);

    regsnap::CSnapshot before, registered, after;
    if (!Snapshot(before))
        return false;
    if (!Regsvr32(module, false, code)) {
        Fail(L"regsvr32 " + module + L" failed with " + std::to_wstring(code));
        return false;
    }
    if (!Snapshot(registered))
        return false;
    if (!Regsvr32(module, true, code)) {
        Fail(L"regsvr32 /u " + module + L" failed with " + std::to_wstring(code));
        return false;
    }
    if (!Snapshot(after))
        return false;
    DeleteFileW(module.c_str());

    const std::vector<CChange> left = regsnap::Diff(before, after);
    if (!left.empty()) {
        Fail(L"unregistering " + name + L" did not take back what registering wrote, first: " + regsnap::Describe(left[0]));
        return false;
    }

    // What lands where it is named, and what lands in the 32-bit view of a
    // 64-bit prefix.
    std::string body, body32;
    const std::vector<CChange> written = regsnap::Diff(before, registered);
    for (size_t i = 0; i < written.size(); ++i) {
        const CChange& c = written[i];
        std::string line;
        if (c.m_eKind == CChange::ADDED_VALUE) {
            if (!Entry(c, module, name, folder, line))
                return false;
        } else if (c.m_eKind == CChange::ADDED_KEY) {
            // A key that keeps no value and no subkey exists only if the
            // package creates it; "*" also deletes it on removal, as
            // unregistering does.
            const regsnap::CKey* key = registered.Find(c.m_strKey);
            const bool hasChild = i + 1 < written.size() && written[i + 1].m_eKind == CChange::ADDED_KEY
                               && regsnap::IsBelow(written[i + 1].m_strKey, c.m_strKey);
            if (!key || !key->m_mValues.empty() || hasChild)
                continue;
            std::string where;
            if (!RootAndKey(c.m_strKey, where))
                return false;
            line = "<RegistryValue " + where + " Name=\"*\" Type=\"string\" Value=\"\"/>";
        } else {
            // A change to what was there before cannot be taken back by
            // removing the package's entries.
            Fail(L"registering " + name + L" changed what it did not create: " + regsnap::Describe(c));
            return false;
        }
        (regsnap::InWow64Node(c.m_strKey) ? body32 : body) += "  " + line + "\n";
    }
    if (body.empty()) {
        Fail(L"registering " + name + L" wrote nothing");
        return false;
    }

    // <stem>.wxi goes into a component of the prefix's bitness,
    // <stem>.wow64.wxi into a 32-bit one.
    const std::wstring stem = outFolder + L"\\" + name.substr(0, name.rfind(L'.'));
    return WriteInclude(stem + L".wxi", name, "", body)
        && WriteInclude(stem + L".wow64.wxi", name, " into the 32-bit registry view", body32);
}

} // namespace

int main()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 4) {
        Fail(L"usage: RegCapture.exe <scratch folder> <output folder> <server.dll>...");
        return 2;
    }
    std::wstring folder = argv[1];
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 3; i < argc; ++i)
        if (!Capture(argv[i], folder, argv[2]))
            return 1;
    LocalFree(argv);
    return 0;
}
