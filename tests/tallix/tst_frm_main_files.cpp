/*
 * Checks what the main window shows and reports when call files are opened, by a direct call or by
 * drag and drop, and that input arriving during an open starts nothing. Data rows give only file
 * names; the name decides the bytes, which are written to the fixture's directory, and the full
 * paths go to the window. Results are read from the status label and the caller column. One
 * fixture and its window serve all tests and are reset before each data row.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QTextCodec>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "cdr_bytes.h"
#include "cdr_csv_text.h"
#include "cdr_test_util.h"
#include "dialog_answer.h"
#include "tallix/gui/frm_main.h"

namespace {

// Spelled as UTF-8 bytes so that it does not depend on the source file's encoding. It separates
// the summary in the status text from the notes on single files.
const QString kDash = QString::fromUtf8(" \xE2\x80\x94 ");

QByteArray csvLine(const char *caller)
{
    // Starting from a QByteArray makes each + append bytes. The caller is put between the quotes
    // as it is, so it must not contain a double quote.
    return QByteArray("0,\"") + caller + "\",\"\",\"9\",0,0,\"\",\"\",\"\",\"\",\"\",0,\"\",\"\"\r\n";
}

// The files a test works with, by name: their bytes, or null for a file
// that is not there.
QByteArray contentOf(const QString &name)
{
    // The prefixes are tested before the extensions; otherwise "missing.csv" or "empty.cdr" would
    // get real records.
    if (name.startsWith("missing"))
        return QByteArray();
    if (name.startsWith("empty"))
        return QByteArray("");
    if (name.endsWith(".cdr")) {
        QByteArray bytes;
        // Three records here against two in a .csv file, so the row count tells which files were
        // read: both together give 5.
        for (const char *caller : {"b1", "b2", "b3"})
            bytes += binRecord(5, 0x40 | 0x80, caller, "9");
        return bytes;
    }
    if (name.endsWith(".csv"))
        return kHeader + csvLine("c1") + csvLine("c2");
    return QByteArray("not calls");
}

// Actions that must be disabled while files are being read and enabled again afterwards.
const char *const kStoreCommands[] = {"action_Open",       "action_Save_as",     "action_QueryAll",
                                      "action_QueryTalk",  "action_QueryCaller", "action_QueryCalled",
                                      "action_QueryFilter"};

} // namespace

class tst_frm_main_files : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void openSaysWhatItRead_data();
    void openSaysWhatItRead();
    void droppedFiles_data();
    void droppedFiles();
    void inputDuringOpenStartsNothing();

private:
    QString status() const { return f.window->findChild<QLabel *>("label_status")->text(); }
    // The named files written into the scratch directory, as full paths.
    QStringList paths(const QStringList &names);
    // Returns false if the window refuses the drag on entry; no drop is sent then, as in a real
    // drag.
    bool drop(const QStringList &paths);

    // setUp must have succeeded before the window or the directory is used.
    Cwindow_fixture f;
};

void tst_frm_main_files::initTestCase()
{
    QVERIFY(f.setUp());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
}

void tst_frm_main_files::init()
{
    f.reset();
}

QStringList tst_frm_main_files::paths(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        const QByteArray bytes = contentOf(name);
        // A missing file still gets a path, one that leads to nothing. The test is isNull and not
        // isEmpty, so that empty files are really written.
        out << (bytes.isNull() ? f.dir.filePath(name) : f.write(name, bytes));
    }
    return out;
}

bool tst_frm_main_files::drop(const QStringList &paths)
{
    // Both events keep only a pointer to this object, so it has to outlive them.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = f.window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window, &dropped);
    return true;
}

// The summary names the file when one was read and gives a count for several. Empty files count as
// read, hence "3 files" with calls from only one; missing files and other kinds do not. Notes
// follow in the order the files were given, joined by semicolons.
void tst_frm_main_files::openSaysWhatItRead_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("status");

    QTest::newRow("one file") << QStringList({"day.csv"}) << 2 << "2 calls read from day.csv";
    QTest::newRow("two readers") << QStringList({"day.cdr", "day.csv"}) << 5 << "5 calls read from 2 files";
    QTest::newRow("a missing file is named")
        << QStringList({"missing9.cdr", "day.csv"}) << 2
        << "2 calls read from day.csv" + kDash + "missing9.cdr: could not be opened";
    QTest::newRow("only a missing file") << QStringList({"missing.csv"}) << 0
                                         << "0 calls read" + kDash + "missing.csv: could not be opened";
    QTest::newRow("empty files gave nothing")
        << QStringList({"empty.csv", "empty.cdr", "day.cdr"}) << 3
        << "3 calls read from 3 files" + kDash + "empty.csv: no calls in it; empty.cdr: no calls in it";
    QTest::newRow("another kind of file")
        << QStringList({"notes.txt", "day.csv"}) << 2
        << "2 calls read from day.csv" + kDash + "notes.txt: not a .cdr or .csv file, skipped";
}

void tst_frm_main_files::openSaysWhatItRead()
{
    QFETCH(QStringList, names);
    QFETCH(int, rows);
    QFETCH(QString, status);

    // Open shows no message box, whatever happened.
    auto watching = std::make_shared<bool>(true);
    int boxes = 0;
    watchForDialog<QDialog>(watching, [&](QDialog *d) {
        ++boxes;
        d->reject();
    });
    f.window->openCdrFiles(paths(names));
    // Lets a message box that was queued during the open appear and be counted before the watcher
    // is switched off.
    QApplication::processEvents();
    *watching = false;
    QCOMPARE(boxes, 0);
    QCOMPARE(tableColumn(f.window, 1).size(), rows);
    // The local variable hides the method of the same name, so this-> is needed.
    QCOMPARE(this->status(), status);
}

void tst_frm_main_files::droppedFiles_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("callers");
    QTest::addColumn<QString>("status");

    QTest::newRow("a CDR file") << QStringList({"day.cdr"}) << QStringList({"b3", "b2", "b1"})
                                << "3 calls read from day.cdr";
    QTest::newRow("others skipped by name")
        << QStringList({"notes.txt", "day.csv", "photo.png"}) << QStringList({"c2", "c1"})
        << "2 calls read from day.csv" + kDash +
               "notes.txt: not a .cdr or .csv file, skipped; photo.png: not a .cdr or .csv file, skipped";
    // With no file of a known kind the earlier row stays and the text is "Nothing opened". A
    // missing .csv is different: that attempt reports "0 calls read".
    QTest::newRow("nothing to open keeps the table")
        << QStringList({"notes.txt"}) << QStringList({"kept"})
        << "Nothing opened" + kDash + "notes.txt: not a .cdr or .csv file, skipped";
}

void tst_frm_main_files::droppedFiles()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, callers);
    QFETCH(QString, status);

    // Puts one known row in the table, which a successful open has to replace and a drop with
    // nothing to open has to keep.
    Ccdr_record kept = makeRecord("kept", "9");
    QCOMPARE(CdrDbInsert(&kept), 0);
    f.window->findChild<QAction *>("action_QueryAll")->trigger();

    // The drag is accepted even for notes.txt alone; unsuitable names are sorted out only after
    // the drop.
    QVERIFY(drop(paths(names)));
    QCOMPARE(tableColumn(f.window, 1), callers);
    QCOMPARE(this->status(), status);

    // Dragged text is not taken.
    QMimeData text;
    // The text looks like a file name but carries no URL, so the window must refuse it on entry.
    text.setText("day.cdr");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.window, &enter);
    QVERIFY(!enter.isAccepted());
}

void tst_frm_main_files::inputDuringOpenStartsNothing()
{
    // Both files are written before the open starts, so the code that runs during it only has to
    // send input.
    const QStringList files = paths({"day.csv"});
    const QStringList other = paths({"day.cdr"});

    // Any dialog or menu that came up would be counted and closed.
    auto watching = std::make_shared<bool>(true);
    int dialogs = 0;
    watchForDialog<QDialog>(watching, [&](QDialog *d) {
        ++dialogs;
        d->reject();
    });
    int popups = 0;
    std::function<void()> closePopups = [&]() {
        if (!*watching)
            return;
        // Menus are popup widgets and not dialogs, so the dialog watcher would miss them.
        if (QWidget *popup = QApplication::activePopupWidget()) {
            ++popups;
            popup->close();
        }
        QTimer::singleShot(10, closePopups);
    };
    closePopups();

    bool during = false;
    // A zero timer fires the next time events are processed, which happens inside openCdrFiles. A
    // failed QVERIFY in here leaves only the lambda, but the test is still marked as failed.
    QTimer::singleShot(0, [&]() {
        // Runs while Open paints the window between its files.
        during = true;
        for (const char *name : kStoreCommands)
            QVERIFY2(!f.window->findChild<QAction *>(name)->isEnabled(), name);
        QVERIFY(f.window->findChild<QProgressBar *>("progress_work")->isVisible());
        QVERIFY2(status().contains("day.csv"), qPrintable(status()));

        // Ctrl+F and Ctrl+O belong to Filter and Open. The input after them tries the menu bar,
        // the table's context menu and a second drop.
        QTest::keyClick(f.window, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(f.window, Qt::Key_O, Qt::ControlModifier);
        QMenuBar *bar = f.window->findChild<QMenuBar *>("menubar");
        QMenu *query = f.window->findChild<QMenu *>("menu_Query");
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(query->menuAction()).center());
        QVERIFY(!QApplication::activePopupWidget());
        QWidget *table = f.window->findChild<QWidget *>("cdrView");
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), table->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(table, &menu);
        // The drag must be refused on entry. Had the second file been read, rows b1 to b3 would
        // turn up in the final comparison.
        QVERIFY(!drop(other));
    });
    f.window->openCdrFiles(files);
    QApplication::processEvents();
    *watching = false;

    // Proves that the checks in the timer really ran; without it, an open that processed no events
    // would pass unnoticed.
    QVERIFY(during);
    QCOMPARE(dialogs, 0);
    QCOMPARE(popups, 0);
    QCOMPARE(tableColumn(f.window, 1), QStringList({"c2", "c1"}));
    QCOMPARE(status(), QString("2 calls read from day.csv"));
    // The lock has to end with the open, so the commands work again and the progress bar is gone.
    for (const char *name : kStoreCommands)
        QVERIFY2(f.window->findChild<QAction *>(name)->isEnabled(), name);
    QVERIFY(!f.window->findChild<QProgressBar *>("progress_work")->isVisible());
}

QTEST_MAIN(tst_frm_main_files)
#include "tst_frm_main_files.moc"
