// The SQL console on big and long statements: Stop, the main window's
// commands while a statement runs, the row limit, the input history, Save
// result as ... and the bounded transcript.
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

#include "cdr_bytes.h"
#include "cdr_test_util.h"
#include "dialog_answer.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/message_input.h"
#include "tallix/gui/sql_transcript.h"

namespace {

// Counting the pairs of a few hundred rows four times over never ends in
// the life of a test.
const char kEndlessCount[] = "select count(*) from tbl_cdr a, tbl_cdr b, tbl_cdr c, tbl_cdr d";
// The same whatever the store holds.
const char kEndlessSequence[] =
    "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";
// Rows without end.
const char kEndlessRows[] = "with recursive c(x) as (select 1 union all select x + 1 from c) select x from c";

// The main window's commands that must be off while a statement runs and on again after it.
const char *const kStoreActions[] = {"action_Open", "action_Save_as", "action_QueryAll", "action_QueryTalk",
                                     "action_QueryCaller", "action_QueryCalled"};

QStringList lines(const QTextEdit *edit)
{
    QStringList texts;
    // One text block is one line, so the blank line that closes a transcript block counts as an
    // entry too, either "" or " ".
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        texts << b.text();
    return texts;
}

QStringList numbers(int from, int to)
{
    // Both ends are included, so numbers(1, n) has n entries, and numbers(1, 0) none.
    QStringList texts;
    for (int i = from; i <= to; ++i)
        texts << QString::number(i);
    return texts;
}

// A count with its digits in threes, as the transcript gives counts: "10 007".
QString grouped(long long count)
{
    QString digits = QString::number(count);
    // Goes from right to left, so an inserted blank does not shift the places still to come. 10007
    // has five digits and gets one blank at 2, "10 007"; 300 starts at 0 and stays as it is.
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, ' ');
    return digits;
}

// Reads RFC 4180 text back: fields split at commas, records at CR LF,
// quoted fields with their quotes doubled. ok turns false on anything
// else (a bare quote, a line break outside quotes, no CR LF at the end).
QList<QStringList> readCsv(const QByteArray &bytes, bool *ok)
{
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    *ok = true;
    int i = 0;
    const int n = bytes.size();
    // One turn reads one field and what ends it. Reaching the end of the bytes is fine just after
    // a CR LF, and bytes without any record give an empty list.
    while (i < n) {
        if (bytes[i] == '"') {
            for (++i;; ++i) {
                // The input ended inside a quoted field.
                if (i >= n) {
                    *ok = false;
                    return records;
                }
                if (bytes[i] == '"') {
                    // Two quotes in a row stand for one quote in the value; a single one closes
                    // the field. So "say ""hi""" in quotes reads back as say "hi".
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    // Steps past the closing quote, so that the checks below see what follows the
                    // field.
                    ++i;
                    break;
                }
                field += bytes[i];
            }
        } else {
            // A quote also stops an unquoted field. It is neither a comma nor a CR LF, so the
            // checks below then reject the input.
            while (i < n && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '"')
                field += bytes[i++];
        }
        // Decoded once the field is complete, as a character may take several bytes. An empty
        // field is recorded too: "plain,900," gives three fields.
        record << QString::fromUtf8(field);
        field.clear();
        if (i < n && bytes[i] == ',') {
            ++i;
            continue;
        }
        // Both bytes are needed; a CR or LF alone outside quotes falls through to the failure
        // below.
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n') {
            records << record;
            record.clear();
            i += 2;
            continue;
        }
        *ok = false;
        return records;
    }
    return records;
}

} // namespace

// One main window serves all the tests, while init() empties the store before each. Tests that
// depend on the history or on the last result switch to a console of their own with
// useFreshConsole(). Since a running statement holds up the call that started it, whatever has to
// happen during the run is set up beforehand with whenRunning().
class tst_sql_console_run : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stopEndsAStatement_data();
    void stopEndsAStatement();
    void stoppedRowsAreAccountedFor();
    void stopEndsTheWholeInput();
    void mainWindowWaitsForTheStatement();
    void rowLimit_data();
    void rowLimit();
    void history_data();
    void history();
    void recalledInputCanBeChangedAndRun();
    void saveResult_data();
    void saveResult();
    void saveResultHasEveryRow();
    void saveOnlyAWholeUnchangedResult_data();
    void saveOnlyAWholeUnchangedResult();
    void saveAfterTheStoreChangedOutside();
    void transcriptDropsItsOldestBlocks();

