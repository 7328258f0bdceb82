// The engine log stream of one test, captured in a file of its own beside
// the test program: ctest runs each test as its own process, several at
// once, and several programs share the folder. Needs the engine and
// GoogleTest. The test's thread only; one capture at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "log/TesviaLog.h"

namespace testsupport {

class CLogCapture {
public:
    CLogCapture()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = ProgramFileName() + "-" + test->test_suite_name() + "." + test->name();
        for (char& c : name) {
            if (c == '/' || c == '\\')
                c = '_';
        }
        m_sPath = Join(ProgramFolder(), name + ".log");
        // A stream left open (or failed) by an earlier capture or test would
        // refuse this Init.
        Close();
        CLogger::Init(m_sPath.c_str());
    }
    ~CLogCapture()
    {
        Close();
        std::remove(m_sPath.c_str());
    }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    // Closes the stream, so nothing more is written, and returns all of it.
    std::string Text()
    {
        Close();
        return ReadFile(m_sPath);
    }

    // The lines written so far, without their line ends; an unterminated
    // rest is a failure and comes last, marked.
    std::vector<std::string> Lines() const
    {
        const std::string bytes = ReadFile(m_sPath);
        const std::string end = kStreamLineEnd;
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t at; (at = bytes.find(end, start)) != std::string::npos; start = at + end.size())
            lines.push_back(bytes.substr(start, at - start));
        if (start < bytes.size()) {
            ADD_FAILURE() << "unterminated stream line: " << bytes.substr(start);
            lines.push_back("<unterminated>" + bytes.substr(start));
        }
        return lines;
    }

private:
    static void Close()
    {
        if (CLogger::m_fout.is_open())
            CLogger::Uninit();
        // Closing ends the failed state a refused Init leaves.
        CLogger::m_fout.clear();
    }

    std::string m_sPath;
};

} // namespace testsupport
