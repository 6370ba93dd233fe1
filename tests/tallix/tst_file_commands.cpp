/*
 * Drives one real main window through opening and saving call records, then checks the table on
 * screen, the rows in the store and the bytes of the saved file against each other. A test arms an
 * answer for the next dialog first and triggers the menu action after it, because the action
 * returns only when its dialog has closed. The window and the directory of input files are shared
 * by the tests, while the store is opened afresh and the table cleared before each run. Saves that
 * must fail under limited rights or space run in a forked child.
 */
#include <QDir>
#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTableView>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cdr_bytes.h"
#include "cdr_csv_text.h"
#include "cdr_test_util.h"
#include "dialog_answer.h"
#include "tallix/gui/command_line.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/frm_main.h"

namespace {

// Gives one CSV line in the layout the export writes, with the caller as its only varying field.
// Saved files are compared with it byte for byte, so the quoting, the 0 fields and the CR LF
// ending all matter. The caller goes in unescaped and so must not hold a double quote.
QByteArray csvLine(const char *caller)
{
    return QByteArray("0,\"") + caller + "\",\"\",\"\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"\"\r\n";
}

// Every stored row as text, in the order the store gives them.
QStringList storedRows()
{
    QStringList rows;
    Cdb_query q(cdr_db);
    if (q.prepare("select * from tbl_cdr") != ERR_OK)
        return {"<no table>"};
    // Kept outside the loop because its last value tells a normal end of the rows, ERR_OK, from a
    // step that failed. Rows gathered before a failure are dropped for the marker, so a broken
    // read cannot pass as a short table.
    EerrNo step;
    while ((step = q.step()) == ERR_ROW) {
        QStringList cells;
        for (unsigned c = 0; c < q.getColumnCnt(); ++c)
            cells << QString::fromUtf8(q.getRow(c));
        rows << cells.join('|');
    }
    return step == ERR_OK ? rows : QStringList({"<no table>"});
}

// Runs fn in a child process (so it may lower its own limits or rights)
// and gives its exit status, or -1 when it did not exit normally.
template <typename Fn>
int inChild(Fn fn)
{
    const pid_t child = fork();
    // _exit ends the child at once, without exit handlers or a flush of buffered output it
    // inherited, so the parent's state is not wound up twice. The value fn returns becomes the
    // exit status, of which only the low eight bits reach the parent.
    if (child == 0)
        _exit(fn());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Gives up root rights in a forked child, and does nothing when the process is not root. It must
// not be called in the test process itself, since the rights cannot be taken back.
void becomeUnprivileged()
{
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Status 100 keeps a failed drop apart from the 0 and 1 that the callers use for a save
    // that worked or failed.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        _exit(100);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data feeds the rows
// of the slot it is named after. The helpers below are not slots, so they are not run as tests.
class tst_file_commands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs before every test function and again before every data row, so a row never sees records
    // loaded by the one before it.
    void init();

    void openDefaultDirectory();
    void openSeveralFilesInDialogOrder();
    void openUnknownFileEmptiesEverything();
    void openCancelledKeepsEverything();
    void saveWritesEveryStoredRecord();
    void saveFailureIsShownAndOldFileKept();
    void roundTripThroughSaveAndOpen();
    void openGivesWhatRecordByRecordLoadingGives();
    void saveFailures_data();
    void saveFailures();
    void commandLineFilesOpenAsOpenDoes();
    void saveAsFileName_data();
    void saveAsFileName();
    void saveAsAddsCsvToANameWithoutExtension_data();
    void saveAsAddsCsvToANameWithoutExtension();
    void saveAsAsksBeforeReplacingTheFileWithCsvAdded();

private:
    QStringList tableCallers() const { return tableColumn(window, 1); }
    // Returns nothing, so a failed check inside leaves only the helper: the test is marked as
    // failed, but its next lines still run.
    void openThroughDialog(const QString &directory, const QString &typed, bool accept = true);
    void fillStore(int records);
    bool generate(const QStringList &args);

    // Lives as long as the test object, so files written by one test are still there for the next.
    // Tests that list a directory use one of their own instead.
    QTemporaryDir dir;
    // Set in initTestCase and used by every test after that. Tests which leave a filtered view
    // behind rely on init to clear it.
    Cfrm_main *window = nullptr;
};

void tst_file_commands::initTestCase()
{
    // Paths are handed to the export as local 8-bit bytes. Fixing the codec makes that conversion
    // the same whatever locale the tests run under.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QVERIFY(dir.isValid());
    window = new Cfrm_main;
    window->show();

    // Two records per file are the fewest that show order within a file as well as between files.
    QVERIFY(writeFile(dir.filePath("a.cdr"), binRecord(0, 0, "a1", "") + binRecord(5, 0, "a2", "x")));
    QVERIFY(writeFile(dir.filePath("b.csv"), kHeader + csvLine("b1") + csvLine("b2")));
    // The content is the same kind of valid CSV as in b.csv. Only the extension differs, so a test
    // that opens it tests the choice by file name.
    QVERIFY(writeFile(dir.filePath("notes.txt"), kHeader + csvLine("n1")));
}

void tst_file_commands::init()
{
    CdrDbOpen(); // a fresh store: one test drops the table
    window->clearCdrRows();
}

void tst_file_commands::openThroughDialog(const QString &directory, const QString &typed, bool accept)
{
    bool answered = false;
    // The lambda holds references to locals of this function. That works because trigger() below
    // does not return before the dialog has been answered, which the check of answered then
    // confirms.
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        answered = true;
        d->setDirectory(directory);
        // fileNameEdit is the object name of the name field in Qt's own file dialog. Several files
        // are typed as quoted names with blanks between them, such as "a.cdr" "b.csv".
        d->findChild<QLineEdit *>("fileNameEdit")->setText(typed);
        accept ? acceptFileDialog(d) : d->reject();
    });
    window->findChild<QAction *>("action_Open")->trigger();
    QVERIFY(answered);
}

