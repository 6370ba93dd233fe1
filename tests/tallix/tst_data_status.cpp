// What the window tells of its data: files that look damaged, a table the
// store has moved away from, the calls written and the fees they lost.
#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTableView>
#include <QtTest>

#include "dialog_answer.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_read_report.h"
#include "tallix/gui/frm_sql_query.h"

namespace {

// Drives one main window through opens, queries, console statements and saves, and checks the
// status line, title, read report and exported files against data with known counts. The window
// and the temporary directory live through the whole run, while init() reopens the same ten calls
// before every test function and data row, so a test may delete rows or drop the table without
// spoiling the next. Files go in through write() and open(); results come back through status()
// and tableCallers(), which look at the widgets themselves.
const QByteArray kHeader = "direction,caller_number,dialed_number,called_number,duration,fee,setup_time,"
                           "alert_time,connect_time,release_time,external_line,service,address,FCI\r\n";

// A CSV line of the viewer's form; fee as given.
QByteArray csvLine(const char *caller, int duration, int fee)
{
    // Fourteen fields in the order of kHeader. The caller goes in unescaped, so it must hold no
    // quote or comma: exportShownWritesTheView() splits lines at bare commas.
    return QByteArray("0,\"") + caller + "\",\"\",\"0302\"," + QByteArray::number(duration) + "," +
           QByteArray::number(fee) + ",\"\",\"\",\"\",\"\",\"\",0,\"\",\"\"\r\n";
}

} // namespace

class tst_data_status : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void damagedFilesAreNamed();
    void staleTableIsSaid_data();
    void staleTableIsSaid();
    void exportShownWritesTheView();
    void feesLostAreNamed();
    void partOfAStoppedOpenIsNamed();

private:
    // Looks the label up at every call, so the text is the current one, even after a command has
    // replaced it.
    QString status() const { return window->findChild<QLabel *>(QStringLiteral("label_status"))->text(); }
    // Gives the full path of the file written, or an empty string if it could not be opened or
    // took fewer bytes than given.
    QString write(const QString &name, const QByteArray &bytes);
    void open(const QStringList &names);
    QStringList tableCallers() const;

    QTemporaryDir dir;
    Cfrm_main *window = nullptr;
};

void tst_data_status::initTestCase()
{
    QVERIFY(dir.isValid());
    window = new Cfrm_main;
    window->show();
}

// Callers are 1000 to 1009. Even ones have duration 0 and odd ones 30, five of each; 1000, 1001
// and 1002 carry a fee of 12. The counts expected further down (5 rows deleted, 5 calls saved, 3
// fees) rest on this mix, so change them together.
void tst_data_status::init()
{
    QByteArray lines = kHeader;
    for (int i = 0; i < 10; ++i)
        lines += csvLine(QByteArray::number(1000 + i).constData(), i % 2 ? 30 : 0, i < 3 ? 12 : 0);
    open({write("ten.csv", lines)});
    QCOMPARE(window->store().count(), 10);
}

QString tst_data_status::write(const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

void tst_data_status::open(const QStringList &names)
{
    window->openCdrFiles(names);
}

// Column 1 of the view's model, top row first, as displayed. It tells what the table shows, which
// can differ from what the store holds.
QStringList tst_data_status::tableCallers() const
{
    QAbstractItemModel *model = window->findChild<QTableView *>(QStringLiteral("cdrView"))->model();
    QStringList callers;
    for (int row = 0; row < model->rowCount(); ++row)
        callers << model->index(row, 1).data().toString();
    return callers;
}

void tst_data_status::damagedFilesAreNamed()
{
    // A clean file says nothing more than its count.
    QCOMPARE(status(), QStringLiteral("10 calls read from ten.csv"));
    QCOMPARE(window->windowTitle(), QString::fromUtf8("ten.csv \u2014 Tallix"));

    // Random bytes named .cdr: read as before, and said to be doubtful.
    QByteArray noise;
    // A fixed seed gives the same noise on every run, so a failure can be repeated. The unsigned
    // product wraps, which is well defined.
    quint32 x = 12345;
    for (int i = 0; i < 439 * 20; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, since the low bits of such a generator repeat after a short period.
        noise += char(x >> 24);
    }
    open({write("noise.cdr", noise), dir.filePath("ten.csv")});
    QVERIFY2(status().contains(QStringLiteral("noise.cdr")) && status().contains(QStringLiteral("not a CDR file")),
             qPrintable(status()));
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("label_status"))->styleSheet().isEmpty());
    QCOMPARE(window->windowTitle(), QString::fromUtf8("2 files \u2014 Tallix"));

    // The whole report, in a window of its own.
    window->actOpenReport();
    Cfrm_read_report *report = window->findChild<Cfrm_read_report *>();
    QVERIFY(report && report->isVisible());
    QVERIFY2(report->report().contains(QStringLiteral("noise.cdr")), qPrintable(report->report()));
    QVERIFY(report->report().contains(QStringLiteral("ten.csv")));
    report->close();
}

void tst_data_status::staleTableIsSaid_data()
{
    // An empty `said` marks a statement that must leave the status line without a note of change;
    // otherwise it is the text expected after the note's fixed opening.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("said");
    // Matches the even callers, 1000 to 1008.
    QTest::newRow("delete") << "delete from tbl_cdr where duration = 0" << "5 rows deleted";
    QTest::newRow("insert") << "insert into tbl_cdr(caller_number) values ('9'), ('8')" << "2 rows inserted";
    QTest::newRow("update") << "update tbl_cdr set duration = 1 where caller_number = '1000'" << "1 row changed";
    QTest::newRow("drop") << "drop table tbl_cdr" << "tbl_cdr is gone";
    QTest::newRow("select") << "select count(*) from tbl_cdr" << "";
}

