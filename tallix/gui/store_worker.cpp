#include "tallix/gui/store_worker.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace {

// Often enough for rows to show as they come, and for the window to
// repaint between ticks.
const int kTickMs = 15;

} // namespace

Cstore_worker::Cstore_worker(QObject *parent) : QObject(parent)
{
}

void Cstore_worker::run(const std::function<void()> &work, const std::function<bool(bool ended)> &tick)
{
    if (m_running)
        return;
    m_running = true;
    m_stop.store(false);
    m_ended.store(false);

    QEventLoop loop;
    m_loop = &loop;
    m_tick = &tick;
    QTimer timer;
    connect(&timer, SIGNAL(timeout()), this, SLOT(onTick()));
    timer.start(kTickMs);
    std::thread thread([this, &work] {
        work();
        m_ended.store(true);
        // The last tick at once rather than at the next beat: a quick
        // statement is then done in a moment.
        QMetaObject::invokeMethod(this, "onTick", Qt::QueuedConnection);
    });
    loop.exec();
    timer.stop();
    // The loop also ends when the application quits; the work must not
    // outlive this call, so it is told to stop.
    if (!m_ended.load())
        stop();
    thread.join();

    m_tick = nullptr;
    m_loop = nullptr;
    m_running = false;
}

void Cstore_worker::onTick()
{
    // A tick posted by a run that has returned finds nothing to do.
    if (!m_tick)
        return;
    const bool ended = m_ended.load();
    if ((*m_tick)(ended) && ended)
        m_loop->quit();
}
