#include "TesviaLog.h"

#include <algorithm>
#include <map>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "../os/Platform.h"
#include "Diagnostics.h"
#include "InfoLogScope.h"

std::ofstream CLogger::m_fout;

namespace {

// Guards each line of the engine log stream and its flush. Re-entrant
// only for the end of the process: the thread that ends it keeps the lock
// (HoldStreamAtExit) and may still write its own lines while the stream is
// destroyed under it.
std::recursive_mutex& StreamLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Exit hook of the stream (tesvia::os::AddExitHook). With the other
// threads still running, the lock is taken for good: no worker writes
// while the stream is closed and destroyed, and any that tries waits for
// the process's end. On Windows the other threads are gone already; one
// of them may have died inside a line, holding the lock and the stream's
// file in the middle of a write. The stream is then left as it is, file
// and all, for the system to close: a fresh closed stream takes its
// place, so the destructor has nothing to flush or close.
void HoldStreamAtExit(bool othersGone)
{
    if (!othersGone) {
        StreamLock().lock();
        return;
    }
    if (!StreamLock().try_lock())
        new (&CLogger::m_fout) std::ofstream;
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

// One conversion of a format, formatted alone with its one argument.
template <class T>
std::string FormatOne(const std::string& directive, T value)
{
    const int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&text[0], text.size(), directive.c_str(), value);
    text.resize(static_cast<size_t>(n));
    return text;
}

// Takes the argument of conversion `conv` with length modifier `length` and
// formats it with `directive`. False for a conversion this reader does not know.
bool FormatArgument(const std::string& directive, const std::string& length, char conv, va_list* ap,
                    std::string& out)
{
    switch (conv) {
    case 'd':
    case 'i':
        if (length == "l")
            out = FormatOne(directive, va_arg(*ap, long));
        else if (length == "ll")
            out = FormatOne(directive, va_arg(*ap, long long));
        else if (length == "j")
            out = FormatOne(directive, va_arg(*ap, intmax_t));
        else if (length == "z" || length == "t")
            out = FormatOne(directive, va_arg(*ap, ptrdiff_t));
        else
            out = FormatOne(directive, va_arg(*ap, int));
        return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (length == "l")
            out = FormatOne(directive, va_arg(*ap, unsigned long));
        else if (length == "ll")
            out = FormatOne(directive, va_arg(*ap, unsigned long long));
        else if (length == "j")
            out = FormatOne(directive, va_arg(*ap, uintmax_t));
        else if (length == "z" || length == "t")
            out = FormatOne(directive, va_arg(*ap, size_t));
        else
            out = FormatOne(directive, va_arg(*ap, unsigned));
        return true;
    case 'c':
        if (length == "l")
            out = FormatOne(directive, static_cast<wint_t>(va_arg(*ap, int)));  // promoted on the way
        else
            out = FormatOne(directive, va_arg(*ap, int));
        return true;
    case 's':
        if (length == "l")
            out = FormatOne(directive, va_arg(*ap, const wchar_t*));
        else
            out = FormatOne(directive, va_arg(*ap, const char*));
        return true;
    case 'p':
        out = FormatOne(directive, va_arg(*ap, void*));
        return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (length == "L")
            out = FormatOne(directive, va_arg(*ap, long double));
        else
            out = FormatOne(directive, va_arg(*ap, double));
        return true;
    case 'n':
        // Writes nothing, stores nothing: a record reports, it never writes
        // into its caller's memory.
        va_arg(*ap, void*);
        out.clear();
        return true;
    default:
        return false;
    }
}

// The message of a record: the format's own bytes (the engine's fixed texts
// and the line ends their layout holds) are copied as they are, and what
// every conversion brings in (a movie's names, a host's strings, the
// system's messages) is escaped, so no argument can end the record or start
// a forged one. A conversion this reader does not know ends the expansion:
// its argument cannot be taken safely, so the rest of the format is copied
// as it is.
std::string ExpandFormat(const char* format, va_list args)
{
    std::string message;
    if (!format)
        return message;
    va_list ap;
    va_copy(ap, args);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            message += *p++;
            continue;
        }
        const char* const start = p++;
        if (*p == '%') {
            message += '%';
            ++p;
            continue;
        }
        std::string directive = "%";
        while (*p && std::strchr("-+ #0", *p))
            directive += *p++;
        if (*p == '*') {
            ++p;
            const long long width = va_arg(ap, int);
            if (width < 0)
                directive += '-';
            directive += std::to_string(width < 0 ? -width : width);
        } else {
            while (*p >= '0' && *p <= '9')
                directive += *p++;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = va_arg(ap, int);
                if (precision >= 0)
                    directive += "." + std::to_string(precision);
            } else {
                directive += '.';
                while (*p >= '0' && *p <= '9')
                    directive += *p++;
            }
        }
        std::string length;
        static const char* const kLengths[] = {"hh", "ll", "I64", "I32", "h", "l", "j", "z", "t", "L", "I"};
        for (const char* l : kLengths) {
            if (std::strncmp(p, l, std::strlen(l)) == 0) {
                length = l;
                p += length.size();
                break;
            }
        }
        const char conv = *p;
        std::string text;
        // The system's own names for the lengths of its 64-bit, 32-bit and
        // pointer-sized integers, in the standard spelling every runtime reads.
        const std::string standard = length == "I64" ? "ll" : length == "I32" ? "" : length == "I" ? "z" : length;
        if (conv == '\0' || !FormatArgument(directive + standard + conv, standard, conv, &ap, text)) {
            message += start;
            break;
        }
        ++p;
        message += tesvia::diag::EscapeLogText(text);
    }
    va_end(ap);
    return message;
}

