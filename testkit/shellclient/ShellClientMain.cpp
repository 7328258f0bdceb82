// ShellClient.exe: right-click files the way Explorer does and print what
// the registered context-menu handler offers; optionally pick an item.
//
//   ShellClient.exe [--pos P] [--first F] [--last L] [--flags N]
//                   [--invoke K | --verb TEXT] FILE...
//
// Prints (UTF-8): "handler {CLSID}", "added N", one line per menu item
// "item <position> id <command id> mark <yes|no> <caption>", and for an
// invocation "invoked <verb> hr 0x<result>". All files must lie in one
// folder. Exit status: 0 done, 1 bad command line, 2 a COM step failed.
#include "ShellClient.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Print(const std::string& s)
{
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

int Usage()
{
    Print("usage: ShellClient.exe [--pos P] [--first F] [--last L] [--flags N] [--invoke K | --verb TEXT] FILE...\n");
    return 1;
}

std::string Hex(unsigned long v)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08lX", v);
    return sz;
}

int Run(int argc, wchar_t** argv)
{
    UINT uPos = 0, uFirst = 1, uLast = 0x7FFF, uFlags = 0;
    long lInvoke = -1;
    std::string verb;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool bHasValue = i + 1 < argc;
        auto number = [&](UINT& out) {
            out = static_cast<UINT>(std::wcstoul(argv[++i], nullptr, 0));
        };
        if (a == L"--pos" && bHasValue)
            number(uPos);
        else if (a == L"--first" && bHasValue)
            number(uFirst);
        else if (a == L"--last" && bHasValue)
            number(uLast);
        else if (a == L"--flags" && bHasValue)
            number(uFlags);
        else if (a == L"--invoke" && bHasValue)
            lInvoke = static_cast<long>(std::wcstoul(argv[++i], nullptr, 0));
        else if (a == L"--verb" && bHasValue) {
            const std::wstring w = argv[++i];
            verb.assign(w.begin(), w.end());
        } else if (a.compare(0, 2, L"--") == 0)
            return Usage();
        else {
            wchar_t full[MAX_PATH * 4];
            const DWORD n = ::GetFullPathNameW(a.c_str(), MAX_PATH * 4, full, nullptr);
            files.push_back(n > 0 && n < MAX_PATH * 4 ? std::wstring(full, n) : a);
        }
    }
    if (files.empty() || (lInvoke >= 0 && !verb.empty()))
        return Usage();

    CLSID clsid;
    HRESULT hr = shellclient::ReadHandlerClsid(clsid);
    if (FAILED(hr)) {
        Print("no handler registered: hr " + Hex(static_cast<unsigned long>(hr)) + "\n");
        return 2;
    }
    wchar_t szClsid[40] = {0};
    ::StringFromGUID2(clsid, szClsid, 40);
    Print("handler " + shellclient::Utf8(szClsid) + "\n");

    shellclient::CShellClient client;
    if (FAILED(hr = client.Create()) || FAILED(hr = client.Initialize(files))) {
        Print("failed: hr " + Hex(static_cast<unsigned long>(hr)) + "\n");
        return 2;
    }
    HMENU hMenu = ::CreatePopupMenu();
    hr = client.QueryContextMenu(hMenu, uPos, uFirst, uLast, uFlags);
    Print("added " + std::to_string(SUCCEEDED(hr) ? HRESULT_CODE(hr) : 0) + "\n");
    for (const shellclient::CMenuItem& item : shellclient::ReadMenu(hMenu))
        Print("item " + std::to_string(item.m_uPos) + " id " + std::to_string(item.m_uId) + " mark " +
              (item.m_hbmpChecked && item.m_hbmpUnchecked ? "yes " : "no ") +
              shellclient::Utf8(item.m_strCaption) + "\n");
    if (lInvoke >= 0) {
        hr = client.InvokeOffset(static_cast<UINT>(lInvoke));
        Print("invoked " + std::to_string(lInvoke) + " hr " + Hex(static_cast<unsigned long>(hr)) + "\n");
    } else if (!verb.empty()) {
        hr = client.InvokeVerb(verb.c_str());
        Print("invoked " + verb + " hr " + Hex(static_cast<unsigned long>(hr)) + "\n");
    }
    // Explorer destroys the menu before it releases the handler.
    ::DestroyMenu(hMenu);
    client.Reset();
    return 0;
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv)
        return 1;
    ::OleInitialize(nullptr);
    const int rc = Run(argc, argv);
    ::OleUninitialize();
    ::LocalFree(argv);
    return rc;
}
