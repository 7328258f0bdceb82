// The trace of crossings for host authors, document excerpts for the engine
// log stream, and the escaping of outside text in every log.
#include "Diagnostics.h"
#include "TesviaLog.h"

#include <cstdio>
#include <fstream>
#include <mutex>

#include "../os/Platform.h"

std::atomic<bool> tesvia::diag::g_bTraceOn(false);

namespace {

// Guards g_oTraceFile: one line and its flush, or opening and closing. A
// leaf: nothing else is taken while it is held.
std::mutex g_mtxTrace;
std::ofstream g_oTraceFile;
// The host's cut for documents; read outside the lock, before a line is built.
std::atomic<uint32_t> g_uiTraceCut(0);

const char* const kCrossingNames[] = {"call-in",     "request-sent", "request-posted", "answer-in",
                                      "text-out",    "native-function", "module-call"};

// Control bytes, '\' and, with `high`, bytes from 128 up as escapes: the
// result never breaks a line.
void AppendEscaped(std::string& out, const std::string& text, bool high, bool quote)
{
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\' || (quote && c == '"')) {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (high && c >= 0x80)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += ch;
        }
    }
}

void AppendLength(std::string& out, size_t bytes)
{
    out += " ... (" + std::to_string(bytes) + " bytes)";
}

} // namespace

std::string tesvia::diag::EscapeLogText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string tesvia::diag::Excerpt(const std::string& text, size_t maxBytes)
{
    std::string out = "\"";
    AppendEscaped(out, text.size() > maxBytes ? text.substr(0, maxBytes) : text, true, true);
    out += '"';
    if (text.size() > maxBytes)
        AppendLength(out, text.size());
    return out;
}

void tesvia::diag::Trace(ECrossing crossing, const int32_t* flashID, const std::string& detail,
                         const std::string* document)
{
    try {
        const tesvia::os::LocalTime t = tesvia::os::Now();
        char head[96];
        std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d thread %llu flash ",
                      t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond,
                      static_cast<unsigned long long>(tesvia::os::CurrentThreadId()));
        std::string line = head;
        line += flashID ? std::to_string(*flashID) : std::string("-");
        line += ' ';
        line += kCrossingNames[crossing];
        bool cut = false;
        if (!detail.empty()) {
            line += ' ';
            AppendEscaped(line, tesvia::os::TextToUtf8(detail, detail.size(), cut), false, false);
        }
        if (document) {
            line += ": ";
            AppendEscaped(line, tesvia::os::TextToUtf8(*document, g_uiTraceCut.load(), cut), false,
                          false);
            if (cut)
                AppendLength(line, document->size());
        }
        line += "\r\n";
        std::lock_guard<std::mutex> guard(g_mtxTrace);
        if (!g_oTraceFile.is_open())
            return;
        g_oTraceFile.write(line.data(), static_cast<std::streamsize>(line.size()));
        g_oTraceFile.flush();
    } catch (...) {
        // Tracing never fails loudly.
    }
}

bool CLogger::SetTrace(const char* path, uint32_t maxDocumentBytes)
{
    bool opened = false;
    {
        std::lock_guard<std::mutex> guard(g_mtxTrace);
        tesvia::diag::g_bTraceOn.store(false, std::memory_order_relaxed);
        if (g_oTraceFile.is_open())
            g_oTraceFile.close();
        g_oTraceFile.clear();
        if (!path || !*path)
            return true;
        g_oTraceFile.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
        opened = g_oTraceFile.is_open();
        if (opened) {
            g_uiTraceCut.store(maxDocumentBytes);
            tesvia::diag::g_bTraceOn.store(true, std::memory_order_relaxed);
        }
    }
    // Outside the trace lock: the log-line lock is a leaf of its own.
    if (!opened)
        CLogger::WriteLine(std::string("Trace: cannot open ") + path + ", the trace stays off");
    return opened;
}
