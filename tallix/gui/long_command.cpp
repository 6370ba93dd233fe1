#include "tallix/gui/long_command.h"

#include <QApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// A command at least this long hands memory back before it returns.
const qint64 kTrimAtOnceMs = 1000;

bool s_trimPending = false;

void trimNow()
{
    s_trimPending = false;
    malloc_trim(0);
}
#endif

} // namespace

Clong_command::Clong_command()
{
    m_running.start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

Clong_command::~Clong_command()
{
    QApplication::restoreOverrideCursor();
#if defined(__GLIBC__)
    // A command over a big file frees about as much as it takes (the rows
    // it replaced, the file's text). The C library keeps freed memory for
    // later, scattered between blocks still in use; without this, the
    // viewer would hold on to a third more than its records need after a
    // few commands on a million records.
    //
    // Handing pages back costs time in proportion to them: some 35 ms after
    // a table of a million rows. A long command hides that; a quick one (a
    // Caller query replacing such a table takes a few milliseconds) would
    // take many times longer, so there it waits until the event loop has
    // shown the new table.
    if (m_running.elapsed() >= kTrimAtOnceMs || !QCoreApplication::instance()) {
        trimNow();
    } else if (!s_trimPending) {
        s_trimPending = true;
        QTimer::singleShot(0, &trimNow);
    }
#endif
}
