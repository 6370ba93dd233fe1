#include "zub3/zub_dump.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zub3/zub_fs.h"
#include "zub_dump_thread.h"

#ifdef _WIN32
#include <windows.h>
// windows.h must come first.
#include <dbghelp.h>
#else
#include <cerrno>
#include <csignal>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace {

// "<dir><sep><program>-", built at install time so that the crash handler
// only has to add the process id and the time.
char g_pathPrefix[4096];
size_t g_pathPrefixLen = 0;
std::atomic<bool> g_installed{false};
// Set by the first thread that enters the handler; lock-free, so usable
// inside a signal handler.
std::atomic<int> g_crashing{0};

// Room the handler needs behind the prefix: two 20-digit numbers, "-",
// ".dump" and the terminating zero.
const size_t kNameTailRoom = 20 + 1 + 20 + 5 + 1;

// Decimal text of value into buf (at least 21 bytes), no zero; gives the
// length. Used inside the crash handler, where snprintf is not safe.
size_t formatDecimal(char *buf, long long value)
{
    char digits[20];
    size_t n = 0;
    bool negative = value < 0;
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    size_t len = 0;
    if (negative)
        buf[len++] = '-';
    while (n > 0)
        buf[len++] = digits[--n];
    return len;
}

// Builds "<prefix><pid>-<seconds><ext>" into path, which holds
// sizeof(g_pathPrefix) + kNameTailRoom bytes.
void buildDumpPath(char *path, long long pid, long long seconds, const char *ext)
{
    size_t len = g_pathPrefixLen;
    memcpy(path, g_pathPrefix, len);
    len += formatDecimal(path + len, pid);
    path[len++] = '-';
    len += formatDecimal(path + len, seconds);
    size_t extLen = strlen(ext);
    memcpy(path + len, ext, extLen);
    path[len + extLen] = '\0';
}

// Fills g_pathPrefix from dir and the program's name; false when it would
// not leave room for the rest of the file name.
bool buildPathPrefix(const char *dir, const char *program)
{
    size_t dirLen = strlen(dir);
    size_t progLen = strlen(program);
    bool needSep = !ZubIsPathSeparator(dir[dirLen - 1]);
    size_t total = dirLen + (needSep ? 1 : 0) + progLen + 1;
    if (total + kNameTailRoom > sizeof g_pathPrefix)
        return false;
    size_t len = 0;
    memcpy(g_pathPrefix, dir, dirLen);
    len = dirLen;
    if (needSep)
#ifdef _WIN32
        g_pathPrefix[len++] = '\\';
#else
        g_pathPrefix[len++] = '/';
#endif
    memcpy(g_pathPrefix + len, program, progLen);
    len += progLen;
    g_pathPrefix[len++] = '-';
    g_pathPrefix[len] = '\0';
    g_pathPrefixLen = len;
    return true;
}

#ifdef _WIN32

char g_programName[MAX_PATH];

const char *programName()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return "process";
    const char *base = path;
    for (const char *p = path; *p; ++p) {
        if (*p == '\\' || *p == '/')
            base = p + 1;
    }
    size_t len = strlen(base);
    if (len > 4 && _stricmp(base + len - 4, ".exe") == 0)
        len -= 4;
    if (len == 0)
        return "process";
    memcpy(g_programName, base, len);
    g_programName[len] = '\0';
    return g_programName;
}

// Enough stack for the filter to write a minidump after a stack overflow.
const ULONG kStackGuarantee = 64 * 1024;

void guaranteeStack()
{
    ULONG size = kStackGuarantee;
    SetThreadStackGuarantee(&size);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *exception)
{
    int expected = 0;
    if (!g_crashing.compare_exchange_strong(expected, 1))
        return EXCEPTION_CONTINUE_SEARCH;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    // 100 ns ticks since 1601 to seconds since 1970.
    long long seconds = static_cast<long long>(t.QuadPart / 10000000ULL) - 11644473600LL;
    char path[sizeof g_pathPrefix + kNameTailRoom];
    buildDumpPath(path, static_cast<long long>(GetCurrentProcessId()), seconds, ".dmp");
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info;
        info.ThreadId = GetCurrentThreadId();
        info.ExceptionPointers = exception;
        info.ClientPointers = FALSE;
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                          static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo),
                          &info, nullptr, nullptr);
        CloseHandle(file);
    }
    // Let the system end the process as it would have without us.
    return EXCEPTION_CONTINUE_SEARCH;
}

#else // POSIX

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const size_t kAltStackSize = 64 * 1024;
// An alternate stack already set up (by a sanitizer, say) is kept when it
// is at least this large.
const size_t kMinAltStackSize = 32 * 1024;

const char *programName()
{
#ifdef __GLIBC__
    if (program_invocation_short_name && *program_invocation_short_name)
        return program_invocation_short_name;
#endif
    return "process";
}

size_t pageSize()
{
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : 4096;
}

// Gives the calling thread an alternate signal stack with a guard page below
// it; returns the mapping, or null when the thread keeps the one it has or
// none could be had.
void *setUpAltStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kMinAltStackSize)
        return nullptr;
    size_t guard = pageSize();
    void *mem = mmap(nullptr, guard + kAltStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return nullptr;
    mprotect(mem, guard, PROT_NONE);
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = static_cast<char *>(mem) + guard;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mem, guard + kAltStackSize);
        return nullptr;
    }
    return mem;
}

