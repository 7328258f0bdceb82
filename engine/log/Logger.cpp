#include "TesviaLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "../os/Platform.h"

std::ofstream CLogger::m_fout;

namespace {

// Guards each line of the engine log stream and its flush.
std::mutex& StreamLock()
{
    static std::mutex lock;
    return lock;
}
// One lock for all information files, one for the exception file.
std::mutex g_infoLock;
std::mutex g_exceptionLock;

// Records are at most this long, their "\r\n" included.
const size_t kMaxRecord = 4095;

std::string ProgramFolder()
{
    const std::string path = tesvia::os::ProgramPath();
    const std::string::size_type cut = path.rfind(tesvia::os::kPathSeparator);
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string ProgramFileName()
{
    const std::string path = tesvia::os::ProgramPath();
    const std::string::size_type cut = path.rfind(tesvia::os::kPathSeparator);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "[y-m-d h:m:s--ms] exe:" + message cut to fit + "\r\n".
std::string BuildRecord(const char* format, va_list args)
{
    const tesvia::os::LocalTime t = tesvia::os::Now();
    char head[128];
    std::snprintf(head, sizeof head, "[%d-%d-%d %d:%d:%d--%d] ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    std::string record = head;
    record += ProgramFileName();
    record += ':';
    if (record.size() > kMaxRecord - 2)
        record.resize(kMaxRecord - 2);

    const size_t room = kMaxRecord - 2 - record.size();
    std::string message(room + 1, '\0');
    int n = std::vsnprintf(&message[0], message.size(), format, args);
    if (n > 0)
        record.append(message.data(), std::min(static_cast<size_t>(n), room));
    record += "\r\n";
    return record;
}

void AppendRecord(const std::string& path, const std::string& record)
{
    if (!tesvia::os::MakeFoldersForPath(path))
        return;
    FILE* file = std::fopen(path.c_str(), "ab+");
    if (!file)
        return;
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
}

} // namespace

void CLogger::Init(const char* path)
{
    std::lock_guard<std::mutex> guard(StreamLock());
    if (m_fout.is_open()) {
        m_fout.setstate(std::ios::failbit);
        return;
    }
    // No path names no file: failed as for a file that cannot be opened.
    if (!path) {
        m_fout.setstate(std::ios::failbit);
        return;
    }
    m_fout.open(path, std::ios::out | std::ios::trunc);
    if (!m_fout.is_open())
        m_fout.setstate(std::ios::failbit);
}

void CLogger::Uninit()
{
    std::lock_guard<std::mutex> guard(StreamLock());
    if (!m_fout.is_open()) {
        m_fout.setstate(std::ios::failbit);
        return;
    }
    m_fout.close();
}

void CLogger::WriteLine(const std::string& text)
{
    try {
        std::lock_guard<std::mutex> guard(StreamLock());
        m_fout << text << "\r\n";
        m_fout.flush();
    } catch (...) {
        // Logging never fails loudly.
    }
}

void CUtilityFunc::InfoLog(const char* fileName, const char* format, ...)
{
    try {
        const std::string folder = ProgramFolder() + tesvia::os::kPathSeparator + "log" +
                                   tesvia::os::kPathSeparator + "information" +
                                   tesvia::os::kPathSeparator;
        // The folder's existence is the switch; test it before the lock.
        if (!tesvia::os::PathExists(folder))
            return;
        std::lock_guard<std::mutex> guard(g_infoLock);
        va_list args;
        va_start(args, format);
        std::string record;
        try {
            record = BuildRecord(format, args);
        } catch (...) {
            va_end(args);
            return;
        }
        va_end(args);
        AppendRecord(folder + fileName, record);
    } catch (...) {
    }
}

void CUtilityFunc::ExceptionLog(const char* format, ...)
{
    try {
        std::lock_guard<std::mutex> guard(g_exceptionLock);
        va_list args;
        va_start(args, format);
        std::string record;
        try {
            record = BuildRecord(format, args);
        } catch (...) {
            va_end(args);
            return;
        }
        va_end(args);
        AppendRecord(ProgramFolder() + tesvia::os::kPathSeparator + "log" +
                         tesvia::os::kPathSeparator + "Exception.log",
                     record);
    } catch (...) {
    }
}
