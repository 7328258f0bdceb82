/*
 * Prints the transcript and keeps the tally of expected results, both under one static mutex
 * because several threads report at once. Expect counts a result and prints it through Line, while
 * ExpectValue first turns the value into text with Describe.
 */
#include "Transcript.h"

#include <cstdio>

std::mutex CTranscript::m_mtxLines;
int CTranscript::m_iPassed = 0;
int CTranscript::m_iFailed = 0;

void CTranscript::Line(const char* who, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_mtxLines);
    std::printf("%-15s %s\n", who, text.c_str());
    // Flushed per line: the demo script and ctest read the output through a
    // pipe, and a host that hangs should still show how far it got.
    std::fflush(stdout);
}

bool CTranscript::Expect(const std::string& step, bool ok, const std::string& detail)
{
    {
        // The inner block frees the lock before Line takes it again; std::mutex is not recursive,
        // so holding it across that call would deadlock.
        std::lock_guard<std::mutex> guard(m_mtxLines);
        ++(ok ? m_iPassed : m_iFailed);
    }
    Line(ok ? "  ok" : "  FAILED", step + (detail.empty() ? "" : ": " + detail));
    return ok;
}

bool CTranscript::ExpectValue(const std::string& step, const CASObject& value,
                              const std::string& expected)
{
    const std::string seen = Describe(value);
    // The comparison is on text, so an int 5 and a number 5.0 both match "5", while a string
    // matches only with its quotes.
    return Expect(step, seen == expected,
                  seen == expected ? seen : seen + " (expected " + expected + ")");
}

int CTranscript::Passed()
{
    std::lock_guard<std::mutex> guard(m_mtxLines);
    return m_iPassed;
}

int CTranscript::Failed()
{
    std::lock_guard<std::mutex> guard(m_mtxLines);
    return m_iFailed;
}

std::string CTranscript::Describe(const CASObject& value)
{
    CASValue view;
    value.GetValue(view);
    char number[64];
    switch (value.GetType()) {
    case AS_STRING:
        return "\"" + *view.m_pString + "\"";
    case AS_INT:
        return std::to_string(*view.m_pInt);
    case AS_NUMBER:
        // Fifteen significant digits print 12.0 as 12 and 0.1 as 0.1, without binary rounding
        // noise.
        std::snprintf(number, sizeof number, "%.15g", *view.m_pNumber);
        return number;
    case AS_BOOLEAN:
        return *view.m_pBoolean ? "true" : "false";
    case AS_ARRAY: {
        std::string out = "[";
        // Elements are described recursively, so nested arrays and objects come out whole; an
        // empty array gives [].
        for (size_t i = 0; i < view.m_pArray->size(); ++i)
            out += (i ? ", " : "") + Describe((*view.m_pArray)[i]);
        return out + "]";
    }
    case AS_OBJECT: {
        std::string out = "{";
        bool first = true;
        for (const auto& entry : *view.m_pObject) {
            out += (first ? "" : ", ") + entry.first + ": " + Describe(entry.second);
            first = false;
        }
        return out + "}";
    }
    case AS_INSTANCE:
        return "object#" + value.GetInstance()->m_sID;
    case AS_CPPINSTANCE:
        return "function#" + value.GetCPPInstance()->m_sID;
    default:
        return "null";
    }
}

std::string CTranscript::DescribeDocument(const std::string& xml)
{
    std::string name;
    ASArray args;
    // Text that does not parse as a call is shown as it came. A parsed one reads like
    // addTrack("Bells.mid", 12).
    if (!CFlexCallQueue::ParseFlexXML(xml, name, args))
        return "text \"" + xml + "\"";
    std::string out = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
        out += (i ? ", " : "") + Describe(args[i]);
    return out + ")";
}