bool tst_file_commands::generate(const QStringList &args)
{
    QProcess gen;
    // The flat day: the figures these tests expect were taken from it.
    gen.start(QStringLiteral(CDRGEN), QStringList({"--profile", "flat"}) + args);
    // The wait comes first, as the other two values mean something only after the process has
    // ended. It gives false when the program did not start or ran longer than 60 seconds; the rest
    // rules out a crash and a non-zero exit.
    return gen.waitForFinished(60000) && gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0;
}

void tst_file_commands::fillStore(int records)
{
    const QString path = dir.filePath(QString("fill-%1.cdr").arg(records));
    // The file is generated once per count and then reused, so the three rows of saveFailures
    // share fill-3000.cdr. The fixed seed gives the same records on every run.
    QVERIFY(QFile::exists(path) ||
            generate({"--format", "bin", "--count", QString::number(records), "--seed", "7", "--out", path}));
    // Opening replaces what was stored, so the count checked next is that of this file alone.
    window->openCdrFiles({path});
    QVERIFY(storedRows().size() == records);
}

void tst_file_commands::openDefaultDirectory()
{
    // "cdr" under the current directory when it exists.
    QTemporaryDir cwd;
    QVERIFY(QDir(cwd.path()).mkdir("cdr"));
    const QString before = QDir::currentPath();
    // The current directory belongs to the whole process. It is put back right after the dialog
    // closes and before the comparisons, because a failed comparison leaves the function and later
    // tests would start in a removed directory.
    QVERIFY(QDir::setCurrent(cwd.path()));
    QString shown, caption;
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        shown = d->directory().absolutePath();
        caption = d->windowTitle() + "|" + d->nameFilters().join(";");
        d->reject();
    });
    window->findChild<QAction *>("action_Open")->trigger();
    QDir::setCurrent(before);
    // The canonical path is compared because the temporary directory may be reached through a
    // symbolic link, while the current directory is reported with links resolved.
    QCOMPARE(shown, QDir(cwd.filePath("cdr")).canonicalPath());
    QCOMPARE(caption, QString("Select one or more CDR files|Velmora CDR file (*.cdr *.csv *.cdr.gz *.csv.gz)"));
}

