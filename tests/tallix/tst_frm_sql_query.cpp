/*
 * Checks the SQL console: what it appends to its transcript, which keys run a statement, and how
 * it answers errors, overlong text and several statements at once. The main window is built once
 * because it opens the store; each test and data row then gets an emptied store and a new console.
 * Text goes in through type() and pressQuery(), which echo the statement before its result, or
 * through execSQL(), which adds the result alone. The transcript is then compared line by line,
 * with a tag for the background colour, and expected error texts come from running the same SQL
 * directly on the store.
 */
#include <QAction>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextDocument>
#include <QTextEdit>
#include <QTableView>
#include <QtTest>

#include "cdr_test_util.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/message_input.h"

namespace {

// transcript() compares these exactly, alpha included, so a change of either colour in the console
// has to be made here as well.
const QColor kStatementColour(245, 255, 250, 255);
const QColor kResultColour(255, 245, 238, 255);
const int kLimit = 65535; // bytes of a statement or a row line

// The transcript line by line, each prefixed with the colour its block
// format gives it: "S|" statement, "R|" result, "?|" anything else (another
// colour or pattern, or properties beside the background).
QStringList transcript(QTextEdit *edit)
{
    QStringList lines;
    // An empty document still holds one block, so an untouched transcript gives the single line
    // "?|" and not an empty list. Tests for an empty transcript therefore ask the document itself.
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat format = b.blockFormat();
        const QBrush brush = format.background();
        QString tag = QStringLiteral("?|");
        if (format.properties().keys() == QList<int>{QTextFormat::BackgroundBrush} &&
            brush.style() == Qt::SolidPattern) {
            if (brush.color() == kStatementColour)
                tag = QStringLiteral("S|");
            else if (brush.color() == kResultColour)
                tag = QStringLiteral("R|");
        }
        lines << tag + b.text();
    }
    return lines;
}

QStringList tagged(const QString &tag, const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << tag + line;
    return out;
}

// What the console shows for a statement it echoes and for a result; the
// trailing " " line is written out where it is expected.
QStringList echo(const QStringList &lines)
{
    // For example, echo({"select 1", " "}) gives "S|<<<", "S|select 1", "S| ".
    return tagged(QStringLiteral("S|"), QStringList{QStringLiteral("<<<")} + lines);
}

QStringList result(const QStringList &lines)
{
    return tagged(QStringLiteral("R|"), QStringList{QStringLiteral(">>>")} + lines);
}

// The failure text the store gives for a statement, read the way the store
// itself reports it: after a failed prepare or after the failing step.
QString storeError(const char *sql)
{
    // This really executes the statement, stepping through any rows until it ends or fails, so
    // whatever it changes stays changed. The error text is read while the query object that failed
    // still exists.
    Cdb_query query(cdr_db);
    if (query.prepare(sql) == ERR_OK) {
        EerrNo rc;
        do {
            rc = query.step();
        } while (rc == ERR_ROW);
        // The statement ran to its end, so there is no error to report. Callers check for the
        // empty string to be sure that their statement does fail.
        if (rc == ERR_OK)
            return QString();
    }
    char text[Cdb_query::ERROR_INFO_SIZE];
    query.getErrorInfo(text);
    return QString::fromUtf8(text);
}

void storeNumber(const char *caller)
{
    Ccdr_record r = makeRecord(caller, "900");
    QCOMPARE(CdrDbInsert(&r), 0);
}

} // namespace

// The main window lasts for the whole run and keeps its own console. The console member is a
// separate one without a parent, created in init() and deleted in cleanup(), so transcripts do not
// carry over between tests.
class tst_frm_sql_query : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void consoleAsBuilt();
    void appendMessage_data();
    void appendMessage();
    void setBlockBackgroundReplacesTheFormat();
    void statements_data();
    void statements();
    void selectAllListsEveryRecord();
    void deleteEmptiesStoreButNotTheTable();
    void keys_data();
    void keys();
    void blankInputAddsNothing_data();
    void blankInputAddsNothing();
    void statementLength_data();
    void statementLength();
    void failureAfterRowsShowsRowsThenError();
    void severalStatements_data();
    void severalStatements();
    void longRowLine_data();
    void longRowLine();
    void mainWindowConsoleKeepsItsTranscript();

