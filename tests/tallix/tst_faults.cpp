// Faults the viewer must survive without losing what it holds: files that
// change or vanish between the Open dialog and the read, files that are no
// CDR files or no files at all, a Save as over a file someone is reading,
// and whatever the user does to the store in the SQL console.
#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cdr_bytes.h"
#include "cdr_csv_text.h"
#include "cdr_test_util.h"
#include "dialog_answer.h"
#include "stowix2/db_savepoint.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_read_report.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/message_input.h"

namespace {

QByteArray csvLine(const QByteArray &caller, const QByteArray &fci = QByteArray())
{
    return "0,\"" + caller + "\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"" + fci + "\"\r\n";
}

// The most memory the process has held so far, in MiB.
long peakRssMiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}


} // namespace

class tst_faults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void openFaults_data();
    void openFaults();
    void openSparseZeros();
    void openHugeCsvLine_data();
    void openHugeCsvLine();

    void saveOverFileBeingRead();

    void commandsAfterTableDropped();
    void longStatementOnBigStore();
    void attachDatabase();
    void loadExtensionRefused();

private:
    QStringList tableCallers() const;
    QStringList queryAllCallers();
    // Opens `names` (in the test directory) through the File / Open dialog;
    // `between` runs once the dialog has been accepted, before any file is
    // read. Gives the seconds the command took.
    double openThroughDialog(const QStringList &names, const std::function<void()> &between = {});
    // Save as through its dialog, confirming a replacement; the warning
    // shown, if any.
    QString saveThroughDialog(const QString &target);
    QString runInConsole(const QByteArray &statement);

    QTemporaryDir dir;
    Cfrm_main *window = nullptr;
    Cfrm_sql_query *console = nullptr;
    QTextEdit *transcript = nullptr;
};

void tst_faults::initTestCase()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QVERIFY(dir.isValid());
    // Readable by the unprivileged user that the "unreadable" case reads as.
    QCOMPARE(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    window = new Cfrm_main;
    window->show();
    console = window->findChild<Cfrm_sql_query *>();
    QVERIFY(console);
    for (QTextEdit *edit : console->findChildren<QTextEdit *>()) {
        if (!qobject_cast<MessageInput *>(edit))
            transcript = edit;
    }
    QVERIFY(transcript);

    QVERIFY(writeFile(dir.filePath("good.cdr"), binRecord(5, 0, "g1", "") + binRecord(0, 0, "g2", "")));
    QVERIFY(writeFile(dir.filePath("after.csv"), kHeader + csvLine("c1")));
}

void tst_faults::init()
{
    CdrDbOpen(); // a fresh store: some tests take the table away
    window->clearCdrRows();
    transcript->clear();
}

QStringList tst_faults::tableCallers() const
{
    return tableColumn(window, 1);
}

// What the store holds, as Query / All shows it.
QStringList tst_faults::queryAllCallers()
{
    window->findChild<QAction *>("action_QueryAll")->trigger();
    return tableCallers();
}

double tst_faults::openThroughDialog(const QStringList &names, const std::function<void()> &between)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << '"' + name + '"';
    bool answered = false;
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        answered = true;
        d->setDirectory(dir.path());
        d->findChild<QLineEdit *>("fileNameEdit")->setText(quoted.join(' '));
        if (between)
            QObject::connect(d, &QDialog::accepted, between);
        acceptFileDialog(d);
    });
    QElapsedTimer timer;
    timer.start();
    window->findChild<QAction *>("action_Open")->trigger();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!answered)
        QTest::qFail("the Open dialog never came", __FILE__, __LINE__);
    return seconds;
}

QString tst_faults::saveThroughDialog(const QString &target)
{
    auto watching = std::make_shared<bool>(true);
    auto warning = std::make_shared<QString>();
    auto answered = std::make_shared<bool>(false);
    const bool exists = QFileInfo::exists(target);
    answerNextDialog<QFileDialog>([=](QFileDialog *d) {
        *answered = true;
        d->findChild<QLineEdit *>("fileNameEdit")->setText(target);
        auto catchWarning = [=]() {
            watchForDialog<QMessageBox>(watching, [=](QMessageBox *box) {
                *warning = box->text();
                box->accept();
            });
        };
        if (exists) {
            // The dialog asks before a file is replaced.
            answerNextDialog<QMessageBox>([=](QMessageBox *confirm) {
                confirm->button(QMessageBox::Yes)->click();
                catchWarning();
            });
        } else {
            catchWarning();
        }
        acceptFileDialog(d);
    });
    // A warning is shown before the command returns.
    window->findChild<QAction *>("action_Save_as")->trigger();
    *watching = false;
    if (!*answered)
        QTest::qFail("the Save as dialog never came", __FILE__, __LINE__);
    return *warning;
}

