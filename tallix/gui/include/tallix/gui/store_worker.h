// Work on the store that may take long, done on a thread of its own while
// this thread's event loop goes on: the windows repaint, and a Stop button
// or key can be pressed.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>

class QEventLoop;

class Cstore_worker : public QObject {
    Q_OBJECT

public:
    explicit Cstore_worker(QObject *parent = nullptr);

    // Runs work on its own thread and returns once it has ended, as exec()
    // of a dialog returns once the dialog is done. Meanwhile, and once more
    // as soon as the work has ended, tick(ended) runs on this thread every
    // few milliseconds; it gives true when it has caught up with what the
    // work has given it so far. run() returns when the work has ended and
    // tick caught up, or as soon as the work has ended after the
    // application began to quit.
    //
    // Nothing else may use the store meanwhile: its connection serves one
    // thread at a time. A second run while one runs does nothing.
    void run(const std::function<void()> &work, const std::function<bool(bool ended)> &tick);
    bool isRunning() const { return m_running; }

    // Asks the running work to stop; the work reads stopFlag().
    void stop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }
    const std::atomic<bool> *stopFlag() const { return &m_stop; }

private slots:
    void onTick();

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    bool m_running = false;
    // Set while run() waits.
    const std::function<bool(bool)> *m_tick = nullptr;
    QEventLoop *m_loop = nullptr;
};
