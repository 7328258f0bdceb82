// TesviaBarXCall.exe, the 32-bit call helper of the 64-bit web object: reads
// one framed message (RelayMessage.h) from its standard input, makes the
// 32-bit object's call into the suite library with it, and ends with the
// answer as its exit code (CSuiteCommand::HelperExit). Its command line
// carries nothing; a second message, a short one or bytes left over are
// refused whole, before anything is loaded.
#include "RelayMessage.h"
#include "SuiteCommand.h"

#include "ComOwners.h"

#include <new>
#include <string>

namespace {

// Everything up to the end of the input; false on a read error.
bool ReadAll(HANDLE input, std::string& bytes)
{
    char buffer[0x10000];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr)) {
            // The writer closing its end is the end of the message.
            return GetLastError() == ERROR_BROKEN_PIPE;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, got);
    }
}

DWORD Run()
{
    std::string bytes;
    CRelayMessage message;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !ReadAll(input, bytes)
        || !CRelayMessage::Decode(bytes, message))
        return CSuiteCommand::HELPER_BAD_MESSAGE;
    comkit::CBstr command;
    if (message.m_bHasCommand) {
        // A BSTR of the page's exact length, zeros and all, as the 32-bit
        // object receives it.
        command.Reset(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(message.m_strCommand.data()),
                                        static_cast<UINT>(message.m_strCommand.size())));
        if (!command.Get())
            return CSuiteCommand::HELPER_OUT_OF_MEMORY;
    }
    const HRESULT hr = CSuiteCommand::Post(message.m_strTool.c_str(), command.Get());
    return hr == S_OK ? CSuiteCommand::HELPER_OK : CSuiteCommand::HELPER_FALSE;
}

} // namespace

int main()
{
    try {
        return static_cast<int>(Run());
    } catch (const std::bad_alloc&) {
        return static_cast<int>(CSuiteCommand::HELPER_OUT_OF_MEMORY);
    }
}
