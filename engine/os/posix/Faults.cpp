// Hardware faults through signal handlers that note the fault and then hand
// the signal on to whoever had it before.
#include "../Platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tesvia {
namespace os {

namespace {

struct CWatched {
    int m_iSignal;
    const char* m_pName;
};
const CWatched kWatched[] = {
    {SIGSEGV, "invalid memory access (SIGSEGV)"},
    {SIGBUS, "bus error (SIGBUS)"},
    {SIGFPE, "arithmetic fault (SIGFPE)"},
    {SIGILL, "illegal instruction (SIGILL)"},
};
const size_t kCount = sizeof kWatched / sizeof kWatched[0];

FaultNote g_pNote = nullptr;
// What each signal had before; written once, before our handler is set.
struct sigaction g_aPrevious[kCount];

void OnFault(int signal, siginfo_t* info, void* context)
{
    size_t i = 0;
    while (i < kCount && kWatched[i].m_iSignal != signal)
        ++i;
    if (i == kCount)
        return;
    // Only what the hardware raised: si_code > 0 is set by the kernel for a
    // fault, never for kill() or raise().
    const bool hardware = info && info->si_code > 0;
    const int saved = errno;
    if (hardware && g_pNote)
        g_pNote(static_cast<uint32_t>(signal), kWatched[i].m_pName);
    errno = saved;
    const struct sigaction& previous = g_aPrevious[i];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // The system's own end: with the default action back, the faulting
    // instruction runs again and faults for good; a sent signal comes again.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    if (!hardware)
        raise(signal);
}

} // namespace

void WatchFaults(FaultNote note)
{
    g_pNote = note;
    for (size_t i = 0; i < kCount; ++i) {
        struct sigaction action = {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kWatched[i].m_iSignal, nullptr, &g_aPrevious[i]);
        sigaction(kWatched[i].m_iSignal, &action, nullptr);
    }
}

namespace {

// The local zone's offset from UTC in seconds, as Now() last saw it.
std::atomic<long> g_lZoneOffset(0);

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
void CivilFromDays(long long days, int& year, int& month, int& day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

// Called by Now() (Platform.cpp) with what the zone rules gave it.
void NoteZoneOffset(long seconds)
{
    g_lZoneOffset.store(seconds, std::memory_order_relaxed);
}

LocalTime NowInFault()
{
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + g_lZoneOffset.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long second = local % 86400;
    if (second < 0) {
        second += 86400;
        --days;
    }
    LocalTime t = {};
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(second / 3600);
    t.minute = static_cast<int>(second / 60 % 60);
    t.second = static_cast<int>(second % 60);
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

bool AppendInFault(const char* folder, const char* path, const char* bytes, size_t size)
{
    mkdir(folder, 0777);
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
        return false;
    const ssize_t written = write(file, bytes, size);
    close(file);
    return written == static_cast<ssize_t>(size);
}

} // namespace os
} // namespace tesvia
