// Logging and utilities: the engine log stream, the information and exception
// logs, typed extraction of values and the call-document builders.
//
// Threads: every operation here may be called from any thread. Lines of the
// engine log stream written through WriteLine never mix; the host may write
// to m_fout directly, at its own risk of interleaving.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "../TesviaEngineExport.h"
#include "../value/TesviaValue.h"

class TESVIA_ENGINE_API CLogger {
public:
    // The engine log stream: opened by Init, closed by Uninit, text mode.
    static std::ofstream m_fout;

    // A second Init without Uninit leaves the stream failed (writes ignored);
    // so does a path that cannot be opened, or null.
    static void Init(const char* path);
    static void Uninit();

    // The one way the engine writes to m_fout: text, "\r\n" and a flush
    // under one lock, so lines from different threads never mix. The lock is
    // a leaf: nothing else is taken while it is held.
    static void WriteLine(const std::string& text);

    // The trace for host authors, off until this is called: one UTF-8 line
    // per crossing of the bridge (a movie's call in, a request out, sent or
    // posted, with its response id, an answer in, a text out as message
    // 1124, a native function or module function about to run), with the
    // local time, the system's thread id, the Flash id and the document cut
    // after `maxDocumentBytes` bytes (0: no document text). Texts are
    // converted from the ANSI code page on Windows and passed through
    // elsewhere; control bytes and '\' are escaped, so a crossing is one
    // line. The file is truncated. A null or empty path stops the trace and
    // closes the file (true). False, with a line on the engine log stream,
    // when the file cannot be opened; the trace is off then. Any thread; a
    // line is never cut by another. While off, a crossing costs one relaxed
    // atomic load.
    static bool SetTrace(const char* path, uint32_t maxDocumentBytes);
};

class TESVIA_ENGINE_API CUtilityFunc {
public:
    // Appends one record "[time] exe:message\r\n" (at most 4095 bytes) to
    // <program folder>/log/information/<fileName>, only when that folder
    // exists. Silent on every failure.
    static void InfoLog(const char* fileName, const char* format, ...);
    // Appends one record to <program folder>/log/Exception.log, creating the
    // folder when missing. Silent on every failure.
    static void ExceptionLog(const char* format, ...);

    // Typed reads: true and the output set only when the kind matches.
    static bool GetASValue(const CASObject& value, int32_t& out);
    static bool GetASValue(const CASObject& value, std::string& out);
    static bool GetASValue(const CASObject& value, bool& out);
    static bool GetASValue(const CASObject& value, double& out);
    static bool GetASValue(const CASObject& value, ASArray& out);
    static bool GetASValue(const CASObject& value, ASObjectMap& out);

    // Call documents for an ActionScript function; false (output untouched)
    // for an empty name or "noreturn".
    static bool BuildFunctionXML(std::string& name, CASObject a, std::string& out);
    static bool BuildFunctionXML(std::string& name, CASObject a, CASObject b, std::string& out);
    static bool BuildFunctionXML(std::string& name, CASObject a, CASObject b, CASObject c,
                                 std::string& out);
    static bool BuildFunctionXML(std::string& name, CASObject a, int32_t n, CASObject b,
                                 CASObject c, std::string& out);
};