void tst_file_commands::openSeveralFilesInDialogOrder()
{
    // The files are stored in the order typed, giving a1, a2, b1, b2. The table puts the newest
    // record on top and so shows b2, b1, a2, a1.
    openThroughDialog(dir.path(), "\"a.cdr\" \"b.csv\"");
    QCOMPARE(tableCallers(), QStringList({"b2", "b1", "a2", "a1"}));
    QCOMPARE(storedRows().size(), 4);

    // Opening again replaces, never adds; the other order shows it too.
    openThroughDialog(dir.path(), "\"b.csv\" \"a.cdr\"");
    QCOMPARE(tableCallers(), QStringList({"a2", "a1", "b2", "b1"}));
    QCOMPARE(storedRows().size(), 4);

    // The indexes are there again after a load.
    Cdb_query q(cdr_db);
    // Loading takes the indexes down and builds them again. Counting them in SQLite's own schema
    // table shows that none was lost on the way.
    QCOMPARE(q.prepare("select count(*) from sqlite_master where type = 'index' and tbl_name = 'tbl_cdr'"), ERR_OK);
    QCOMPARE(q.step(), ERR_ROW);
    QCOMPARE(q.getRowU32Val(0), 3u);
}

void tst_file_commands::openUnknownFileEmptiesEverything()
{
    // Two records are loaded first, so that the empty table and store after the second open are
    // the work of that open and not of init.
    openThroughDialog(dir.path(), "\"a.cdr\"");
    QCOMPARE(tableCallers().size(), 2);
    openThroughDialog(dir.path(), "\"notes.txt\"");
    QCOMPARE(tableCallers(), QStringList());
    QCOMPARE(storedRows(), QStringList());
}

void tst_file_commands::openCancelledKeepsEverything()
{
    openThroughDialog(dir.path(), "\"a.cdr\"");
    // A file is typed before the dialog is rejected, so the test also shows that a name left in
    // the field is not used.
    openThroughDialog(dir.path(), "\"b.csv\"", false);
    QCOMPARE(tableCallers(), QStringList({"a2", "a1"}));
    QCOMPARE(storedRows().size(), 2);
}

void tst_file_commands::saveWritesEveryStoredRecord()
{
    openThroughDialog(dir.path(), "\"b.csv\"");
    // The table shows only one record; the file gets both.
    answerNextDialog<QInputDialog>([](QInputDialog *d) {
        d->setTextValue("b2");
        d->accept();
    });
    // Narrows the view to b2 while the store keeps both records. The save that follows would write
    // one line if it took its rows from the view.
    window->findChild<QAction *>("action_QueryCaller")->trigger();
    QCOMPARE(tableCallers(), QStringList({"b2"}));

    const QString target = dir.filePath("saved.csv");
    QString caption;
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        caption = d->windowTitle() + "|" + d->nameFilters().join(";");
        d->findChild<QLineEdit *>("fileNameEdit")->setText(target);
        acceptFileDialog(d);
    });
    window->findChild<QAction *>("action_Save_as")->trigger();
    QCOMPARE(caption, QString("Save CDR text file|Velmora CDR file (*.csv)"));
    // The file has the order of the store, b1 before b2, which is the reverse of the table.
    QCOMPARE(readFile(target), kHeader + csvLine("b1") + csvLine("b2"));

    // An empty store saves as the header alone.
    CdrDbDeleteAll();
    // The byte array made by toLocal8Bit lives until the end of the whole expression, so the
    // pointer stays valid during the call.
    QVERIFY(window->exportCsvCdrFile(target.toLocal8Bit().constData()));
    QCOMPARE(readFile(target), kHeader);
}

