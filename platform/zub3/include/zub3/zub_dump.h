// Crash dumps.
#pragma once

#include "zub3/zub_types.h"

// From now on a crash of the process leaves one dump file in dir, named
// "<program>-<pid>-<unix time>.dump" (".dmp" on Windows), and the process
// then ends as the crash would have ended it.
// Linux: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT count as crashes; the
// file is text: the signal, its code, the fault address, the sender when
// the signal was sent, and a backtrace. The handler runs on a stack of its
// own, so a stack overflow still leaves a dump (on the thread that installs
// the handler and on Czub_thread threads started after that).
// Windows: an unhandled exception leaves a minidump.
// ERR_INVALID for a null or empty dir, ERR_NOT_FOUND when dir is not a
// directory, ERR_TOO_LONG when the file name would not fit a path; the
// handler is not installed then. A later call replaces the directory; do not
// call it while a crash may be under way on another thread.
EerrNo dump_install_handler(const char *dir);