private:
    QTextEdit *output() const;
    MessageInput *input() const { return console->findChild<MessageInput *>(); }
    // Taken as the first push button found, not by its text, which changes from "Query" to "Stop"
    // during a run.
    QPushButton *queryButton() const { return console->findChild<QPushButton *>(); }
    QPushButton *saveButton() const;
    QAction *saveAction() const { return console->findChild<QAction *>("action_SaveResult"); }
    // Types text and runs it as the user does; returns once it has ended.
    void run(const QString &text);
    // Calls what once, from inside the console's wait, as soon as a
    // statement runs; *called tells whether it came.
    void whenRunning(const std::function<void()> &what, std::shared_ptr<bool> called, int triesLeft = 2000);
    void storeRows(int count);
    // A console of its own for the test, with nothing run before: the main
    // window's keeps its history and last result from test to test.
    void useFreshConsole();
    // The path of a new file in the scratch directory, answered to the next
    // file dialog; *caption gets the dialog's title and filter.
    void answerSaveDialog(const QString &path, QString *caption);

    QTemporaryDir dir;
    Cfrm_main *window = nullptr;
    // The main window's own console, which is destroyed with it.
    Cfrm_sql_query *shared = nullptr;
    // The console the helpers act on: shared after init(), or fresh after useFreshConsole(). It
    // owns nothing.
    Cfrm_sql_query *console = nullptr;
    std::unique_ptr<Cfrm_sql_query> fresh;
};

QTextEdit *tst_sql_console_run::output() const
{
    for (QTextEdit *edit : console->findChildren<QTextEdit *>()) {
        // The input is a QTextEdit as well and has to be skipped; the other one is the transcript.
        if (!qobject_cast<MessageInput *>(edit))
            return edit;
    }
    return nullptr;
}

QPushButton *tst_sql_console_run::saveButton() const
{
    for (QPushButton *button : console->findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Save result as ..."))
            return button;
    }
    return nullptr;
}

void tst_sql_console_run::run(const QString &text)
{
    // Replaces whatever was in the input, so a draft a test wants to keep must be set after this
    // call.
    input()->setPlainText(text);
    input()->moveCursor(QTextCursor::End);
    QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
}

void tst_sql_console_run::whenRunning(const std::function<void()> &what, std::shared_ptr<bool> called,
                                      int triesLeft)
{
    // At 5 ms a try, 2000 tries make at least ten seconds; after that it gives up quietly and
    // *called stays false, which is why the tests check it. Call this before run(): the timer
    // fires within the console's wait, so what runs while run() is still on the stack.
    QTimer::singleShot(5, console, [this, what, called, triesLeft]() {
        if (console->isRunning()) {
            *called = true;
            what();
        } else if (triesLeft > 0) {
            whenRunning(what, called, triesLeft - 1);
        }
    });
}

void tst_sql_console_run::storeRows(int count)
{
    for (int i = 0; i < count; ++i) {
        // Callers are numbered from 1000 on and all call 900, so storeRows(2) stores 1000 and
        // 1001, the values the saved files are compared with.
        Ccdr_record r = makeRecord(QByteArray::number(1000 + i).constData(), "900");
        QCOMPARE(CdrDbInsert(&r), 0);
    }
}

void tst_sql_console_run::useFreshConsole()
{
    // Hidden so that the new console can become the active window. From here on the helpers,
    // whenRunning() included, act on the new one.
    console->hide();
    fresh.reset(new Cfrm_sql_query(nullptr));
    console = fresh.get();
    console->show();
    QVERIFY(QTest::qWaitForWindowActive(console));
}