void tst_file_commands::saveFailureIsShownAndOldFileKept()
{
    const QString target = dir.filePath("kept.csv");
    QVERIFY(writeFile(target, "old content"));
    {
        // The block ends the query object before the save begins. With the table gone, reading the
        // records fails, and the save must stop without touching the target.
        Cdb_query drop(cdr_db);
        QCOMPARE(drop.query("drop table tbl_cdr"), ERR_OK);
    }

    // The save dialog asks before replacing a file; then the warning comes.
    QString warning;
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        d->findChild<QLineEdit *>("fileNameEdit")->setText(target);
        // Each answer is armed just before the step that brings its dialog. The confirmation's
        // answer must be in place before the file dialog is accepted, since accepting it with an
        // existing file name opens the question.
        answerNextDialog<QMessageBox>([&](QMessageBox *confirm) {
            confirm->button(QMessageBox::Yes)->click();
            // Armed only after Yes was clicked, because the confirmation and the warning are both
            // message boxes and the first must not be taken for the second.
            answerNextDialog<QMessageBox>([&](QMessageBox *box) {
                warning = box->text();
                box->accept();
            });
        });
        acceptFileDialog(d);
    });
    window->findChild<QAction *>("action_Save_as")->trigger();
    // Keeps the event loop running until the handler has filled in the text, and fails after a
    // time limit if no warning comes.
    QTRY_VERIFY(!warning.isEmpty());
    QVERIFY2(warning.contains(QDir::toNativeSeparators(target)), qPrintable(warning));
    // These words are SQLite's own, so the box must pass on the reason from the database and not
    // just say that the save failed.
    QVERIFY2(warning.contains("no such table"), qPrintable(warning));
    QCOMPARE(readFile(target), QByteArray("old content"));
}

void tst_file_commands::roundTripThroughSaveAndOpen()
{
    const QString bin = dir.filePath("gen.cdr"), csv = dir.filePath("gen.csv");
    QVERIFY(generate({"--format", "bin", "--count", "3000", "--seed", "11", "--versions", "0,1,2,3,4,5,9",
                      "--blank-every", "97", "--dirty-padding", "--out", bin}));
    QVERIFY(generate({"--format", "csv", "--count", "2000", "--seed", "12", "--versions", "0,5", "--nasty", "--out",
                      csv}));
    openThroughDialog(dir.path(), "\"gen.cdr\" \"gen.csv\"");
    const QStringList rows = storedRows(), shown = tableCallers();
    // 5000 records are asked for, but the test does not count on each one being stored. The lower
    // bound keeps the comparisons below from passing on two nearly empty stores.
    QVERIFY(rows.size() > 4500);

    const QString saved = dir.filePath("roundtrip.csv");
    QVERIFY(window->exportCsvCdrFile(saved.toLocal8Bit().constData()));
    openThroughDialog(dir.path(), "\"roundtrip.csv\"");
    // The store and the table are compared separately: the first shows that no value changed in
    // the CSV text, the second that the order on screen survived too.
    QCOMPARE(storedRows(), rows);
    QCOMPARE(tableCallers(), shown);
}