QString tst_faults::runInConsole(const QByteArray &statement)
{
    transcript->clear();
    console->execSQL(statement.constData());
    // The result block: ">>>", its lines, and a closing line.
    QString text = transcript->toPlainText();
    text = text.mid(text.indexOf(">>>") + 3);
    return text.trimmed();
}

void tst_faults::openFaults_data()
{
    QTest::addColumn<QString>("name");      // the file between good.cdr and after.csv
    QTest::addColumn<QByteArray>("bytes");  // what it holds when the dialog sees it
    QTest::addColumn<QString>("fault");     // what happens to it before the read
    QTest::addColumn<QStringList>("shown"); // callers, top row first
    QTest::addColumn<QString>("why");       // the Open report's reason it was not opened; empty: it was

    const QByteArray record = binRecord(5, 0, "r1", "");
    const QStringList good = {"c1", "g2", "g1"};
    const QString notRegular = "not a regular file";
    QTest::newRow("removed after the dialog") << "gone.cdr" << record << "remove" << good << "No such file or directory";
    QTest::newRow("made unreadable after the dialog") << "locked.cdr" << record << "lock" << good << "Permission denied";
    QTest::newRow("replaced by a directory") << "dir.cdr" << record << "directory" << good << notRegular;
    QTest::newRow("replaced by a FIFO") << "pipe.cdr" << record << "fifo" << good << notRegular;
    QTest::newRow("replaced by a device") << "zero.cdr" << record << "device" << good << notRegular;
    QTest::newRow("CSV replaced by a FIFO") << "pipe.csv" << kHeader + csvLine("x") << "fifo" << good << notRegular;
    QTest::newRow("binary of 1 byte") << "one.cdr" << QByteArray(1, '\x05') << "" << good << "";
    QTest::newRow("binary of 236 bytes: a record cut short")
        << "cut.cdr" << binRecord(5, 0, "cut", "y").left(236) << "" << QStringList({"c1", "cut", "g2", "g1"}) << "";
    QTest::newRow("binary of 236 zero bytes") << "zeros.cdr" << QByteArray(236, '\0') << "" << good << "";
    QTest::newRow("CSV with NUL bytes and invalid UTF-8")
        << "dirty.csv"
        << kHeader + csvLine("\xff\xfe" + QByteArray(1, '\0') + "z", QByteArray(3, '\0') + "\xc3\x28\xe2\x82") +
               QByteArray(40, '\0') + "\r\n" + csvLine("\xed\xa0\x80")
        << "" << QStringList({"c1", QString::fromUtf8("\xed\xa0\x80"), QString::fromUtf8("\xff\xfe"), "g2", "g1"})
        << "";
}