void tst_sql_console_run::answerSaveDialog(const QString &path, QString *caption)
{
    // Has to be called before the save is started: the dialog is modal, so the code that opens it
    // does not go on until it is answered.
    answerNextDialog<QFileDialog>([path, caption](QFileDialog *d) {
        *caption = d->windowTitle() + "|" + d->nameFilters().join(";");
        // The name Qt gives the file name field of its own, non-native dialog.
        d->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        acceptFileDialog(d);
    });
}

void tst_sql_console_run::initTestCase()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QVERIFY(dir.isValid());
    window = new Cfrm_main;
    shared = window->findChild<Cfrm_sql_query *>();
    QVERIFY(shared);
}

void tst_sql_console_run::cleanupTestCase()
{
    // The shared console is a child of the window and goes with it.
    delete window;
}

void tst_sql_console_run::init()
{
    CdrDbDeleteAll();
    // The store and the rows the main window shows are emptied separately; otherwise a test could
    // still see the rows of the one before.
    window->clearCdrRows();
    // Undoes the switch a test may have made with useFreshConsole().
    console = shared;
    console->show();
    QVERIFY(QTest::qWaitForWindowActive(console));
    input()->setFocus();
}

void tst_sql_console_run::cleanup()
{
    console->hide();
    QVERIFY(!console->isRunning());
    // After this console may point to a destroyed object, until init() sets it to shared again.
    fresh.reset();
    // The table one of the data rows makes; while it existed, creating it again would fail.
    Cdb_query(cdr_db).query("drop table if exists extra");
}

void tst_sql_console_run::stopEndsAStatement_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop button") << "button";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("closing the console") << "close";
}

void tst_sql_console_run::stopEndsAStatement()
{
    QFETCH(QString, how);
    // 300 rows joined four times over give 300^4, or 8.1 billion, combinations to count.
    storeRows(300);
    output()->clear();

    QStringList seen;
    auto called = std::make_shared<bool>(false);
    // Runs inside run() below, so what it captures by reference is still alive.
    whenRunning([&]() {
        // What the window shows while the statement runs.
        seen << queryButton()->text();
        // The text view's viewport has a cursor shape of its own, so the window's shape alone
        // would not show what the user sees over the transcript.
        seen << QString::number(console->cursor().shape()) + "/" +
                    QString::number(output()->viewport()->cursor().shape());
        for (const char *name : kStoreActions)
            seen << QString(name) + (window->findChild<QAction *>(name)->isEnabled() ? " on" : " off");
        seen << (saveAction()->isEnabled() ? "save on" : "save off");
        // All three ways have to work while the statement holds up run(), and all three must leave
        // the same transcript.
        if (how == "button")
            QTest::mouseClick(queryButton(), Qt::LeftButton);
        else if (how == "esc")
            QTest::keyClick(input(), Qt::Key_Escape);
        else
            console->close();
    }, called);
    run(kEndlessCount);

    QVERIFY(*called);
    QStringList expected = {"Stop", QString::number(Qt::BusyCursor) + "/" + QString::number(Qt::BusyCursor)};
    for (const char *name : kStoreActions)
        expected << QString(name) + " off";
    expected << "save off";
    QCOMPARE(seen, expected);
    // count(*) gives its one row at the very end, so nothing has come when it is stopped.
    QCOMPARE(lines(output()), QStringList({"<<<", kEndlessCount, " ", ">>>", "[Stopped after 0 rows]", " "}));
    // Closing hides the console without destroying it, and the checks below go on with the same
    // object.
    QCOMPARE(console->isVisible(), how != "close");

    // Ready again, and so is the store.
    QCOMPARE(queryButton()->text(), QString("Query"));
    QCOMPARE(console->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(output()->viewport()->cursor().shape(), Qt::IBeamCursor);
    for (const char *name : kStoreActions)
        QVERIFY2(window->findChild<QAction *>(name)->isEnabled(), name);
    console->show();
    output()->clear();
    // An ordinary statement after the stop shows that the connection still works and that the rows
    // are all there.
    run("select count(*) from tbl_cdr");
    QCOMPARE(lines(output()), QStringList({"<<<", "select count(*) from tbl_cdr", " ", ">>>", "300", ""}));
    QCOMPARE(storedRowCount(), 300);
}

void tst_sql_console_run::stoppedRowsAreAccountedFor()
{
    output()->clear();
    auto called = std::make_shared<bool>(false);
    // Stopped once some rows have shown.
    std::function<void()> stopLater = [&]() {
        // The echo and the marker take four lines: "<<<", the statement, " " and ">>>". More than
        // five therefore means that rows have begun to show.
        if (output()->document()->blockCount() > 5)
            console->stopStatement();
        else
            QTimer::singleShot(5, console, stopLater);
    };
    whenRunning(stopLater, called);
    run(kEndlessRows);
    QVERIFY(*called);

    // The rows shown are the first ones, in order; the last line tells how
    // many came, and how many of them did not show.
    const QStringList shown = lines(output());
    QCOMPARE(shown.mid(0, 4), QStringList({"<<<", kEndlessRows, " ", ">>>"}));
    QCOMPARE(shown.last(), QString(" "));
    // Leaves out the four lines at the top and the two at the bottom, the note and the closing "
    // ".
    const QStringList rows = shown.mid(4, shown.size() - 6);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows, numbers(1, rows.size()));
    // Counts grouped in threes, as the status bar groups them.
    const QRegularExpression stopped("^\\[Stopped after (\\d{1,3}(?: \\d{3})*) rows; (\\d{1,3}(?: \\d{3})*) of them "
                                     "not shown\\]$");
    const QRegularExpressionMatch match = stopped.match(shown[shown.size() - 2]);
    QVERIFY2(match.hasMatch(), qPrintable(shown[shown.size() - 2]));
    const long long came = match.captured(1).remove(' ').toLongLong(), hidden = match.captured(2).remove(' ').toLongLong();
    // The rows that came less those not shown must be the rows counted in the transcript, wherever
    // the stop happened to fall.
    QCOMPARE(came - hidden, static_cast<long long>(rows.size()));
}

