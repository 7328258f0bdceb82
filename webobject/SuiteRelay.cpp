// The relayed half of CSuiteCommand::Post, in the 64-bit object: a 64-bit
// process cannot load the 32-bit suite library, so TesviaBarXCall.exe, the
// 32-bit call helper beside this module, makes the call. The page's command
// travels on the helper's standard input as one framed message
// (RelayMessage.h), never on its command line, so no text of a page can
// become an option, an argument or a second call. The helper reads "Path"
// itself and follows the same steps and the same current-directory rule as
// the 32-bit object; this process's current directory is left alone.
#include "SuiteCommand.h"

#include "ComModule.h"
#include "ComOwners.h"
#include "RelayMessage.h"

#include <memory>
#include <vector>

namespace {

// The attribute list that lets the helper inherit one handle (its input)
// and nothing else of the host process.
class CInheritOnly
{
public:
    explicit CInheritOnly(HANDLE handle) : m_handle(handle)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0)
            return;
        m_buffer.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        m_bInitialised = true;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &m_handle, sizeof m_handle,
                                      nullptr, nullptr))
            m_pList = list;
    }
    ~CInheritOnly()
    {
        if (m_bInitialised)
            DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.data()));
    }
    CInheritOnly(const CInheritOnly&) = delete;
    CInheritOnly& operator=(const CInheritOnly&) = delete;

    // Null when the system could not make the list.
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_pList; }

private:
    HANDLE m_handle;  // stays where UpdateProcThreadAttribute was told it is
    std::vector<unsigned char> m_buffer;
    bool m_bInitialised = false;
    LPPROC_THREAD_ATTRIBUTE_LIST m_pList = nullptr;
};

bool WriteAll(HANDLE pipe, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const size_t left = bytes.size() - done;
        const DWORD chunk = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(pipe, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

HRESULT CSuiteCommand::Post(const char* tool, BSTR command)
{
    CRelayMessage message;
    message.m_strTool = tool;
    message.m_bHasCommand = command != nullptr;
    if (command)
        message.m_strCommand.assign(reinterpret_cast<const char16_t*>(command), SysStringLen(command));
    std::string bytes;
    if (!CRelayMessage::Encode(message, bytes))
        return S_FALSE;

    const std::wstring folder = comkit::CComModule::FolderW();
    if (folder.empty())
        return S_FALSE;
    const std::wstring helper = folder + m_szHelperName;
    wchar_t system[MAX_PATH + 1] = {0};
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH + 1);
    if (systemLength == 0 || systemLength > MAX_PATH)
        return S_FALSE;

    // The read end is made inheritable; the write end stays ours alone.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    comkit::CHandle input;
    comkit::CHandle feed;
    if (!CreatePipe(input.Receive(), feed.Receive(), &inheritable, 0))
        return S_FALSE;
    if (!SetHandleInformation(feed.Get(), HANDLE_FLAG_INHERIT, 0))
        return S_FALSE;
    CInheritOnly inheritOnly(input.Get());
    if (!inheritOnly.Get())
        return S_FALSE;

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.Get();
    startup.lpAttributeList = inheritOnly.Get();
    // The command line is the helper's quoted path and nothing else.
    std::wstring line = L"\"" + helper + L"\"";
    std::vector<wchar_t> lineBuffer(line.begin(), line.end());
    lineBuffer.push_back(L'\0');
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(helper.c_str(), lineBuffer.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, system,
                        &startup.StartupInfo, &process))
        return S_FALSE;
    comkit::CHandle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Only the helper holds the read end now: when it ends, a write fails
    // instead of waiting for a reader.
    input.Reset();
    const bool sent = WriteAll(feed.Get(), bytes);
    feed.Reset();

    // As the 32-bit object waits for the library's call, this waits for the
    // helper's end.
    if (WaitForSingleObject(processHandle.Get(), INFINITE) != WAIT_OBJECT_0)
        return S_FALSE;
    DWORD exitCode = HELPER_BAD_MESSAGE;
    if (!sent || !GetExitCodeProcess(processHandle.Get(), &exitCode))
        return S_FALSE;
    switch (exitCode) {
    case HELPER_OK:
        return S_OK;
    case HELPER_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    default:
        return S_FALSE;
    }
}
