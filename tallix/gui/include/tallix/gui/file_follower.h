// The window's side of following a file: when to read what was appended.
#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "tallix/core/cdr_import.h"

#include "tallix/core/follow_tally.h"

class Ccdr_follow;
class Ccdr_store;
struct Ccdr_texts;

// Says due() soon after the file or its folder changes, and once a second
// in any case (for file systems that tell of no change, and to notice a
// name that has stayed gone). Changes that come in a burst give one due():
// a writer's every record does not cost a poll of its own.
class Cfile_follower : public QObject {
    Q_OBJECT

public:
    // path as the user gave it; the reader follows the file by it.
    Cfile_follower(const QString &path, QObject *parent = nullptr);
    ~Cfile_follower() override;

    Ccdr_follow &reader() { return *m_reader; }
    // The file as Open reads it, from where it was read up to.
    Ccdr_import_source source();
    // Reads into the store what was appended since, and counts it in the
    // tally as one the table shows when inView.
    Ccdr_import_result readOn(Ccdr_store &store, bool inView);
    const QString &path() const { return m_path; }
    // Watches the name again: a file replaced or deleted drops out of the
    // watcher. Called after each poll.
    void rewatch();
    // Asks for another due() soon, e.g. after a poll that had to wait.
    void pollSoon();

    // What following has brought, kept up by the window.
    Cfollow_tally &tally() { return m_tally; }

signals:
    void due();

private slots:
    void changed();

private:
    QString m_path;
    std::unique_ptr<Ccdr_follow> m_reader;
    Cfollow_tally m_tally; // after m_reader, whose name it takes
    QFileSystemWatcher m_watcher;
    QTimer m_soon;
    QTimer m_fallback;
};