void tst_sql_console_run::stopEndsTheWholeInput()
{
    output()->clear();
    auto called = std::make_shared<bool>(false);
    // Stopped in the second statement: the first gives its row at once.
    std::function<void()> stopInSecond = [&]() {
        // A statement is echoed as it starts, so this line tells that the first has ended and the
        // second is under way.
        if (lines(output()).contains(QString(kEndlessSequence) + ";"))
            console->stopStatement();
        else
            QTimer::singleShot(5, console, stopInSecond);
    };
    whenRunning(stopInSecond, called);
    run(QString("select 1; %1; select 'never'").arg(kEndlessSequence));
    QVERIFY(*called);
    // The third statement is missing altogether, echo included: Stop drops the rest of the input.
    QCOMPARE(lines(output()), QStringList({"<<<", "select 1;", " ", ">>>", "1", "", "<<<",
                                           QString(kEndlessSequence) + ";", " ", ">>>", "[Stopped after 0 rows]",
                                           " "}));
}

void tst_sql_console_run::mainWindowWaitsForTheStatement()
{
    storeRows(300);
    // Fills the table with the 300 rows, so that any change to it during the statement would show.
    window->findChild<QAction *>("action_QueryAll")->trigger();
    QAbstractItemModel *table = window->findChild<QTableView *>("cdrView")->model();
    QCOMPARE(table->rowCount(), 300);
    const QString file = dir.filePath("three.cdr");
    QVERIFY(writeFile(file, binRecord(0, 0, "f1", "") + binRecord(0, 0, "f2", "") + binRecord(0, 0, "f3", "")));
    const QString exported = dir.filePath("exported.csv");
    output()->clear();

    QStringList during;
    auto called = std::make_shared<bool>(false);
    whenRunning([&]() {
        // The main window's ways to the store that have no action to turn
        // off (a drop, the command line, a command's own code) wait...
        window->openCdrFiles({file});
        window->actQueryTalk();
        QString reason;
        // Unlike those two, the export is not put off: it is refused, and the reason goes into the
        // list.
        during << (window->exportCsvCdrFile(exported.toLocal8Bit().constData(), &reason) ? "exported" : reason);
        // ... and so do the console's own ways of running and saving.
        input()->setPlainText("select 'again'");
        QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
        console->execSQL("select 'exec'");
        QTest::keyClick(input(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        // Lets anything the calls above may have queued, such as a dialog, come up before the
        // state is noted.
        QCoreApplication::processEvents();
        // The commands that have actions are off.
        const QRegularExpression storeCommand("^action_(Open|Save_as|Query(?!SQL))");
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->isEnabled() && storeCommand.match(action->objectName()).hasMatch())
                during << action->objectName() + " on";
        }
        during << QString::number(table->rowCount());
        during << (QApplication::activeModalWidget() ? "a dialog" : "no dialog");
        during << (console->isRunning() ? "running" : "ended");
        QTest::mouseClick(queryButton(), Qt::LeftButton);
    }, called);
    input()->setPlainText(kEndlessCount);
    QTest::mouseClick(queryButton(), Qt::LeftButton);

    QVERIFY(*called);
    // The reason for the refused export, the untouched table, no dialog, and the statement still
    // going after all of these attempts.
    QCOMPARE(during, QStringList({"a statement is running in the SQL console", "300", "no dialog", "running"}));
    QVERIFY(!QFile::exists(exported));
    QCOMPARE(lines(output()), QStringList({"<<<", kEndlessCount, " ", ">>>", "[Stopped after 0 rows]", " "}));
    QCOMPARE(input()->toPlainText(), QString("select 'again'"));
    // What waited runs now, in turn: Open, then the query over what it read.
    QTRY_COMPARE(window->currentView().sql, std::string("select * from tbl_cdr where duration>0"));
    // Open has replaced the 300 rows by the file's three. None of them has a duration above 0, so
    // the query shows no rows.
    QCOMPARE(storedRowCount(), 3);
    QCOMPARE(table->rowCount(), 0);
    // Every command is on again; Stop following only while a file is followed.
    for (QAction *action : window->findChildren<QAction *>())
        QVERIFY2(action->isEnabled() == (action->objectName() != "action_StopFollowing"),
                 qPrintable(action->objectName()));
}