private:
    QTextEdit *output() const;
    MessageInput *input() const { return console->findChild<MessageInput *>(); }
    QPushButton *button() const { return console->findChild<QPushButton *>(); }
    void type(const QString &text);
    void pressQuery() { QTest::mouseClick(button(), Qt::LeftButton); }

    Cfrm_main *window = nullptr;
    Cfrm_sql_query *console = nullptr;
};

QTextEdit *tst_frm_sql_query::output() const
{
    // MessageInput is itself a QTextEdit, so the search returns the input as well. The edit that
    // is not a MessageInput is the transcript.
    for (QTextEdit *edit : console->findChildren<QTextEdit *>()) {
        if (!qobject_cast<MessageInput *>(edit))
            return edit;
    }
    return nullptr;
}

void tst_frm_sql_query::type(const QString &text)
{
    input()->setPlainText(text);
    // setPlainText() leaves the cursor at the start. Moving it to the end makes a Return typed
    // afterwards add its line break behind the text, which keys() relies on.
    input()->moveCursor(QTextCursor::End);
}

void tst_frm_sql_query::initTestCase()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The main window opens the store; one for the whole run.
    window = new Cfrm_main;
}

void tst_frm_sql_query::cleanupTestCase()
{
    delete window;
}

void tst_frm_sql_query::init()
{
    // Clears what the previous test or data row stored; the main window keeps the store open
    // throughout.
    CdrDbDeleteAll();
    console = new Cfrm_sql_query(nullptr);
    console->show();
    QVERIFY(QTest::qWaitForWindowExposed(console));
}

void tst_frm_sql_query::cleanup()
{
    delete console;
    console = nullptr;
}

void tst_frm_sql_query::consoleAsBuilt()
{
    QCOMPARE(console->windowTitle(), QString("Query SQL"));
    const Qt::WindowFlags flags = console->windowFlags();
    QCOMPARE(console->windowType(), Qt::Dialog);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint) && flags.testFlag(Qt::WindowSystemMenuHint));
    // Fails if even one of the three buttons is present.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
    QVERIFY(!console->isModal());
    QCOMPARE(console->minimumSize(), QSize(400, 500));
    QCOMPARE(console->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(output()->isReadOnly());
    QCOMPARE(output()->lineWrapMode(), QTextEdit::NoWrap);
    QCOMPARE(input()->placeholderText(), QString("For example: select * from tbl_cdr"));
    QCOMPARE(input()->minimumHeight(), 80);
    QCOMPARE(input()->maximumHeight(), 120);
    QCOMPARE(button()->text(), QString("Query"));
    // The transcript is above the input, and the user can type at once.
    QVERIFY(output()->geometry().bottom() < input()->mapTo(console, QPoint(0, 0)).y());
    // There is no focus widget until a window of the application is active, so the test waits for
    // that before asking.
    QVERIFY(QTest::qWaitForWindowActive(console));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(input()));
    // A transcript that fits shows no scroll bar.
    console->appendMessage("select 1", 0);
    QVERIFY(!output()->verticalScrollBar()->isVisible());
}

void tst_frm_sql_query::appendMessage_data()
{
    // texts and kinds run in parallel, one call of appendMessage() for each pair: kind 0 is a
    // statement, any other value a result.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QStringList>("expected");

    // A text without a line end gets a closing line holding one space. A text that brings its own
    // line end closes with an empty line instead, as the next row shows, where CR LF counts as one
    // break.
    QTest::newRow("statement, no line end")
        << QStringList{"select 1"} << QList<int>{0} << QStringList{"S|<<<", "S|select 1", "S| "};
    QTest::newRow("result ending in CR LF")
        << QStringList{"1, a\r\n2, b\r\n"} << QList<int>{1} << QStringList{"R|>>>", "R|1, a", "R|2, b", "R|"};
    QTest::newRow("result ending in LF") << QStringList{"x\n"} << QList<int>{1} << QStringList{"R|>>>", "R|x", "R|"};
    QTest::newRow("any non-zero kind is a result")
        << QStringList{"Okay"} << QList<int>{-3} << QStringList{"R|>>>", "R|Okay", "R| "};
    // Empty text has no line end either, so it gives an empty line and then the closing " ".
    QTest::newRow("empty text") << QStringList{""} << QList<int>{7} << QStringList{"R|>>>", "R|", "R| "};
    QTest::newRow("UTF-8 text")
        << QStringList{QString::fromUtf8("Grüße, 東京")} << QList<int>{0}
        << QStringList{"S|<<<", QString::fromUtf8("S|Grüße, 東京"), "S| "};
    QTest::newRow("markup stays text")
        << QStringList{"<b>bold</b> &lt;"} << QList<int>{1} << QStringList{"R|>>>", "R|<b>bold</b> &lt;", "R| "};
    QTest::newRow("blocks follow one another")
        << QStringList{"a", "b\r\n", "c\nd"} << QList<int>{0, 1, 0}
        << QStringList{"S|<<<", "S|a", "S| ", "R|>>>", "R|b", "R|", "S|<<<", "S|c", "S|d", "S| "};
}