void tst_faults::openFaults()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fault);
    QFETCH(QStringList, shown);
    QFETCH(QString, why);

    const QString path = dir.filePath(name);
    const QByteArray local = path.toLocal8Bit();
    QVERIFY(writeFile(path, bytes));

    bool droppedRights = false;
    bool faulted = false;
    const double seconds = openThroughDialog({"good.cdr", name, "after.csv"}, [&]() {
        faulted = true;
        if (fault == "remove") {
            faulted = ::unlink(local.constData()) == 0;
        } else if (fault == "lock") {
            faulted = chmod(local.constData(), 0) == 0;
            // Rights do not hold root back: read as a user they hold back.
            if (faulted && geteuid() == 0)
                faulted = droppedRights = seteuid(65534) == 0;
        } else if (fault == "directory") {
            faulted = ::unlink(local.constData()) == 0 && mkdir(local.constData(), 0755) == 0;
        } else if (fault == "fifo") {
            faulted = ::unlink(local.constData()) == 0 && mkfifo(local.constData(), 0644) == 0;
        } else if (fault == "device") {
            faulted = ::unlink(local.constData()) == 0 && symlink("/dev/zero", local.constData()) == 0;
        }
    });
    if (droppedRights)
        QCOMPARE(seteuid(0), 0);
    QVERIFY2(faulted, "the file could not be changed after the dialog");
    if (fault == "lock" && !droppedRights && ::access(local.constData(), R_OK) == 0)
        QSKIP("this user reads files whatever their rights");

    // Nothing hangs: a FIFO without a writer, or a device without an end,
    // would never let the command return.
    QVERIFY2(seconds < 10, qPrintable(QString("Open took %1 s").arg(seconds)));
    QCOMPARE(tableCallers(), shown);

    // The status bar names a file not opened, and the Open report says why,
    // between the reports of the files read.
    const QString status = window->findChild<QLabel *>("label_status")->text();
    QCOMPARE(status.contains(name + ": could not be opened"), !why.isEmpty());
    window->actOpenReport();
    Cfrm_read_report *reportWindow = window->findChild<Cfrm_read_report *>();
    QVERIFY(reportWindow);
    const QStringList report = reportWindow->report().split('\n');
    reportWindow->close();
    QCOMPARE(report.first(), QString("good.cdr: 2 records, none look damaged"));
    const int line = report.indexOf(QRegularExpression("^" + QRegularExpression::escape(name) + ": .*"));
    QVERIFY2(line > 0, qPrintable(report.join('\n')));
    if (!why.isEmpty())
        QCOMPARE(report.at(line), name + ": could not be opened: " + why);
    else
        QVERIFY2(!report.at(line).contains("could not be opened"), qPrintable(report.at(line)));
    QVERIFY2(report.indexOf(QRegularExpression("^after.csv: 1 line, .*")) > line, qPrintable(report.join('\n')));

    QCOMPARE(queryAllCallers(), shown);

    // And the next Open works as ever.
    openThroughDialog({"after.csv"});
    QCOMPARE(tableCallers(), QStringList({"c1"}));
    QCOMPARE(storedRowCount(), 1);

    if (fault == "directory")
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void tst_faults::openSparseZeros()
{
    // 2 GiB of zeros that take no disk space.
    const QString path = dir.filePath("sparse.cdr");
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        const bool sized = ftruncate(fd, off_t(2) << 30) == 0;
        ::close(fd);
        QVERIFY(sized);
    }
    const long rssBefore = peakRssMiB();
    const double seconds = openThroughDialog({"sparse.cdr", "after.csv"});
    const long grown = peakRssMiB() - rssBefore;
    QFile::remove(path);
    qInfo("2 GiB of zeros: %.1f s, peak memory grew by %ld MiB", seconds, grown);

    QCOMPARE(tableCallers(), QStringList({"c1"}));
    QCOMPARE(storedRowCount(), 1);
    QVERIFY2(grown < 64, qPrintable(QString("memory grew by %1 MiB").arg(grown)));
}

void tst_faults::openHugeCsvLine_data()
{
    QTest::addColumn<bool>("recordLine"); // else the file is that one line alone
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a record's line between two others") << true << QStringList({"after", "huge", "before"});
    QTest::newRow("the only line, no line end") << false << QStringList();
}

void tst_faults::openHugeCsvLine()
{
    QFETCH(bool, recordLine);
    QFETCH(QStringList, shown);

    // Written a megabyte at a time, so that the test's own memory does not
    // hide what the Open takes.
    const QString path = dir.filePath("huge.csv");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray chunk(1 << 20, 'x');
        if (recordLine) {
            // The FCI, the last field, takes up the line: commas and all.
            chunk.fill('f');
            for (int i = 0; i < chunk.size(); i += 997)
                chunk[i] = ',';
            QByteArray start = kHeader + csvLine("before") + csvLine("huge");
            start.chop(3); // the FCI's closing quote and the line end come last
            QCOMPARE(f.write(start), qint64(start.size()));
        }
        for (int i = 0; i < 100; ++i)
            QCOMPARE(f.write(chunk), qint64(chunk.size()));
        if (recordLine)
            QVERIFY(f.write("\"\r\n" + csvLine("after")) > 0);
    }

    const long rssBefore = peakRssMiB();
    const double seconds = openThroughDialog({"huge.csv"});
    const long grown = peakRssMiB() - rssBefore;
    QFile::remove(path);
    qInfo("100 MB line: %.1f s, peak memory grew by %ld MiB", seconds, grown);

    QCOMPARE(tableCallers(), shown);
    QCOMPARE(queryAllCallers(), shown);
    // The file is read whole, once: nothing beyond it.
    QVERIFY2(grown < 250, qPrintable(QString("memory grew by %1 MiB").arg(grown)));
    if (recordLine) {
        QAbstractItemModel *m = window->findChild<QTableView *>("cdrView")->model();
        const QString fci = m->index(1, 12).data().toString();
        QCOMPARE(fci, QString(',') + QString(126, 'f'));
    }
}