void releaseAltStack(void *mem)
{
    size_t guard = pageSize();
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char *>(mem) + guard) {
        stack_t off;
        memset(&off, 0, sizeof off);
        off.ss_flags = SS_DISABLE;
        if (sigaltstack(&off, nullptr) != 0)
            return; // in use right now: better to leak it than to pull it away
    }
    munmap(mem, guard + kAltStackSize);
}

// Everything below runs inside the crash handler: only open, write, close
// and the like; no heap, no stdio.

void writeText(int fd, const char *text)
{
    size_t len = strlen(text);
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

void writeDecimal(int fd, long long value)
{
    char buf[24];
    size_t len = formatDecimal(buf, value);
    buf[len] = '\0';
    writeText(fd, buf);
}

void writeHex(int fd, uintptr_t value)
{
    char buf[2 + 2 * sizeof(uintptr_t) + 1];
    buf[0] = '0';
    buf[1] = 'x';
    for (size_t i = 0; i < 2 * sizeof(uintptr_t); ++i) {
        unsigned nibble = static_cast<unsigned>(value >> (4 * (2 * sizeof(uintptr_t) - 1 - i))) & 0xfu;
        buf[2 + i] = "0123456789abcdef"[nibble];
    }
    buf[sizeof buf - 1] = '\0';
    writeText(fd, buf);
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

uintptr_t programCounter(void *context)
{
    if (!context)
        return 0;
#if defined(__linux__) && defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__linux__) && defined(__aarch64__)
    return static_cast<uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.pc);
#else
    return 0;
#endif
}

void writeDump(int sig, siginfo_t *info, void *context)
{
    struct timespec now;
    long long seconds = clock_gettime(CLOCK_REALTIME, &now) == 0 ? static_cast<long long>(now.tv_sec) : 0;
    char path[sizeof g_pathPrefix + kNameTailRoom];
    buildDumpPath(path, static_cast<long long>(getpid()), seconds, ".dump");
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "signal: ");
    writeDecimal(fd, sig);
    writeText(fd, " (");
    writeText(fd, signalName(sig));
    writeText(fd, ")\ncode: ");
    writeDecimal(fd, info ? info->si_code : 0);
    if (info && info->si_code <= 0) {
        // Sent by someone (kill, raise, abort) rather than raised by a fault.
        writeText(fd, "\nsent by pid: ");
        writeDecimal(fd, info->si_pid);
    } else {
        writeText(fd, "\naddress: ");
        writeHex(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    }
    uintptr_t pc = programCounter(context);
    if (pc != 0) {
        writeText(fd, "\npc: ");
        writeHex(fd, pc);
    }
    writeText(fd, "\npid: ");
    writeDecimal(fd, getpid());
    writeText(fd, "\ntime: ");
    writeDecimal(fd, seconds);
    writeText(fd, "\nbacktrace:\n");
    void *frames[64];
    int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, fd);
    close(fd);
}

void restoreDefault(int sig)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void onCrashSignal(int sig, siginfo_t *info, void *context)
{
    int expected = 0;
    if (g_crashing.compare_exchange_strong(expected, 1)) {
        writeDump(sig, info, context);
        for (int s : kCrashSignals)
            restoreDefault(s);
    } else {
        // Another thread is writing the one dump and will end the process;
        // wait for that, but not forever.
        for (int i = 0; i < 500; ++i) {
            struct timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        restoreDefault(sig);
    }
    // The signal is blocked while we are here, so this stays pending and
    // ends the process, with the default action, as soon as we return; for
    // a fault, before the faulting instruction could run again.
    raise(sig);
}

#endif

} // namespace

ZubDumpThreadGuard::ZubDumpThreadGuard() : m_stack(nullptr)
{
    if (!g_installed.load())
        return;
#ifdef _WIN32
    guaranteeStack();
#else
    m_stack = setUpAltStack();
#endif
}

ZubDumpThreadGuard::~ZubDumpThreadGuard()
{
#ifndef _WIN32
    if (m_stack)
        releaseAltStack(m_stack);
#endif
}

EerrNo dump_install_handler(const char *dir)
{
    if (!dir || !*dir)
        return ERR_INVALID;
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(dir);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERR_NOT_FOUND;
    if (!buildPathPrefix(dir, programName()))
        return ERR_TOO_LONG;
    guaranteeStack();
    SetUnhandledExceptionFilter(onUnhandledException);
#else
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return ERR_NOT_FOUND;
    if (!buildPathPrefix(dir, programName()))
        return ERR_TOO_LONG;
    // The first backtrace() loads the unwinder, which takes locks and heap
    // memory: it must not happen for the first time inside the handler.
    void *frames[4];
    backtrace(frames, 4);
    // Kept for the life of the thread that installs the handler.
    static thread_local bool hasAltStack = false;
    if (!hasAltStack) {
        setUpAltStack();
        hasAltStack = true;
    }
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onCrashSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : kCrashSignals)
        sigaddset(&sa.sa_mask, s);
    for (int s : kCrashSignals)
        sigaction(s, &sa, nullptr);
#endif
    g_installed = true;
    return ERR_OK;
}