void tst_frm_sql_query::appendMessage()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, kinds);
    QFETCH(QStringList, expected);

    for (int i = 0; i < texts.size(); ++i)
        console->appendMessage(texts[i].toUtf8().constData(), kinds[i]);
    QCOMPARE(transcript(output()), expected);
}

void tst_frm_sql_query::setBlockBackgroundReplacesTheFormat()
{
    QTextEdit edit;
    edit.setLineWrapMode(QTextEdit::NoWrap);
    edit.setPlainText("a\nb\nc");
    // Only the middle block gets an alignment. If setBlockBackground() merged its colour into the
    // format instead of replacing it, the alignment would remain and the line would be tagged
    // "?|".
    QTextCursor cursor(edit.document()->findBlockByNumber(1));
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);

    setBlockBackground(&edit, 1, kResultColour);
    // The blocks are numbered 0 to 2, so 3 and -1 name none of them. Both calls must leave the
    // document as it is, which is why a and c keep the tag "?|".
    setBlockBackground(&edit, 3, kStatementColour);
    setBlockBackground(&edit, -1, kStatementColour);

    QCOMPARE(transcript(&edit), (QStringList{"?|a", "R|b", "?|c"}));
}

void tst_frm_sql_query::statements_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");

    // A statement that returns no rows is answered with "Okay", whether it is an update or a
    // select that matches nothing.
    QTest::newRow("no rows") << "update tbl_cdr set duration = 1"
                             << echo({"update tbl_cdr set duration = 1", " "}) + result({"Okay", " "});
    QTest::newRow("select matching none")
        << "select * from tbl_cdr where duration > 5"
        << echo({"select * from tbl_cdr where duration > 5", " "}) + result({"Okay", " "});
    // Columns are joined with a comma and a space, and a null adds nothing between them, so the
    // first row ends in ", ". Each row brings its own line end, hence the empty closing line.
    QTest::newRow("rows, null as empty text")
        << "select 1, 'a', null union all select 2, 'b', 'c'"
        << echo({"select 1, 'a', null union all select 2, 'b', 'c'", " "}) + result({"1, a, ", "2, b, c", ""});
    // Blanks and line breaks are removed at the two ends only; the indent of the second line
    // stays.
    QTest::newRow("trimmed, several lines")
        << " \n select 1\n  , 2 \t\n" << echo({"select 1", "  , 2", " "}) + result({"1, 2", ""});
    QTest::newRow("markup is run and shown as typed")
        << "select '<b>x</b>'" << echo({"select '<b>x</b>'", " "}) + result({"<b>x</b>", ""});
    QTest::newRow("non-ASCII text")
        << QString::fromUtf8("select 'Straße'")
        << echo({QString::fromUtf8("select 'Straße'"), " "}) + result({QString::fromUtf8("Straße"), ""});

    // The expected messages are asked of the store, not written out, so the rows do not depend on
    // the wording of the database library. A lone comment counts as a failure as well.
    const char *const failing[] = {"select * form tbl_cdr", "select * from no_such_table", "-- only a comment"};
    for (const char *sql : failing) {
        const QString error = storeError(sql);
        QVERIFY(!error.isEmpty());
        QTest::newRow(sql) << QString(sql) << echo({sql, " "}) + result({error, " "});
    }
}

void tst_frm_sql_query::statements()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);

    type(typed);
    pressQuery();
    QCOMPARE(transcript(output()), expected);
    // The input is emptied after a run even when the statement failed. Text that is refused
    // without being run stays, as statementLength() checks.
    QCOMPARE(input()->toPlainText(), QString());
}

