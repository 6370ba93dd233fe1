// The viewer's store past its memory budget, in the program as it runs: its
// temporary file lies in the user's cache directory without a name, so a
// viewer killed in the middle leaves nothing there, and the next start
// removes what a viewer that died as the file was made could leave.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_store_file : public QObject {
    Q_OBJECT
private slots:
    void killedViewerLeavesNothingAndTheNextStartCleansUp();
};

namespace {

// The files the process has open in dir whose names are gone, and the
// bytes of the largest, as the system lists its descriptors.
qint64 largestNamelessFile(qint64 pid, const QString &dir)
{
    const QString prefix = QFileInfo(dir).canonicalFilePath() + QLatin1Char('/');
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    qint64 largest = -1;
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char link[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), link, sizeof link);
        const QString target = QFile::decodeName(QByteArray(link, n > 0 ? static_cast<int>(n) : 0));
        if (!target.startsWith(prefix) || !target.endsWith(QLatin1String(" (deleted)")))
            continue;
        struct stat st;
        if (::stat(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), &st) == 0)
            largest = std::max<qint64>(largest, st.st_size);
    }
    return largest;
}

// Waits up to 30 s for the viewer's store to go past a megabyte on disk.
bool waitForSpill(const QProcess &viewer, const QString &dir)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 30000 && viewer.state() == QProcess::Running) {
        if (largestNamelessFile(viewer.processId(), dir) > (qint64(1) << 20))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void startViewer(QProcess &viewer, const QString &cache, const QString &file)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CACHE_HOME", cache);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(environment);
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.start(QStringLiteral(TALLIX_EXE), {QStringLiteral("--store-memory"), QStringLiteral("1"), file});
}

} // namespace

void tst_store_file::killedViewerLeavesNothingAndTheNextStartCleansUp()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString cache = base.filePath("cache");
    const QString dir = cache + "/tallix";
    // Some 10 MB of pages, ten times the budget.
    const QString file = base.filePath("day.cdr");
    QCOMPARE(QProcess::execute(QStringLiteral(CDRGEN), {"--format", "bin", "--count", "40000", "--out", file}), 0);

    QProcess viewer;
    startViewer(viewer, cache, file);
    QVERIFY(viewer.waitForStarted());
    QVERIFY2(waitForSpill(viewer, dir), "the store went on in a file of the cache directory");
    QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    ::kill(static_cast<pid_t>(viewer.processId()), SIGKILL);
    QVERIFY(viewer.waitForFinished());
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // What a viewer killed between the engine's making its file and taking
    // the name away would leave, an hour ago; and one of a viewer that is
    // making its file this very moment.
    const QString stale = dir + "/etilqs_3b1f0c9d2e7a6b45";
    const QString fresh = dir + "/etilqs_77aa01c3d4e5f601";
    for (const QString &name : {stale, fresh}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("pages");
    }
    {
        QFile f(stale);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QProcess again;
    startViewer(again, cache, file);
    QVERIFY(again.waitForStarted());
    QVERIFY(waitForSpill(again, dir));
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({QFileInfo(fresh).fileName()}));
    ::kill(static_cast<pid_t>(again.processId()), SIGKILL);
    QVERIFY(again.waitForFinished());
}

QTEST_GUILESS_MAIN(tst_store_file)
#include "tst_store_file.moc"