// "[y-m-d h:m:s--ms] exe:" + message cut to fit + "\r\n".
std::string BuildRecord(const char* format, va_list args)
{
    const tesvia::os::LocalTime t = tesvia::os::Now();
    char head[128];
    std::snprintf(head, sizeof head, "[%d-%d-%d %d:%d:%d--%d] ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    std::string record = head;
    record += tesvia::diag::EscapeLogText(ProgramFileName());
    record += ':';
    if (record.size() > kMaxRecord - 2)
        record.resize(kMaxRecord - 2);

    const size_t room = kMaxRecord - 2 - record.size();
    const std::string message = ExpandFormat(format, args);
    record.append(message, 0, std::min(message.size(), room));
    record += "\r\n";
    return record;
}

std::string BuildRecordOf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string record;
    try {
        record = BuildRecord(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return record;
}

// The message of the record that stands for the records a log lost: it is
// written, in the log's own format, before the next record that can be.
const char kLostRecords[] = "%llu records of this log were lost: they could not be written";

// Appends `record` to the open file, after the record of the ones lost
// before it, in one unbuffered write, and closes the file. A write that
// fails (a full disk, a size limit) is cut off again, so the file keeps
// whole records only, and counts as lost. `lost` is the log's count, under
// its lock.
void WriteRecord(FILE* file, const std::string& record, uint64_t& lost)
{
    std::setvbuf(file, nullptr, _IONBF, 0);
    const long start = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    bool written = false;
    try {
        const std::string bytes =
            lost > 0 ? BuildRecordOf(kLostRecords, static_cast<unsigned long long>(lost)) + record
                     : record;
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    } catch (...) {
        // Out of memory for the two records: this one is lost too.
    }
    if (!written && start >= 0)
        tesvia::os::CutFile(file, start);
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        lost = 0;
    else
        ++lost;
}

void AppendRecord(const std::string& path, const std::string& record, uint64_t& lost)
{
    if (!tesvia::os::MakeFoldersForPath(path))
        return;
    if (FILE* file = std::fopen(path.c_str(), "ab+"))
        WriteRecord(file, record, lost);
}

// Records lost per information file (by the name InfoLog was given), under
// the information-log lock; never destroyed, as records may be written
// while the process ends.
std::map<std::string, uint64_t>& InfoLost()
{
    static std::map<std::string, uint64_t>* lost = new std::map<std::string, uint64_t>;
    return *lost;
}

// Records of the exception log lost; under the exception-log lock.
uint64_t g_ullExceptionLost = 0;

// The engine log stream's recovery, both under the log-line lock. Lines
// that failed to be written since the last good one, and whether the
// stream is failed on purpose (no file, a failed or second Init: later
// writes do nothing until the next good Init).
uint64_t g_ullStreamLost = 0;
bool g_bStreamSilenced = true;

// The program's folder does not move while it runs: built once.
const std::string& InfoFolder()
{
    // Never destroyed: records may be written while the process ends.
    static const std::string& folder =
        *new std::string(ProgramFolder() + tesvia::os::kPathSeparator + "log" +
                         tesvia::os::kPathSeparator + "information" + tesvia::os::kPathSeparator);
    return folder;
}

// The calls open on this thread (CInfoLogScope), and whether one of them
// found the log off already.
thread_local unsigned t_uCallDepth = 0;
thread_local bool t_bFoundOff = false;

// The information-log switch: the existence of the folder, learnt without a
// file-system query per record. While it is off, a change hint on the
// program folder and its "log" folder (which reports every folder made
// there) says when to test the folder once more; while it is on, the
// record's own open finds a folder that was removed. Hints are only hints:
// a missed removal costs nothing, as the open finds it, and a false one
// costs one test.
//
// The hint is raised by a watcher thread of the switch's own that sleeps on
// the watch, so a look at the switch while it is off and nothing changed is
// a memory read, not a system request. The thread never ends: it sleeps
// until the process ends (which takes it down with the process; nothing
// joins it) and only touches the immortal switch, and the engine stays
// loaded from its start on. Without it (no watch, no thread, or the engine
// could not be kept loaded) every look while the log is off tests the
// folder.
class CInfoSwitch {
public:
    CInfoSwitch() : m_eState(kUnknown), m_bWatching(false), m_uDeciding(0), m_bHint(false) {}

    // Any thread, before the information-log lock.
    bool IsOn()
    {
        if (m_eState.load(std::memory_order_acquire) == kOn)
            return true;
        if (t_uCallDepth > 0 && t_bFoundOff)
            return false;
        const bool on = Ask();
        if (t_uCallDepth > 0)
            t_bFoundOff = !on;
        return on;
    }

    // The record's open failed while the switch was on: the folder is gone
    // (the switch turns off) or only a sub-folder of the file name is
    // missing (true: make it and open again). Under the information-log
    // lock.
    bool StillThere()
    {
        std::lock_guard<std::mutex> guard(m_mtxSwitch);
        return Decide();
    }

private:
    enum State { kUnknown, kOff, kOn };

    bool Ask()
    {
        // Off with no hint raised needs no lock and no system request: many
        // workers find it so at once. The order of the looks matters. A
        // hint taken by another thread is cleared, but that thread counts
        // itself in m_uDeciding before it takes the hint and out only after
        // it has stored its answer, so this thread sees either the hint,
        // the count or the new state.
        if (m_bWatching.load() && !m_bHint.load() && m_uDeciding.load() == 0 &&
            m_eState.load() == kOff)
            return false;
        // Taking the hint and deciding are one step: a caller that finds
        // the hint taken by another waits here for that one's answer.
        std::lock_guard<std::mutex> guard(m_mtxSwitch);
        const State state = m_eState.load();
        if (state == kOn)
            return true;
        m_uDeciding.fetch_add(1);
        bool on = false;
        if (!(state == kOff && m_bWatching.load() && !TakeHint())) {
            if (!m_bWatching.load() && state == kUnknown)
                m_bWatching = StartWatcher();
            on = Decide();
        }
        m_uDeciding.fetch_sub(1);
        return on;
    }

    // The one file-system query: under m_mtxSwitch.
    bool Decide()
    {
        const bool exists = tesvia::os::PathExists(InfoFolder());
        m_eState.store(exists ? kOn : kOff);
        return exists;
    }

    // Once, under m_mtxSwitch. The thread runs before this returns: Wine
    // can end a process badly while one of its threads is still starting.
    bool StartWatcher()
    {
        if (!m_oWatch.Start(ProgramFolder(), "log") || !tesvia::os::KeepEngineLoaded())
            return false;
        try {
            std::unique_lock<std::mutex> lock(m_mtxHint);
            std::thread(&CInfoSwitch::Watch, this).detach();
            m_cvHint.wait(lock, [&] { return m_bWatcherRuns; });
            return true;
        } catch (...) {
            return false;
        }
    }

    // The watcher thread: raises the hint when the watch has a change and
    // sleeps until a decider has taken it. A watch that breaks leaves the
    // hint raised for good, so every look tests the folder from then on.
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mtxHint);
        m_bWatcherRuns = true;
        m_cvHint.notify_all();
        for (;;) {
            lock.unlock();
            const bool change = m_oWatch.WaitPending();
            lock.lock();
            m_bHint.store(true);
            if (!change) {
                m_bBroken = true;
                return;
            }
            m_cvHint.wait(lock, [&] { return !m_bHint.load(); });
        }
    }

    // Under m_mtxSwitch: whether the raised hint (if any) was a change.
    // The watch is re-armed before the hint is cleared, so a change after
    // the caller's test raises it again.
    bool TakeHint()
    {
        if (!m_bHint.load())
            return false;
        const bool changed = m_oWatch.Changed();
        {
            std::lock_guard<std::mutex> guard(m_mtxHint);
            if (m_bBroken)
                return true;
            m_bHint.store(false);
        }
        m_cvHint.notify_all();
        return changed;
    }

    std::atomic<State> m_eState;
    std::mutex m_mtxSwitch; // a leaf but for m_mtxHint; guards the watch's Start and Changed
    tesvia::os::CFolderWatch m_oWatch;
    std::atomic<bool> m_bWatching; // written once, under m_mtxSwitch
    std::atomic<unsigned> m_uDeciding; // threads between taking a hint and storing the answer
    std::atomic<bool> m_bHint; // written under m_mtxHint, read without it
    std::mutex m_mtxHint; // a leaf; guards the two fields below and the hint's writes
    std::condition_variable m_cvHint;
    bool m_bWatcherRuns = false;
    bool m_bBroken = false;
};