void tst_frm_sql_query::selectAllListsEveryRecord()
{
    Ccdr_record r = makeRecord("1001", "3003");
    r.direction = 1;
    r.duration = 42;
    r.service = 7;
    r.flags = CDRF_ADDRESS_B;
    setText(r.dialed_number, "2002");
    setText(r.external_line, "L1");
    setText(r.address_b, "10.0.0.2");
    setText(r.FCI, "f");
    QCOMPARE(CdrDbInsert(&r), 0);
    storeNumber("1002");

    // Rows come out in the order stored, whereas the main window's table shows the newest first.
    console->execSQL("select * from tbl_cdr");

    // Times without their flag are stored as empty text.
    const QStringList lines = transcript(output());
    // The columns follow tbl_cdr, where external_line comes after the four times and not before
    // the duration as in the main window's table.
    QCOMPARE(lines, result({"1, 1001, 2002, 3003, 42, , , , , L1, 7, 10.0.0.2, f",
                            "0, 1002, , 900, 0, , , , , , 0, , ", ""}));
    // mid(2) removes the "R|" tag. Counting by the separator works because none of the values set
    // above contains a comma.
    QCOMPARE(lines[1].mid(2).split(", ").size(), 13);
}

void tst_frm_sql_query::deleteEmptiesStoreButNotTheTable()
{
    storeNumber("1");
    storeNumber("2");
    window->findChild<QAction *>("action_QueryAll")->trigger();
    QAbstractItemModel *table = window->findChild<QTableView *>("cdrView")->model();
    QCOMPARE(table->rowCount(), 2);

    type("delete from tbl_cdr");
    pressQuery();

    QCOMPARE(transcript(output()), echo({"delete from tbl_cdr", " "}) + result({"Okay", " "}));
    QCOMPARE(storedRowCount(), 0);
    // The table is a copy made by the last query. A delete in the console does not touch it, and
    // the two rows stay until the next query.
    QCOMPARE(table->rowCount(), 2);
    window->findChild<QAction *>("action_QueryAll")->trigger();
    QCOMPARE(table->rowCount(), 0);
}

void tst_frm_sql_query::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("runs");

    // Ctrl with Return or Enter runs the statement, whatever other modifiers are held. The
    // keypad's Enter is sent with KeypadModifier, as a real keyboard reports it.
    const int ctrl = Qt::ControlModifier;
    const int keypad = Qt::KeypadModifier;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << ctrl << true;
    QTest::newRow("Ctrl+keypad Enter") << int(Qt::Key_Enter) << int(ctrl | keypad) << true;
    QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << int(ctrl | Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Shift+keypad Enter") << int(Qt::Key_Enter) << int(ctrl | Qt::ShiftModifier | keypad) << true;
    QTest::newRow("Ctrl+Alt+Return") << int(Qt::Key_Return) << int(ctrl | Qt::AltModifier) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << false;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
}

void tst_frm_sql_query::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, runs);

    type("select 1");
    QTest::keyClick(input(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (runs) {
        QCOMPARE(transcript(output()), echo({"select 1", " "}) + result({"1", ""}));
        QCOMPARE(input()->toPlainText(), QString());
    } else {
        QVERIFY(output()->document()->isEmpty());
        // toPlainText() writes a new paragraph and a line separator alike as a line feed, so
        // Return and Shift+Return can share this expectation.
        QCOMPARE(input()->toPlainText(), QString("select 1\n"));
    }
}

void tst_frm_sql_query::blankInputAddsNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QString("   ");
    QTest::newRow("blanks and line breaks") << QString(" \n\t\n  \n ");
}

void tst_frm_sql_query::blankInputAddsNothing()
{
    QFETCH(QString, typed);

    type(typed);
    // Read back from the widget, to show that none of the three ways of running a statement below
    // clears or changes blank input.
    const QString before = input()->toPlainText();
    pressQuery();
    QTest::keyClick(input(), Qt::Key_Return, Qt::ControlModifier);
    console->execSQL(typed.toUtf8().constData());

    QVERIFY(output()->document()->isEmpty());
    QCOMPARE(input()->toPlainText(), before);
}