namespace {

// Every cell of every row, as shown.
QStringList tableCells(const Cfrm_main *window)
{
    // Reads the model's display text, so two tables compare equal only if their formatting agrees
    // as well as their values.
    QAbstractItemModel *m = window->findChild<QTableView *>("cdrView")->model();
    QStringList rows;
    for (int row = 0; row < m->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < m->columnCount(); ++column)
            cells << m->index(row, column).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

// The stored values with their types, and the table's indexes.
QStringList storeContent()
{
    QStringList content;
    Cdb_query q(cdr_db);
    // typeof beside each value tells the number 5 from the text "5", and a null from an empty
    // text, which look alike once turned into strings. Sorting by rowid makes the order of storing
    // part of the comparison.
    if (q.prepare("select typeof(direction), direction, typeof(caller_number), caller_number, "
                  "typeof(dialed_number), dialed_number, typeof(called_number), called_number, "
                  "typeof(duration), duration, typeof(setup_time), setup_time, typeof(alert_time), alert_time, "
                  "typeof(connect_time), connect_time, typeof(release_time), release_time, typeof(external_line), "
                  "external_line, typeof(service), service, typeof(address), address, typeof(FCI), FCI "
                  "from tbl_cdr order by rowid") != ERR_OK)
        return {"<no table>"};
    while (q.step() == ERR_ROW) {
        QStringList cells;
        for (unsigned c = 0; c < q.getColumnCnt(); ++c)
            cells << QString::fromUtf8(q.getRow(c));
        content << cells.join('|');
    }
    // The rows for tbl_cdr include the table and its indexes, each with the SQL that made it.
    // Sorting by name leaves out the order in which the indexes were built.
    Cdb_query indexes(cdr_db);
    if (indexes.prepare("select name, sql from sqlite_master where tbl_name = 'tbl_cdr' order by name") != ERR_OK)
        return {"<no schema>"};
    while (indexes.step() == ERR_ROW)
        content << QString::fromUtf8(indexes.getRow(0)) + ": " + QString::fromUtf8(indexes.getRow(1));
    return content;
}

} // namespace

void tst_file_commands::openGivesWhatRecordByRecordLoadingGives()
{
    // Open stores a command's records in bulk, its table's indexes taken
    // down and built again at the end; a store that holds records already
    // takes more with its indexes kept up row by row. Both must end alike.
    const QString bin = dir.filePath("bulk.cdr"), csv = dir.filePath("bulk.csv");
    QVERIFY(generate({"--format", "bin", "--count", "4000", "--seed", "21", "--versions", "0,1,2,3,4,5,9",
                      "--random-versions", "--blank-every", "61", "--dirty-padding", "--out", bin}));
    QVERIFY(generate({"--format", "csv", "--count", "3000", "--seed", "22", "--versions", "0,2,5", "--nasty",
                      "--random-versions", "--out", csv}));

    CdrDbDeleteAll();
    window->clearCdrRows();
    // Calls the importer directly on the viewer's store, without the window. The files are given
    // in the order the dialog gets them later, as the row order is compared too.
    const Ccdr_import_result added =
        CdrImportFiles(CdrViewerStore(),
                       {{bin.toStdString(), "bulk.cdr", CDR_FILE_BINARY}, {csv.toStdString(), "bulk.csv", CDR_FILE_CSV}},
                       false, {});
    QCOMPARE(int(added.files.size()), 2);
    QCOMPARE(added.files[0].read, 1);
    QCOMPARE(added.files[1].read, 1);
    const QStringList store = storeContent();
    // 7000 records are asked for in all. The bound makes sure that many rows were stored before
    // the result serves as the standard for the second load.
    QVERIFY(store.size() > 6500);
    const QString oneByOne = dir.filePath("one-by-one.csv");
    QVERIFY(window->exportCsvCdrFile(oneByOne.toLocal8Bit().constData()));

    // Replaces the first load, so the lists and the saved file taken above are all that is left of
    // it to compare with.
    openThroughDialog(dir.path(), "\"bulk.cdr\" \"bulk.csv\"");
    QCOMPARE(storeContent(), store);
    QCOMPARE(tableCells(window).size(), storedRows().size());
    const QString bulk = dir.filePath("bulk-saved.csv");
    QVERIFY(window->exportCsvCdrFile(bulk.toLocal8Bit().constData()));
    QCOMPARE(readFile(bulk), readFile(oneByOne));
}

void tst_file_commands::saveFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("disk fills part-way") << "full";
    QTest::newRow("directory not writable") << "denied";
    QTest::newRow("target is a directory") << "directory";
}