CInfoSwitch& InfoSwitch()
{
    // Immortal: records may be written while the process ends.
    static CInfoSwitch* info = new CInfoSwitch;
    return *info;
}

// Opens the record's file in the information folder without making that
// folder again: null when it is gone (the switch is then off).
FILE* OpenInfoFile(const std::string& folder, const std::string& path)
{
    if (FILE* file = std::fopen(path.c_str(), "ab+"))
        return file;
    if (!InfoSwitch().StillThere() || !tesvia::os::MakeFoldersBelow(folder, path))
        return nullptr;
    return std::fopen(path.c_str(), "ab+");
}

} // namespace

tesvia::log::CInfoLogScope::CInfoLogScope()
{
    if (t_uCallDepth++ == 0)
        t_bFoundOff = false;
}

tesvia::log::CInfoLogScope::~CInfoLogScope()
{
    --t_uCallDepth;
}

void CLogger::Init(const char* path)
{
    // After the stream was made, as AddExitHook asks.
    tesvia::os::AddExitHook(HoldStreamAtExit, tesvia::os::EXIT_LEAF);
    std::lock_guard<std::recursive_mutex> guard(StreamLock());
    // Failed on purpose from here on, unless a file is opened below.
    g_bStreamSilenced = true;
    if (m_fout.is_open()) {
        m_fout.setstate(std::ios::failbit);
        return;
    }
    // No path names no file: failed as for a file that cannot be opened.
    if (!path) {
        m_fout.setstate(std::ios::failbit);
        return;
    }
    // Unbuffered (set before the file is opened): each line is one write
    // (WriteLine), and one that fails keeps nothing for a later flush.
    m_fout.rdbuf()->pubsetbuf(nullptr, 0);
    m_fout.open(path, std::ios::out | std::ios::trunc);
    if (!m_fout.is_open()) {
        m_fout.setstate(std::ios::failbit);
        return;
    }
    g_bStreamSilenced = false;
    g_ullStreamLost = 0;
}