void tst_frm_sql_query::statementLength_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // empty: the statement runs

    // The wrapping adds 9 bytes: 8 before the text and 1 after it. So 65526 letters make exactly
    // 65535 bytes, and one more makes 65536.
    const QString select = "select '%1'";
    const QString tooLong = "Not run: the statement is too long (%1 bytes; the limit is 65535 bytes).";
    QTest::newRow("at the limit") << select.arg(QString(kLimit - 9, 'x')) << QString();
    QTest::newRow("one byte over") << select.arg(QString(kLimit - 8, 'x')) << tooLong.arg(kLimit + 1);
    // Fewer characters than the limit, more bytes.
    QTest::newRow("two-byte characters over")
        << select.arg(QString((kLimit - 7) / 2, QChar(0xE9))) << tooLong.arg(kLimit + 2);
    // Cut at the limit, this would still be a statement: one deleting every row.
    const QString keepsWhere = "delete from tbl_cdr -- " + QString(kLimit, '-') + "\nwhere caller_number = 'nobody'";
    // The text is plain ASCII, so its size in characters is also its size in bytes.
    QTest::newRow("cut would lose the where") << keepsWhere << tooLong.arg(keepsWhere.size());
    // "delete from tbl_cdr" is 19 bytes long. Read as a C string the statement would end there,
    // lose its condition and delete every row, so it has to be refused.
    QTest::newRow("zero character")
        << "delete from tbl_cdr" + QString(QChar(0)) + " where caller_number = 'nobody'"
        << "Not run: the statement holds a zero character after byte 19.";
}

void tst_frm_sql_query::statementLength()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);

    // Laying out a 64 KiB line on screen would only slow the test down.
    console->hide();
    storeNumber("1");
    type(typed);
    pressQuery();

    // The echo shows the text up to a zero character, which ends it.
    const QStringList typedLines = typed.left(typed.indexOf(QChar(0))).split('\n');
    const QStringList lines = transcript(output());
    // The echo takes two lines more than the statement: the "<<<" above it and the " " below. What
    // follows them is the answer.
    QCOMPARE(lines.mid(0, typedLines.size() + 2), echo(typedLines + QStringList{" "}));
    const QStringList answer = lines.mid(typedLines.size() + 2);
    if (refusal.isEmpty()) {
        // Cuts away the 8 characters before the text and the quote after it, leaving the value
        // that the select returns.
        QCOMPARE(answer, result({typed.mid(8, typed.size() - 9), ""}));
        QCOMPARE(input()->toPlainText(), QString());
    } else {
        QCOMPARE(answer, result({refusal, " "}));
        // The user still has the text, to mend it.
        QCOMPARE(input()->toPlainText(), typed);
    }
    // The row stored at the start must still be there, which shows that neither delete was run, in
    // whole or in part.
    QCOMPARE(storedRowCount(), 1);
}

void tst_frm_sql_query::failureAfterRowsShowsRowsThenError()
{
    // The smallest 64-bit integer has no positive counterpart, so abs() fails on the third row,
    // after two rows have been delivered.
    const char *sql = "with c(x) as (values (1), (2), (-9223372036854775808)) select abs(x) from c";
    const QString error = storeError(sql);
    QVERIFY2(error.contains("integer overflow"), qPrintable(error));

    console->execSQL(sql);
    // Rows and error share one result block. The error text has no line end, so the block closes
    // with " ".
    QCOMPARE(transcript(output()), result({"1", "2", error, " "}));
}