void tst_sql_console_run::rowLimit_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QStringList>("result");

    const int limit = Cfrm_sql_query::SHOWN_ROWS;
    const QString sequence = "with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) select %2 from c";
    // Exactly the limit: no note, and the block closes with "" as a plain result does.
    QTest::newRow("at the limit") << sequence.arg(limit).arg("x") << numbers(1, limit) + QStringList{""};
    QTest::newRow("over the limit") << sequence.arg(limit + 7).arg("x")
                                    << numbers(1, limit) +
                                           QStringList{QString("[7 rows not shown; %1 rows in all]").arg(grouped(limit + 7)),
                                                       " "};
    // Rows of three lines each: the lines run out first.
    const int rows = (Cfrm_sql_query::SHOWN_LINES + 2) / 3;
    QStringList threeLines;
    for (int i = 1; i <= rows; ++i)
        threeLines << "a" << "b" << QString::number(i);
    QTest::newRow("lines of values with line breaks")
        << sequence.arg(limit).arg("'a' || char(10) || 'b' || char(10) || x")
        << threeLines + QStringList{QString("[%1 rows not shown; %2 rows in all]").arg(grouped(limit - rows), grouped(limit)),
                                    " "};
}

void tst_sql_console_run::rowLimit()
{
    QFETCH(QString, statement);
    QFETCH(QStringList, result);

    output()->clear();
    console->execSQL(statement.toUtf8().constData());
    // A statement given to execSQL() is not echoed, so the transcript begins with the result's
    // marker.
    QCOMPARE(lines(output()), QStringList{">>>"} + result);
    // Every line in the result's colour.
    const QColor resultColour(255, 245, 238);
    QCOMPARE(output()->document()->firstBlock().blockFormat().background().color(), resultColour);
    QCOMPARE(output()->document()->lastBlock().blockFormat().background().color(), resultColour);
}

