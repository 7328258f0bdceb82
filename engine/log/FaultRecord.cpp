// The exception-log record of a hardware fault inside a marked call.
#include "FaultRecord.h"

#include <csignal>
#include <cstring>
#include <string>

#include "../os/Platform.h"

namespace {

thread_local const tesvia::log::CFaultSite* t_pFaultSite = nullptr;

// What the record needs besides the call, prepared when the engine loads:
// the program's file name and the exception log's folder and path.
char g_aExe[512];
char g_aFolder[4096];
char g_aPath[4200];

// A record in a buffer of static storage: nothing is allocated while the
// faulting process ends. Bytes that do not fit are dropped.
class CRecord {
public:
    CRecord() : m_uLength(0) {}
    void Text(const char* text)
    {
        for (; *text; ++text)
            Byte(*text);
    }
    void Number(unsigned long long value)
    {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n)
            Byte(digits[--n]);
    }
    void Hex(uint32_t value)
    {
        const char* const kDigits = "0123456789ABCDEF";
        Text("0x");
        for (int shift = 28; shift >= 0; shift -= 4)
            Byte(kDigits[(value >> shift) & 0xF]);
    }
    // Outside text by the rule of the engine's logs (EscapeLogText, which
    // this cannot call: it allocates): every control byte becomes "\xNN",
    // every other byte stays. At most 200 bytes of it.
    void Escaped(const std::string* text)
    {
        const char* const kDigits = "0123456789ABCDEF";
        const size_t shown = text ? (text->size() < 200 ? text->size() : 200) : 0;
        for (size_t i = 0; i < shown; ++i) {
            const unsigned char c = static_cast<unsigned char>((*text)[i]);
            if (c < 0x20 || c == 0x7F) {
                Text("\\x");
                Byte(kDigits[c >> 4]);
                Byte(kDigits[c & 0xF]);
            } else {
                Byte(static_cast<char>(c));
            }
        }
        if (text && text->size() > shown)
            Text(" ...");
    }
    void End()
    {
        m_aBytes[m_uLength++] = '\r';
        m_aBytes[m_uLength++] = '\n';
    }
    const char* Data() const { return m_aBytes; }
    size_t Length() const { return m_uLength; }

private:
    void Byte(char c)
    {
        // Room is kept for the record's "\r\n".
        if (m_uLength < sizeof m_aBytes - 2)
            m_aBytes[m_uLength++] = c;
    }

    char m_aBytes[4095];
    size_t m_uLength;
};

// One record per process: a second fault while the first one's record is
// written (another thread, or the write itself) adds nothing.
volatile sig_atomic_t g_iNoted = 0;

void NoteFault(uint32_t code, const char* name)
{
    const tesvia::log::CFaultSite* site = t_pFaultSite;
    if (!site || g_iNoted)
        return;
    g_iNoted = 1;
    static CRecord record;
    const tesvia::os::LocalTime t = tesvia::os::NowInFault();
    record.Text("[");
    const int fields[] = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
    const char* const separators[] = {"-", "-", " ", ":", ":", "--", "] "};
    for (int i = 0; i < 7; ++i) {
        record.Number(static_cast<unsigned long long>(fields[i] < 0 ? 0 : fields[i]));
        record.Text(separators[i]);
    }
    record.Text(g_aExe);
    record.Text(":Fault: ");
    record.Text(name);
    record.Text(" (");
    record.Hex(code);
    if (site->m_eKind == tesvia::log::CFaultSite::MODULE_FUNCTION) {
        record.Text(") in module function ");
        record.Escaped(site->m_pWhat);
        record.Text(" of ");
        record.Escaped(site->m_pWhere);
    } else {
        record.Text(") in native function ");
        record.Escaped(site->m_pWhat);
        record.Text(" of bridge ");
        record.Escaped(site->m_pWhere);
    }
    record.Text(" called by Flash id ");
    if (site->m_iFlashID < 0) {
        record.Text("-");
        record.Number(0ull - static_cast<unsigned long long>(static_cast<long long>(site->m_iFlashID)));
    } else {
        record.Number(static_cast<unsigned long long>(site->m_iFlashID));
    }
    record.Text("; the process ends");
    record.End();
    tesvia::os::AppendInFault(g_aFolder, g_aPath, record.Data(), record.Length());
}

void Copy(char* to, size_t room, const std::string& text)
{
    const size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// Made when the engine is loaded: the paths, then the watch.
struct CFaultWatch {
    CFaultWatch()
    {
        const std::string program = tesvia::os::ProgramPath();
        const std::string::size_type cut = program.rfind(tesvia::os::kPathSeparator);
        const std::string folder =
            (cut == std::string::npos ? std::string() : program.substr(0, cut)) +
            tesvia::os::kPathSeparator + "log";
        Copy(g_aExe, sizeof g_aExe, cut == std::string::npos ? program : program.substr(cut + 1));
        Copy(g_aFolder, sizeof g_aFolder, folder);
        Copy(g_aPath, sizeof g_aPath, folder + tesvia::os::kPathSeparator + "Exception.log");
        // Reads the zone's offset for the fault's clock once before any fault.
        tesvia::os::Now();
        tesvia::os::WatchFaults(NoteFault);
    }
} g_oFaultWatch;

} // namespace

tesvia::log::CFaultScope::CFaultScope(const CFaultSite& site) : m_pOuter(t_pFaultSite)
{
    t_pFaultSite = &site;
}

tesvia::log::CFaultScope::~CFaultScope() { t_pFaultSite = m_pOuter; }