void tst_frm_sql_query::severalStatements_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // The number of records left in the store, which tells the statements that ran from those that
    // were merely typed.
    QTest::addColumn<int>("storedRows");

    const QString insert1 = "insert into tbl_cdr(caller_number) values('1');";
    const QString insert2 = "insert into tbl_cdr(caller_number) values('2');";
    const QString okay = "Okay";

    QTest::newRow("each in order")
        << insert1 + "\n" + insert2 + " select caller_number from tbl_cdr order by 1"
        << echo({insert1, " "}) + result({okay, " "}) + echo({insert2, " "}) + result({okay, " "}) +
               echo({"select caller_number from tbl_cdr order by 1", " "}) + result({"1", "2", ""})
        << 2;

    const char *badInsert = "insert into no_such_table values(1);";
    QTest::newRow("stops at the first failure")
        << insert1 + badInsert + insert2
        << echo({insert1, " "}) + result({okay, " "}) + echo({badInsert, " "}) +
               result({storeError(badInsert), " "})
        << 1;

    const char *overflow = "select abs(column1) from (values (1), (-9223372036854775808));";
    QTest::newRow("stops after rows then a failure")
        << overflow + insert1 << echo({overflow, " "}) + result({"1", storeError(overflow), " "}) << 0;

    // Only a semicolon that ends a statement splits the text. The comment between the two belongs
    // to the statement after it and is echoed with it.
    QTest::newRow("semicolons in strings and comments")
        << "select 'a;b'; /* ; */ select 2"
        << echo({"select 'a;b';", " "}) + result({"a;b", ""}) + echo({"/* ; */ select 2", " "}) +
               result({"2", ""})
        << 0;

    // One statement is echoed and run as typed, comment included.
    QTest::newRow("one statement and a comment")
        << "select 1; -- done" << echo({"select 1; -- done", " "}) + result({"1", ""}) << 0;
}

void tst_frm_sql_query::severalStatements()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QFETCH(int, storedRows);

    type(typed);
    pressQuery();
    QCOMPARE(transcript(output()), expected);
    QCOMPARE(storedRowCount(), storedRows);
}

void tst_frm_sql_query::longRowLine_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("firstLine");

    // The notice is added after the cut and is not counted in the limit.
    const QString cut = QString(" [line cut: longer than %1 bytes]").arg(kLimit);
    const QString zeros = "hex(zeroblob(40000))"; // 80 000 characters
    // 65532 zeros and the 3 bytes of ", b" make exactly 65535, so nothing is cut. With one zero
    // more, the separator still fits but the b does not.
    QTest::newRow("exactly the limit")
        << "select substr(" + zeros + ", 1, 65532), 'b'" << QString(kLimit - 3, '0') + ", b";
    QTest::newRow("one byte over")
        << "select substr(" + zeros + ", 1, 65533), 'b'" << QString(kLimit - 2, '0') + ", " + cut;
    // The "a, " uses 3 bytes, which leaves room for 65532 of the 80000 zeros.
    QTest::newRow("over in a later column") << "select 'a', " + zeros << "a, " + QString(kLimit - 3, '0') + cut;
    // Two-byte characters: the limit falls inside one, which is dropped whole.
    QTest::newRow("cut inside a character")
        << "select replace(" + zeros + ", '00', '" + QChar(0xE9) + "'), 'b'"
        << QString(kLimit / 2, QChar(0xE9)) + cut;
}

void tst_frm_sql_query::longRowLine()
{
    QFETCH(QString, select);
    QFETCH(QString, firstLine);

    // The second row shows that a cut line does not disturb the one after it.
    console->execSQL((select + " union all select 'next', ''").toUtf8().constData());
    QCOMPARE(transcript(output()), result({firstLine, "next, ", ""}));
}

void tst_frm_sql_query::mainWindowConsoleKeepsItsTranscript()
{
    Cfrm_sql_query *shared = window->findChild<Cfrm_sql_query *>();
    QVERIFY(shared);
    // The main window serves the whole run, so this needs every other test to leave its console
    // unopened.
    QVERIFY(shared->isHidden());
    window->findChild<QAction *>("action_QuerySQL")->trigger();
    QVERIFY(shared->isVisible());
    shared->execSQL("select 'kept'");
    // Closing must merely hide the console. Were it destroyed, the pointer would dangle and the
    // transcript would be lost.
    shared->close();
    QVERIFY(shared->isHidden());

    window->findChild<QAction *>("action_QuerySQL")->trigger();
    QCOMPARE(window->findChild<Cfrm_sql_query *>(), shared);
    QVERIFY(shared->isVisible());
    QTextEdit *transcriptEdit = nullptr;
    // output() searches the test's own console, so the same search is repeated here for the main
    // window's.
    for (QTextEdit *edit : shared->findChildren<QTextEdit *>()) {
        if (!qobject_cast<MessageInput *>(edit))
            transcriptEdit = edit;
    }
    QCOMPARE(transcript(transcriptEdit), result({"kept", ""}));
    shared->hide();
}

QTEST_MAIN(tst_frm_sql_query)
#include "tst_frm_sql_query.moc"