void tst_file_commands::saveFailures()
{
    QFETCH(QString, kind);
    // Sized to outgrow the 64 KiB limit below. A line in csvLine's layout with an empty caller
    // takes 36 bytes, so 3000 lines make at least 108,000 bytes against a limit of 65,536.
    fillStore(3000);

    QTemporaryDir place;
    QVERIFY(place.isValid());
    const QString target = place.filePath(kind == "directory" ? "target.dir" : "target.csv");
    if (kind == "directory")
        QVERIFY(QDir(place.path()).mkdir("target.dir"));
    else
        QVERIFY(writeFile(target, "old content\r\n"));
    // Hidden entries are listed too, so that a temporary file left by the failed save shows up as
    // a difference.
    const QStringList before = QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QByteArray path = target.toLocal8Bit();

    int status = -1;
    QString reason;
    if (kind == "full") {
        status = inChild([&] {
            // By default this signal ends the process when a write passes the size limit. Ignored,
            // the write fails with an error instead, and the export gets the chance to report it.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {64 * 1024, 64 * 1024};
            // The limit holds for the child alone. Set in the test process, it would stay for the
            // later tests and cut their files short.
            setrlimit(RLIMIT_FSIZE, &limit);
            return window->exportCsvCdrFile(path.constData()) ? 0 : 1;
        });
    } else if (kind == "denied") {
        // Permission bits do not hold root back. As root the directory therefore stays 0755 and
        // the child becomes another user, who may enter but not write; for an ordinary user 0555
        // takes the write right from the owner.
        QCOMPARE(chmod(place.path().toLocal8Bit().constData(), geteuid() == 0 ? 0755 : 0555), 0);
        status = inChild([&] {
            becomeUnprivileged();
            return window->exportCsvCdrFile(path.constData()) ? 0 : 1;
        });
        // The write right must come back before place goes out of scope, or the directory's files
        // could not be removed.
        chmod(place.path().toLocal8Bit().constData(), 0755);
    } else {
        // This case needs no changed rights, so it runs in the test process, where the reason text
        // can be read. A child has its own memory and hands back nothing but its exit status.
        status = window->exportCsvCdrFile(path.constData(), &reason) ? 0 : 1;
        QVERIFY(!reason.isEmpty());
    }

    // Exactly 1 is expected, so a child that crashed (-1) or could not drop its rights (100) does
    // not count as a failed save.
    QCOMPARE(status, 1); // reported as failed
    QCOMPARE(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    if (kind == "directory")
        QVERIFY(QFileInfo(target).isDir());
    else
        QCOMPARE(readFile(target), QByteArray("old content\r\n"));
}

void tst_file_commands::commandLineFilesOpenAsOpenDoes()
{
    // Relative names, as a shell gives them, and one that no reader takes.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QStringList arguments({"tallix", "a.cdr", "notes.txt", "b.csv"});

    // This load is the standard for the command line. Unlike notes.txt alone, which empties the
    // table, the unknown file between two good ones is passed over and the others load.
    openThroughDialog(dir.path(), "\"a.cdr\" \"notes.txt\" \"b.csv\"");
    const QStringList store = storeContent(), table = tableCells(window);
    QCOMPARE(tableCallers(), QStringList({"b2", "b1", "a2", "a1"}));

    // Whatever was loaded before goes, as with Open.
    window->openCdrFiles({QStringLiteral("b.csv")});
    // Leaves the store different from the standard, so the command line has to load its files to
    // match it again.
    QCOMPARE(tableCallers(), QStringList({"b2", "b1"}));
    Ccommand_line(arguments).openFiles(*window);
    const QStringList fromCommandLine = storeContent(), shown = tableCells(window);

    // No files: the window stays as it is.
    Ccommand_line({"tallix"}).openFiles(*window);
    const QStringList afterNoFiles = tableCells(window);
    // The results of the command line were gathered first and are compared only now, with the
    // current directory restored.
    QDir::setCurrent(before);

    QCOMPARE(fromCommandLine, store);
    QCOMPARE(shown, table);
    QCOMPARE(afterNoFiles, table);
}

void tst_file_commands::saveAsFileName_data()
{
    // ".csv" is added only when the last part of the path has no dot: run.2/report gets it
    // although the directory has one, while x.txt and day.csv.old stay as typed. An empty name, as
    // after a cancelled dialog, stays empty.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "/home/u/report" << "/home/u/report.csv";
    QTest::newRow("relative") << "report" << "report.csv";
    QTest::newRow("a dot only in the directory") << "/home/u/run.2/report" << "/home/u/run.2/report.csv";
    QTest::newRow(".csv") << "/home/u/report.csv" << "/home/u/report.csv";
    QTest::newRow("another extension") << "/home/u/x.txt" << "/home/u/x.txt";
    QTest::newRow("binary extension") << "/home/u/x.cdr" << "/home/u/x.cdr";
    QTest::newRow("upper case") << "/home/u/X.CSV" << "/home/u/X.CSV";
    QTest::newRow("two extensions") << "/home/u/day.csv.old" << "/home/u/day.csv.old";
    QTest::newRow("nothing chosen") << "" << "";
}

void tst_file_commands::saveAsFileName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    // The leading :: is needed, because inside the class the plain name means this test slot and
    // not the function under test.
    QCOMPARE(::saveAsFileName(chosen), written);
}

