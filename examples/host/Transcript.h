// The sample host's transcript: one readable line per step and per crossing
// of the bridge, with the values decoded, and the tally of expected results.
//
// Threads: every member may be called from any thread (the main thread, the
// window thread, call-queue workers); one lock keeps lines whole and the
// tally consistent. Nothing here calls into the engine except the codec
// reader, which takes no engine lock.
#pragma once

#include <mutex>
#include <string>

#include "TesviaEngine.h"

class CTranscript {
public:
    // `who` names the side speaking ("host", "engine->movie", ...).
    static void Line(const char* who, const std::string& text);
    // Records one expected result: prints it with "ok" or "FAILED".
    static bool Expect(const std::string& step, bool ok, const std::string& detail = "");
    // Compares the readable form of a value with the expected one.
    static bool ExpectValue(const std::string& step, const CASObject& value,
                            const std::string& expected);
    static int Passed();
    static int Failed();

    // Values and call documents in a readable form: strings quoted, arrays
    // in [], objects in {}, handles as object#id and function#id.
    static std::string Describe(const CASObject& value);
    static std::string DescribeDocument(const std::string& xml);

private:
    static std::mutex m_mtxLines; // guards the output and the two counts
    static int m_iPassed;
    static int m_iFailed;
};
