// A long command's progress in the status bar, and the window kept painted
// meanwhile, also while one statement of the store runs long.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

#include "tallix/gui/long_command.h"

class QAbstractButton;
class QLabel;
class QProgressBar;
class Ccdr_store;

// Work that runs longer than about half a second (or sooner, when asked)
// shows a progress bar with its task, and the events of the window are
// handled every tenth of a second so that it repaints. Meanwhile the store's
// commands are off and user input is dropped, so that nothing the user does
// can start a second command in the middle of the first; only the Stop
// button beside the bar and Esc are heard, and ask the command to stop.
class Cwork_progress : public QObject {
    Q_OBJECT

public:
    // task: the status bar's text, showing the task while working and
    // given back its own text after, unless the command has said something
    // there meanwhile; bar and
    // stop: the progress bar and the Stop button, shown only then; store:
    // the store the commands work on, whose engine keeps the window painted
    // and stops with the command. setCommandsEnabled switches the store's
    // commands.
    Cwork_progress(QLabel *task, QProgressBar *bar, QAbstractButton *stop, Ccdr_store *store,
                   std::function<void(bool)> setCommandsEnabled, QObject *parent);

    // One command's work while it lives, a long command (busy cursor, memory
    // handed back at its end); nested ones count as the outer one.
    class Command {
    public:
        explicit Command(Cwork_progress *progress);
        ~Command();
        Command(const Command &) = delete;
        Command &operator=(const Command &) = delete;

    private:
        Clong_command m_busy;
        Cwork_progress *m_progress;
    };

    // Waits, as a command of its own with the bar and Stop, for the store's
    // indexes that may be on their way; false when the user stopped it.
    bool waitForIndexes();

    // What is being done, e.g. the file being read.
    void setTask(const QString &text);
    // The same for work known to be long (reading a file): shown and
    // painted at once.
    void showTask(const QString &text);
    // Cheap enough for every record: true now and then during a command,
    // when reach() should be told how far the work is.
    bool due() { return m_depth > 0 && ++m_calls >= kCallsPerLook; }
    // done of total (in any unit; total 0: unknown, done counts items).
    // False once the user has asked the command to stop.
    bool reach(qint64 done, qint64 total);
    // Paints the window when it is time to, the bar as it was; false once
    // the user has asked the command to stop.
    bool keepPainted();
    // A command is running: work that comes by itself (a file followed)
    // waits until it has ended.
    bool busy() const { return m_depth > 0; }
    // The user has asked the running command to stop (Stop or Esc).
    bool stopRequested() const { return m_stopRequested; }

public slots:
    void requestStop();
    // True while the bar is up, events are handled and input dropped.
    bool isShown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum { kCallsPerLook = 1024 };

    void show();
    void paint();
    void lookAtEvents();
    // The task label shows text, as the work's own.
    void putTask(const QString &text);

    QLabel *m_task;
    QProgressBar *m_bar;
    QAbstractButton *m_stop;
    Ccdr_store *m_store;
    std::function<void(bool)> m_setCommandsEnabled;
    QElapsedTimer m_clock;
    QString m_taskText;
    QString m_textBefore; // the task label's text before the work showed there
    QString m_textPut;    // the last text the work showed there
    qint64 m_done;
    qint64 m_total;
    qint64 m_painted; // m_clock's time of the last painting
    qint64 m_looked;  // and of the last look at the window's events
    int m_depth;
    int m_calls;
    bool m_shown;
    bool m_painting;
    bool m_stopRequested;
};
