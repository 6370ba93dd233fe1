// Inside the base library: per-thread preparation for the crash handler.
#pragma once

// While it lives, the thread that made it has what the crash handler needs
// to run when the thread's own stack is exhausted: an alternate signal stack
// on POSIX, a stack guarantee on Windows. Does nothing while no crash
// handler is installed, or when the thread already has a large enough
// alternate stack (a sanitizer's, say).
class ZubDumpThreadGuard {
public:
    ZubDumpThreadGuard();
    ~ZubDumpThreadGuard();
    ZubDumpThreadGuard(const ZubDumpThreadGuard &) = delete;
    ZubDumpThreadGuard &operator=(const ZubDumpThreadGuard &) = delete;

private:
    void *m_stack;
};
