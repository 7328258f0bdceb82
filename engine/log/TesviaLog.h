// Logging and utilities: the engine log stream, the information and exception
// logs, typed extraction of values and the call-document builders.
//
// Threads: every operation here may be called from any thread. Lines of the
// engine log stream written through WriteLine never mix; the host may write
// to m_fout directly, at its own risk of interleaving.
#pragma once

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
