// What the engine tells a host author beyond its fixed log lines: excerpts
// of documents for the lines that report a failure, and the trace of every
// crossing of the bridge (CLogger::SetTrace). Internal to the engine.
//
// The trace is off by default, and while it is off a crossing costs one
// relaxed atomic load: call sites test On() and only then build anything.
//
// Threads: every function here may be called from any thread. The trace
// lock is a leaf, held for writing one line and its flush: callers must not
// hold another engine lock when they call Write.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tesvia {
namespace diag {

// Text from outside the engine (a movie's names, documents and results, a
// host's strings, the system's messages) as it goes into the engine log
// stream, the information logs and the exception log: every control byte
// (0x00 to 0x1F and 0x7F) becomes "\xNN" with two upper-case hex digits, so
// such text can never end a line or start a record of its own. Every other
// byte stays as it is: printable text, '\' (paths) and the bytes of
// double-byte characters, whose trail bytes are never control bytes in GBK.
// Only the fixed texts of the engine itself are written unescaped.
std::string EscapeLogText(const std::string& text);

// The first `maxBytes` bytes of a document for an engine log line, in
// double quotes, with control bytes, '"', '\' and bytes from 128 up escaped
// (\n, \x1F, ...), and " ... (N bytes)" after it when it was longer.
std::string Excerpt(const std::string& text, size_t maxBytes = 200);

// The crossings the trace records.
enum ECrossing {
    CROSSING_CALL_IN,         // a movie's call handed to AddCall
    CROSSING_REQUEST_SENT,    // message 1126 sent; the caller waits for the answer
    CROSSING_REQUEST_POSTED,  // message 1126 posted; nobody waits
    CROSSING_ANSWER_IN,       // an answer handed to AddResponse
    CROSSING_TEXT_OUT,        // message 1124: text for a movie
    CROSSING_NATIVE_FUNCTION, // a native function is about to run
    CROSSING_MODULE_CALL      // a module function is about to run
};

// Set while a trace file is open; written only by CLogger::SetTrace.
extern std::atomic<bool> g_bTraceOn;

// The test every crossing makes before it builds anything for the trace.
// The flag is a parameter only so that the benchmarks can time this very
// code on a flag of their own.
inline bool TraceOn(const std::atomic<bool>& on = g_bTraceOn)
{
    return on.load(std::memory_order_relaxed);
}

// One trace line: time, thread, Flash id (or "-" for none), the crossing,
// `detail` and, when given, the document cut at the host's length. Does
// nothing when the trace was stopped meanwhile.
void Trace(ECrossing crossing, const int32_t* flashID, const std::string& detail,
           const std::string* document);

} // namespace diag
} // namespace tesvia