void tst_sql_console_run::history_data()
{
    QTest::addColumn<QString>("keys"); // ^ Ctrl+Up, v Ctrl+Down, U Ctrl+Shift+Up
    QTest::addColumn<QStringList>("inputs");

    QTest::newRow("back one") << "^" << QStringList{"select 3"};
    // Four steps back over three entries: the last one stays on the oldest.
    QTest::newRow("back to the first and no further") << "^^^^" << QStringList{"select 3", "select 2", "select 1",
                                                                                "select 1"};
    // The text typed but not run is kept as the place after the newest entry, so going forth ends
    // there and stays there.
    QTest::newRow("back and forth to the draft")
        << "^^vvv" << QStringList{"select 3", "select 2", "select 3", "draft", "draft"};
    QTest::newRow("forth from the draft") << "v" << QStringList{"draft"};
    QTest::newRow("Ctrl+Shift+Up only selects") << "U" << QStringList{"draft"};
}

void tst_sql_console_run::history()
{
    useFreshConsole();
    QFETCH(QString, keys);
    QFETCH(QStringList, inputs);

    run("select 1");
    // Comes back as "select 2": blanks and line breaks around an input are not kept in the
    // history.
    run("  select 2\n");
    run("select 3");
    // The same input twice running makes one entry; otherwise the second step back would give
    // "select 3" again.
    run("select 3");
    input()->setPlainText("draft");
    QStringList seen;
    for (const QChar key : keys) {
        if (key == '^')
            QTest::keyClick(input(), Qt::Key_Up, Qt::ControlModifier);
        else if (key == 'v')
            QTest::keyClick(input(), Qt::Key_Down, Qt::ControlModifier);
        else
            QTest::keyClick(input(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
        seen << input()->toPlainText();
    }
    QCOMPARE(seen, inputs);
}

void tst_sql_console_run::recalledInputCanBeChangedAndRun()
{
    useFreshConsole();
    run("select 'one'; select 'two'");
    output()->clear();
    QTest::keyClick(input(), Qt::Key_Up, Qt::ControlModifier);
    // The cursor is at the end of the recalled text, so the typing below adds to it.
    QCOMPARE(input()->textCursor().position(), input()->toPlainText().size());
    QTest::keyClicks(input(), "; select 'three'");
    QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(lines(output()), QStringList({"<<<", "select 'one';", " ", ">>>", "one", "", "<<<", "select 'two';",
                                           " ", ">>>", "two", "", "<<<", "select 'three'", " ", ">>>", "three", ""}));
    QTest::keyClick(input(), Qt::Key_Up, Qt::ControlModifier);
    // The changed text is an entry of its own, and the one it was made from is still there
    // unchanged, one step further back.
    QCOMPARE(input()->toPlainText(), QString("select 'one'; select 'two'; select 'three'"));
    QTest::keyClick(input(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(input()->toPlainText(), QString("select 'one'; select 'two'"));
}

void tst_sql_console_run::saveResult_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+Shift+S") << "keys";
    QTest::newRow("button") << "button";
}

void tst_sql_console_run::saveResult()
{
    useFreshConsole();
    QFETCH(QString, how);
    // A comma, double quotes and a line break, the three things that make a CSV field need quotes;
    // the column name with a comma does the same for the header line.
    Ccdr_record r = makeRecord("a,b", "say \"hi\"");
    setText(r.FCI, "two\r\nlines");
    QCOMPARE(CdrDbInsert(&r), 0);
    r = makeRecord("plain", "900");
    QCOMPARE(CdrDbInsert(&r), 0);
    run("select caller_number, called_number as \"called, number\", FCI from tbl_cdr order by rowid");
    QVERIFY(saveAction()->isEnabled() && saveButton()->isEnabled());

    const QString target = dir.filePath("result-" + how + ".csv");
    QString caption;
    answerSaveDialog(target, &caption);
    if (how == "keys")
        QTest::keyClick(input(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    else
        QTest::mouseClick(saveButton(), Qt::LeftButton);

    QCOMPARE(caption, QString("Save result as|CSV file (*.csv)"));
    const QByteArray bytes = readFile(target);
    // The exact bytes: a field is quoted where its content needs it, and the line break inside a
    // value is kept as it is.
    QCOMPARE(bytes, QByteArray("caller_number,\"called, number\",FCI\r\n"
                               "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n"
                               "plain,900,\r\n"));
    bool ok = false;
    // Reads the file back without relying on the expected bytes above, to show that the values
    // survive the round trip.
    const QList<QStringList> records = readCsv(bytes, &ok);
    QVERIFY(ok);
    QCOMPARE(records, (QList<QStringList>{{"caller_number", "called, number", "FCI"},
                                          {"a,b", "say \"hi\"", "two\r\nlines"},
                                          {"plain", "900", ""}}));
}

void tst_sql_console_run::saveResultHasEveryRow()
{
    useFreshConsole();
    const int rows = Cfrm_sql_query::SHOWN_ROWS + 7;
    output()->clear();
    run(QString("with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) select x from c")
            .arg(rows));
    // Three lines of echo, the ">>>" marker, the rows shown, then the note and the closing line.
    QCOMPARE(lines(output()).size(), 3 + 1 + Cfrm_sql_query::SHOWN_ROWS + 2);

    const QString target = dir.filePath("every-row.csv");
    QString reason;
    QVERIFY2(console->saveResult(target, &reason), qPrintable(reason));
    bool ok = false;
    const QList<QStringList> records = readCsv(readFile(target), &ok);
    QVERIFY(ok);
    // The header and all the rows, including the seven the transcript left out.
    QCOMPARE(records.size(), 1 + rows);
    QCOMPARE(records.first(), QStringList{"x"});
    QCOMPARE(records.last(), QStringList{QString::number(rows)});
    // Saving must leave the console idle and the result still there to be saved again.
    QVERIFY(!console->isRunning());
    QVERIFY(saveAction()->isEnabled());
}

void tst_sql_console_run::saveOnlyAWholeUnchangedResult_data()
{
    QTest::addColumn<QStringList>("inputs"); // run in turn; "STOP " first: stopped as it runs
    QTest::addColumn<QString>("saved");      // the file's text; empty when nothing can be saved

    const QString select = "select caller_number from tbl_cdr order by 1";
    const QString saved = "caller_number\r\n1000\r\n1001\r\n";
    QTest::newRow("nothing run yet") << QStringList{} << QString();
    QTest::newRow("rows of a statement that changes the store")
        << QStringList{"insert into tbl_cdr(caller_number) values ('new') returning caller_number"} << QString();
    QTest::newRow("rows changed since") << QStringList{select, "update tbl_cdr set duration = 1"} << QString();
    QTest::newRow("a table made since") << QStringList{select, "create table extra (a)"} << QString();
    QTest::newRow("rows that were stopped") << QStringList{"STOP " + QString(kEndlessRows)} << QString();
    // One row comes before abs() fails on the smallest 64-bit integer, so the result is incomplete
    // and must not be offered.
    QTest::newRow("rows, then a failure")
        << QStringList{"with c(x) as (values (1), (-9223372036854775808)) select abs(x) from c"} << QString();
    // The second select replaces 'older'. A statement without rows and one that does not compile
    // leave that result in place.
    QTest::newRow("the last statement that gave rows")
        << QStringList{"select 'older'", select, "select 1 where 0", "selec typo"} << saved;
    // A stopped statement that gave no rows does not take the earlier result away, whereas one
    // stopped after rows, above, leaves nothing to save.
    QTest::newRow("a stopped statement without rows")
        << QStringList{select, "STOP " + QString(kEndlessSequence)} << saved;
}

void tst_sql_console_run::saveOnlyAWholeUnchangedResult()
{
    useFreshConsole();
    QFETCH(QStringList, inputs);
    QFETCH(QString, saved);

    storeRows(2);
    for (QString text : inputs) {
        auto called = std::make_shared<bool>(false);
        if (text.startsWith("STOP ")) {
            // Cuts off the five characters of "STOP ". The stop is set up before run() starts the
            // statement, as it can only be given during it.
            text = text.mid(5);
            whenRunning([this]() { console->stopStatement(); }, called);
        }
        run(text);
    }
    QCOMPARE(saveAction()->isEnabled(), !saved.isEmpty());
    QCOMPARE(saveButton()->isEnabled(), !saved.isEmpty());

    const QString target = dir.filePath("maybe.csv");
    // All the data rows use this name, so a file left by an earlier one would spoil the check that
    // nothing was written.
    QFile::remove(target);
    QString reason;
    QCOMPARE(console->saveResult(target, &reason), !saved.isEmpty());
    if (saved.isEmpty()) {
        QCOMPARE(reason, QString("there is no result to save"));
        QVERIFY(!QFile::exists(target));
    } else {
        QCOMPARE(QString::fromUtf8(readFile(target)), saved);
    }
}

void tst_sql_console_run::saveAfterTheStoreChangedOutside()
{
    useFreshConsole();
    storeRows(2);
    run("select caller_number from tbl_cdr");
    QVERIFY(saveAction()->isEnabled());
    const QString file = dir.filePath("one.cdr");
    QVERIFY(writeFile(file, binRecord(0, 0, "f1", "")));
    // Changes the store through the main window, not through a statement in the console.
    window->openCdrFiles({file});

    const QString target = dir.filePath("stale.csv");
    QString reason;
    QVERIFY(!console->saveResult(target, &reason));
    // Not the "no result" reason: there is a result, but it no longer matches the store.
    QCOMPARE(reason, QString("the store has changed since the statement ran"));
    QString told;
    answerNextDialog<QMessageBox>([&told](QMessageBox *box) {
        told = box->text();
        box->accept();
    });
    // The same refusal by way of the key: a message box instead of a file dialog, and the action
    // is off afterwards.
    QTest::keyClick(input(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(told, QString("The store has changed since the statement ran: run it again to save its result."));
    QVERIFY(!saveAction()->isEnabled());
    QVERIFY(!QFile::exists(target));
}

void tst_sql_console_run::transcriptDropsItsOldestBlocks()
{
    QTextEdit edit;
    // A text view of its own and a limit of 12 lines, small enough to follow the count by hand.
    Csql_transcript transcript(&edit, 12);
    // Blocks of three lines each: marker, text, and " " or "".
    transcript.add("s1", 0);
    // The line end in the text gives the empty last line of the block, so the block is ">>>", "r1"
    // and "".
    transcript.add("r1\r\n", 1);
    transcript.add("s2", 0);
    transcript.add("r2\r\n", 1);
    QCOMPARE(lines(&edit).size(), 12);
    QCOMPARE(transcript.droppedLines(), 0);

    // Past twelve lines, whole blocks go until at most six are left.
    transcript.begin(0);
    transcript.append("s3\nwith two lines");
    transcript.end();
    QCOMPARE(lines(&edit), QStringList({"[The oldest 12 lines of this transcript were dropped]", "<<<", "s3",
                                        "with two lines", " "}));
    QCOMPARE(transcript.droppedLines(), 12);
    // The note has no colour of its own; the blocks keep theirs.
    const QTextBlock note = edit.document()->firstBlock();
    QCOMPARE(note.blockFormat().properties().size(), 0);
    QCOMPARE(note.next().blockFormat().background().color(), QColor(245, 255, 250));
    QCOMPARE(edit.document()->lastBlock().blockFormat().background().color(), QColor(245, 255, 250));

    // Within the limit, the note counts as one of the lines.
    transcript.add(QString("a\nb\nc\nd\n"), 1);
    // The note, the four lines of s3 and the six of this block make 11, so nothing is dropped.
    QCOMPARE(lines(&edit), QStringList({"[The oldest 12 lines of this transcript were dropped]", "<<<", "s3",
                                        "with two lines", " ", ">>>", "a", "b", "c", "d", ""}));
    // A block longer than the limit stays whole, as the newest; the note
    // counts on.
    transcript.add(QString(20, QChar('\n')), 1);
    QStringList expected = {"[The oldest 22 lines of this transcript were dropped]", ">>>"};
    for (int i = 0; i < 21; ++i)
        expected << QString();
    QCOMPARE(lines(&edit), expected);
}

QTEST_MAIN(tst_sql_console_run)
#include "tst_sql_console_run.moc"