void tst_file_commands::saveAsAddsCsvToANameWithoutExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "report" << "report.csv";
    QTest::newRow("another extension") << "x.txt" << "x.txt";
}

void tst_file_commands::saveAsAddsCsvToANameWithoutExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    openThroughDialog(dir.path(), "\"b.csv\"");

    QTemporaryDir place;
    QVERIFY(place.isValid());
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        d->setDirectory(place.path());
        d->findChild<QLineEdit *>("fileNameEdit")->setText(typed);
        acceptFileDialog(d);
    });
    window->findChild<QAction *>("action_Save_as")->trigger();
    // The listing must hold one file only. It fails if the save also left one under the name as
    // typed, such as report beside report.csv.
    QCOMPARE(QDir(place.path()).entryList(QDir::Files), QStringList({written}));
    QCOMPARE(readFile(place.filePath(written)), kHeader + csvLine("b1") + csvLine("b2"));
}

void tst_file_commands::saveAsAsksBeforeReplacingTheFileWithCsvAdded()
{
    openThroughDialog(dir.path(), "\"b.csv\"");
    QTemporaryDir place;
    QVERIFY(place.isValid());
    QVERIFY(writeFile(place.filePath("report.csv"), "old content"));

    // Declined: nothing is written; then accepted: the file is replaced.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        QString question;
        answerNextDialog<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(place.path());
            d->findChild<QLineEdit *>("fileNameEdit")->setText("report");
            // The name typed has no extension and no such file exists, so the question can come
            // only if the name is completed to report.csv before the check for an existing file.
            answerNextDialog<QMessageBox>([&](QMessageBox *confirm) {
                question = confirm->text();
                confirm->button(answer)->click();
                // After No the file dialog is still open. Without this reject the triggered action
                // would not return and the test would hang.
                if (answer == QMessageBox::No)
                    d->reject();
            });
            acceptFileDialog(d);
        });
        window->findChild<QAction *>("action_Save_as")->trigger();
        QVERIFY2(question.contains("report.csv"), qPrintable(question));
        QCOMPARE(readFile(place.filePath("report.csv")),
                 answer == QMessageBox::No ? QByteArray("old content") : kHeader + csvLine("b1") + csvLine("b2"));
        // In both rounds report.csv is the only file, so the plain name report was not written
        // either.
        QCOMPARE(QDir(place.path()).entryList(QDir::Files), QStringList({"report.csv"}));
    }
}

// Makes the main function with a QApplication, which the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_file_commands)
#include "tst_file_commands.moc"