void tst_faults::saveOverFileBeingRead()
{
    openThroughDialog({"good.cdr"});
    const QString target = dir.filePath("shared.csv");
    QByteArray old = kHeader;
    for (int i = 0; i < 2000; ++i)
        old += csvLine(QByteArray::number(i));
    QVERIFY(writeFile(target, old));

    // Someone else has the file open and has read part of it.
    QFile reader(target);
    QVERIFY(reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QByteArray first = reader.read(old.size() / 3);

    const QString warning = saveThroughDialog(target);
    QCOMPARE(warning, QString());
    QCOMPARE(readFile(target), kHeader + csvLine("g1") + csvLine("g2"));

    // The reader goes on to the end of the file it opened, untouched.
    QCOMPARE(first + reader.readAll(), old);
}

void tst_faults::commandsAfterTableDropped()
{
    openThroughDialog({"good.cdr"});
    QCOMPARE(runInConsole("drop table tbl_cdr"), QString("Okay"));

    // Every query shows an empty table, and says nothing.
    window->findChild<QAction *>("action_QueryAll")->trigger();
    QCOMPARE(tableCallers(), QStringList());
    window->findChild<QAction *>("action_QueryTalk")->trigger();
    QCOMPARE(tableCallers(), QStringList());
    for (const char *action : {"action_QueryCaller", "action_QueryCalled"}) {
        bool asked = false;
        answerNextDialog<QInputDialog>([&](QInputDialog *d) {
            asked = true;
            d->setTextValue("g1");
            d->accept();
        });
        window->findChild<QAction *>(action)->trigger();
        QVERIFY(asked);
        QCOMPARE(tableCallers(), QStringList());
    }
    // No message, no dialog left open: the window itself is what is up.
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget *>(window));

    // Save as tells why it cannot save, and writes nothing.
    const QString target = dir.filePath("after-drop.csv");
    const QString warning = saveThroughDialog(target);
    QVERIFY2(warning.contains("no such table: tbl_cdr"), qPrintable(warning));
    QVERIFY(!QFileInfo::exists(target));

    // Open gives the store its table back: what it shows is kept, queried
    // and saved as before.
    openThroughDialog({"good.cdr", "after.csv"});
    const QStringList all = {"c1", "g2", "g1"};
    QCOMPARE(tableCallers(), all);
    QCOMPARE(queryAllCallers(), all);
    QCOMPARE(saveThroughDialog(target), QString());
    QCOMPARE(readFile(target), kHeader + csvLine("g1") + csvLine("g2") + csvLine("c1"));
    QCOMPARE(runInConsole("select count(*) from sqlite_master where tbl_name = 'tbl_cdr' and type = 'index'"),
             QString("3"));
}

void tst_faults::longStatementOnBigStore()
{
    const int records = 100000;
    {
        Cdb_savepoint batch(cdr_db);
        for (int i = 0; i < records; ++i) {
            const Ccdr_record r = makeRecord(QByteArray::number(i).constData(), "900");
            QCOMPARE(CdrDbInsert(&r), 0);
        }
    }

    // The console runs a statement to its end before it answers again.
    QElapsedTimer timer;
    timer.start();
    const QString count =
        runInConsole("select count(*) from (select a.rowid from tbl_cdr a cross join tbl_cdr b limit 20000000)");
    qInfo("cross join of %d records, limit 20000000: %.1f s", records, timer.nsecsElapsed() / 1e9);
    QCOMPARE(count, QString("20000000"));

    // Then everything works as before.
    QCOMPARE(runInConsole("select count(*), min(caller_number) from tbl_cdr"), QString("100000, 0"));
    QCOMPARE(queryAllCallers().size(), records);
}

void tst_faults::attachDatabase()
{
    Ccdr_record r = makeRecord("100", "200");
    QCOMPARE(CdrDbInsert(&r), 0);

    // Attaching works: the user may copy records into a database file.
    const QByteArray file = dir.filePath("other.db").toLocal8Bit();
    QCOMPARE(runInConsole("attach database '" + file + "' as other"), QString("Okay"));
    QCOMPARE(runInConsole("create table other.copy as select caller_number from tbl_cdr"), QString("Okay"));
    QCOMPARE(runInConsole("select * from other.copy"), QString("100"));
    QCOMPARE(runInConsole("detach database other"), QString("Okay"));
    QVERIFY(QFileInfo(QString::fromLocal8Bit(file)).size() > 0);

    // A file that cannot be had fails cleanly, and the store stays usable.
    const QByteArray missing = dir.filePath("no-such-dir/x.db").toLocal8Bit();
    QCOMPARE(runInConsole("attach database '" + missing + "' as lost"), QString("unable to open database: " + missing));
    QCOMPARE(runInConsole("select caller_number from tbl_cdr"), QString("100"));
    QCOMPARE(queryAllCallers(), QStringList({"100"}));
}

void tst_faults::loadExtensionRefused()
{
    // A library that is there: were loading allowed, the failure would be
    // about the library, not about the right to load it.
    for (const char *statement : {"select load_extension('libm.so.6')", "select load_extension('libm.so.6', 'cos')"})
        QCOMPARE(runInConsole(statement), QString("not authorized"));
    QCOMPARE(runInConsole("select 1"), QString("1"));
}

QTEST_MAIN(tst_faults)
#include "tst_faults.moc"