void CLogger::Uninit()
{
    std::lock_guard<std::recursive_mutex> guard(StreamLock());
    if (!m_fout.is_open()) {
        m_fout.setstate(std::ios::failbit);
        return;
    }
    m_fout.close();
}

void CLogger::WriteLine(const std::string& text)
{
    try {
        std::lock_guard<std::recursive_mutex> guard(StreamLock());
        if (!m_fout.good()) {
            if (g_bStreamSilenced || !m_fout.is_open())
                return;
            // A write failed before (a full disk, a size limit): try again.
            m_fout.clear();
        }
        std::string line;
        if (g_ullStreamLost > 0) {
            // On a line of its own: the line that failed may have been cut.
            line = "\r\n" + std::to_string(g_ullStreamLost) +
                   " lines of this log were lost: they could not be written\r\n";
        }
        line += tesvia::diag::EscapeLogText(text);
        line += "\r\n";
        // One write per line: the stream is unbuffered, so a write that
        // fails leaves nothing behind to come out later.
        m_fout.write(line.data(), static_cast<std::streamsize>(line.size()));
        m_fout.flush();
        if (m_fout.good())
            g_ullStreamLost = 0;
        else
            ++g_ullStreamLost;
    } catch (...) {
        // Logging never fails loudly.
    }
}

void CUtilityFunc::InfoLog(const char* fileName, const char* format, ...)
{
    try {
        // The folder's existence is the switch; asked before the lock, and
        // before anything of the record is made.
        if (!InfoSwitch().IsOn())
            return;
        const std::string& folder = InfoFolder();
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
        const std::string name = fileName ? fileName : "";
        if (FILE* file = OpenInfoFile(folder, folder + name))
            WriteRecord(file, record, InfoLost()[name]);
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
                     record, g_ullExceptionLost);
    } catch (...) {
    }
}