void tst_data_status::staleTableIsSaid()
{
    QFETCH(QString, statement);
    QFETCH(QString, said);
    Cfrm_sql_query *console = window->findChild<Cfrm_sql_query *>();
    console->execSQL(statement.toUtf8().constData());
    if (said.isEmpty()) {
        QVERIFY2(!status().contains(QStringLiteral("has changed")), qPrintable(status()));
    } else {
        QVERIFY2(status().contains(QStringLiteral("The store has changed since this table was filled: ") + said),
                 qPrintable(status()));
        QVERIFY(status().contains(QStringLiteral("Query / All shows it")));
        QCOMPARE(tableCallers().size(), 10); // the table as it was filled
    }
    // The console's own line says what the statement changed.
    const QString line = console->findChild<QLabel *>(QStringLiteral("label_statementStatus"))->text();
    // Only the select has its wording checked here; for the others it is enough that the line is
    // not empty.
    QVERIFY2(said.isEmpty() ? line.contains(QStringLiteral("no row changed")) : !line.isEmpty(), qPrintable(line));

    // Filling the table anew from the store must take the note away, even when tbl_cdr has been
    // dropped.
    window->actQueryAll();
    QVERIFY2(!status().contains(QStringLiteral("has changed")), qPrintable(status()));
}

void tst_data_status::exportShownWritesTheView()
{
    window->actQueryTalk();
    const QStringList shown = tableCallers();
    QCOMPARE(shown.size(), 5);
    const QString path = dir.filePath("talk.csv");
    int64_t written = 0;
    QVERIFY(window->exportView(window->currentView(), path.toLocal8Bit().constData(), nullptr, &written));
    QCOMPARE(written, int64_t(5));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting at '\n' leaves the '\r' on each line and an empty last piece after the final line
    // end. Hence the header gets back only its '\n' before it is compared, and the loop skips
    // empty pieces.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.first() + '\n', kHeader);
    QStringList exported;
    // Starts at 1 to pass over the header. Prepending turns the file's order round to match the
    // view, whose top row is the last one written.
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            exported.prepend(QString::fromLatin1(lines[i].split(',').at(1)).remove(QLatin1Char('"')));
    }
    QCOMPARE(exported, shown); // the table shows them newest first
}

void tst_data_status::feesLostAreNamed()
{
    // Through the menu, as the user saves: the view in the suggested name.
    window->actQueryTalk();
    QString suggested;
    // Must be set up before the action is triggered, because trigger() does not return until the
    // dialog has been answered. That also keeps the captured references valid while the answer
    // runs.
    answerNextDialog<QFileDialog>([&](QFileDialog *d) {
        // Read before the name is overwritten; value(0) gives an empty string, and so a failed
        // check below, if nothing is selected.
        suggested = d->selectedFiles().value(0);
        // Typed without a suffix: the file is then expected as fees.csv.
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(dir.filePath("fees"));
        acceptFileDialog(d);
    });
    window->findChild<QAction *>(QStringLiteral("action_ExportShown"))->trigger();
    QVERIFY2(suggested.endsWith(QStringLiteral("calls, in talk stage duration 0.csv")), qPrintable(suggested));
    QVERIFY(QFile::exists(dir.filePath("fees.csv")));
    // Two different counts: 5 calls are in the saved view, but the 3 fees are counted over all ten
    // calls read.
    QVERIFY2(status().startsWith(QStringLiteral("Saved 5 calls to")), qPrintable(status()));
    QVERIFY2(status().contains(QStringLiteral(
                 "3 of the calls read had a fee; the store keeps no fees, so every fee in fees.csv is 0")),
             qPrintable(status()));
}

void tst_data_status::partOfAStoppedOpenIsNamed()
{
    // Stop pressed as the first of two files is read: the second is never
    // begun.
    const QString first = write("first.csv", kHeader + csvLine("2001", 0, 0));
    const QString second = write("second.csv", kHeader + csvLine("2002", 0, 0));
    // Queued before open() is called, so the click comes when events are first handled during the
    // read. After open() it would be too late to stop anything.
    QTimer::singleShot(0, [this] { window->findChild<QAbstractButton *>(QStringLiteral("button_Stop"))->click(); });
    open({first, second});
    QCOMPARE(window->store().count(), 1);
    QVERIFY2(status().startsWith(QStringLiteral("Stopped after 1 call")), qPrintable(status()));

    // Saves under `name` through the menu and gives the status line that follows, so that both
    // saves below are compared as whole texts.
    const auto saveAs = [this](const QString &name) {
        answerNextDialog<QFileDialog>([&](QFileDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(dir.filePath(name));
            acceptFileDialog(d);
        });
        window->findChild<QAction *>(QStringLiteral("action_Save_as"))->trigger();
        return status();
    };
    QString said = saveAs("part.csv");
    QCOMPARE(said, QStringLiteral("Saved 1 call to %1, only part of the files opened: Open was stopped")
                       .arg(QDir::toNativeSeparators(dir.filePath("part.csv"))));
    QVERIFY(!window->findChild<QLabel *>(QStringLiteral("label_status"))->styleSheet().isEmpty());

    // Opened whole, the store holds every file again.
    open({first, second});
    QCOMPARE(window->store().count(), 2);
    said = saveAs("whole.csv");
    QCOMPARE(said, QStringLiteral("Saved 2 calls to %1").arg(QDir::toNativeSeparators(dir.filePath("whole.csv"))));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(tst_data_status)
#include "tst_data_status.moc"
