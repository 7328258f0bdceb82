// Shared pieces of the transport tests: call documents written by hand, the
// engine log stream captured in a file beside the test program, and the
// texts the host window received.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HostWindowFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "TesviaEngine.h"

namespace transporttest {

#if defined(_WIN32)
const char* const kModuleSuffix = ".dll";
#else
const char* const kModuleSuffix = ".so";
#endif

inline std::string LogFolder() { return testsupport::Join(testsupport::ProgramFolder(), "log"); }
inline std::string InfoFolder() { return testsupport::Join(LogFolder(), "information"); }
inline std::string InfoFile(const char* name) { return testsupport::Join(InfoFolder(), name); }
inline std::string ExceptionFile() { return testsupport::Join(LogFolder(), "Exception.log"); }

// The messages of the records in an information or exception file, without
// their "[time] exe:" head and final "\r\n". Empty when there is no file.
inline std::vector<std::string> RecordMessages(const std::string& path)
{
    const std::string bytes = testsupport::ReadFile(path);
    const std::string head = "] " + testsupport::ProgramFileName() + ":";
    std::vector<std::string> messages;
    std::string::size_type at = bytes.find(head);
    while (at != std::string::npos) {
        const std::string::size_type start = at + head.size();
        const std::string::size_type next = bytes.find(head, start);
        std::string::size_type end =
            next == std::string::npos ? bytes.size() : bytes.rfind("\r\n[", next);
        if (next == std::string::npos && end >= start + 2 && bytes.compare(end - 2, 2, "\r\n") == 0)
            end -= 2;
        messages.push_back(bytes.substr(start, end - start));
        at = next;
    }
    return messages;
}

inline std::string Str(const std::string& text) { return "<string>" + text + "</string>"; }
inline std::string Num(const std::string& text) { return "<number>" + text + "</number>"; }

inline std::string CallDocument(const std::string& name, const std::string& arguments)
{
    return "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments>" + arguments +
           "</arguments></invoke>";
}

// An "ExecuteLocalFunction" call of Module.Function with further arguments.
inline std::string LocalCall(const std::string& target, const std::string& arguments = "")
{
    return CallDocument("ExecuteLocalFunction", Str(target) + arguments);
}

inline CASRequest Request(const std::string& xml, int32_t flashID)
{
    CASRequest request;
    request.m_sXML = xml;
    request.m_iFlashID = flashID;
    return request;
}

inline std::vector<std::string> Texts(const std::vector<CHostWindowFixture::CCallback>& callbacks)
{
    std::vector<std::string> texts;
    for (const auto& callback : callbacks)
        texts.push_back(callback.m_sText);
    return texts;
}

using testsupport::CLogCapture;

} // namespace transporttest
