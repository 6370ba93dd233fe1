/*
 * Runs the filter dialog, the cell menu and two fixed queries of the main window against six known
 * calls, and checks the callers shown, the status line and the filter that is remembered. init()
 * refills the store and shows all calls before each test and data row, while the window itself is
 * shared by the whole run. Data rows describe the dialog as Cfields; throughDialog() opens it and
 * fill() carries the values into its widgets. The status has the form count, dash, description,
 * and the same description is expected in the dialog's summary and in the view.
 */
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextCodec>
#include <QTableView>
#include <QtTest>

#include "cdr_test_util.h"
#include "dialog_answer.h"
#include "tallix/gui/frm_filter.h"
#include "tallix/gui/frm_main.h"

namespace {

// Stands between the count and the description in the status. It is built from UTF-8 bytes, so it
// does not depend on the character set the source is compiled with.
const QString kDash = QString::fromUtf8(" \xE2\x80\x94 ");

// The dialog's fields as a test row gives them; a null line or a direction
// below 0 leaves "any".
struct Cfields {
    QString from, to, number;
    // Both are positions in the dialog's lists. As the rows in filter_data() show, where is 0 for
    // the caller, 2 for the called number and 3 for any number; how is 0 for "is", 1 for "begins
    // with" and 2 for "contains".
    int where = 0, how = 0;
    QString line;
    int direction = -1;
    // 0 does not ask, 1 wants answered calls and 2 wants those not answered.
    int answered = 0;
    QString durationFrom, durationTo;
};

// Sets each field, also those left at their defaults, because the dialog opens with the filter
// that ran last. Without that, values from an earlier data row would leak into the next one.
void fill(Cfrm_filter *d, const Cfields &f)
{
    d->findChild<QLineEdit *>("edit_setupFrom")->setText(f.from);
    d->findChild<QLineEdit *>("edit_setupTo")->setText(f.to);
    d->findChild<QLineEdit *>("edit_number")->setText(f.number);
    d->findChild<QComboBox *>("combo_where")->setCurrentIndex(f.where);
    d->findChild<QComboBox *>("combo_how")->setCurrentIndex(f.how);
    QComboBox *line = d->findChild<QComboBox *>("combo_line");
    // Tests for null and not for empty, so an empty line stays a value that can be looked up. The
    // lookup goes by the item's data, which may differ from the text shown.
    line->setCurrentIndex(f.line.isNull() ? 0 : line->findData(f.line));
    QComboBox *direction = d->findChild<QComboBox *>("combo_direction");
    direction->setCurrentIndex(f.direction < 0 ? 0 : direction->findData(qlonglong(f.direction)));
    d->findChild<QComboBox *>("combo_answered")->setCurrentIndex(f.answered);
    d->findChild<QLineEdit *>("edit_durationFrom")->setText(f.durationFrom);
    d->findChild<QLineEdit *>("edit_durationTo")->setText(f.durationTo);
}

QPushButton *okButton(Cfrm_filter *d)
{
    return d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

// Lets Cfields travel through QVariant, which addColumn() and QFETCH() need. It must stand outside
// any namespace and ahead of the first use of the type there.
Q_DECLARE_METATYPE(Cfields)

class tst_frm_filter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void filter_data();
    void filter();
    void badInputRunsNothing_data();
    void badInputRunsNothing();
    void dialogOpensWithTheLastFilterAndResets();
    void cellMenu_data();
    void cellMenu();
    void statusTellsAnEmptyResultFromAnEmptyStore();

private:
    QTableView *view() const { return window->findChild<QTableView *>("cdrView"); }
    QString status() const { return window->findChild<QLabel *>("label_status")->text(); }
    void trigger(const char *action) { window->findChild<QAction *>(action)->trigger(); }
    // Opens Query / Filter, lets answer() work the dialog, and tells whether
    // the dialog came up.
    bool throughDialog(std::function<void(Cfrm_filter *)> answer);

    // One window for the whole run. Its last filter outlives a single test, which is why fill()
    // leaves no field alone.
    Cfrm_main *window = nullptr;
};

void tst_frm_filter::initTestCase()
{
    // Fixes the locale's codec, so that conversions of local text come out the same whatever the
    // environment of the test run.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    window = new Cfrm_main;
    // The window has to be on screen, as the tests send it mouse clicks and compare its size.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_frm_filter::init()
{
    // The store and the table are emptied separately; the table is filled again only by the query
    // at the end of init().
    CdrDbDeleteAll();
    window->clearCdrRows();
    // Times with an offset suffix (the hour that occurs twice) and in the
    // seconds form; values with quote, percent, underscore; no duration.
    const char *const rows[] = {
        "(0, '0911', '0911', '5001', 30, '2026-03-29 14:05:00', 'T1', 'plain')",
        "(1, '09115', '', '5002', 0, '2026-03-29 14:59:59', 'T2', 'tab' || char(9) || 'here')",
        "(0, '0912', '', '0911', 600, '2026-03-29 15:00:00', 'T1', 'say \"hi\"')",
        "(1, '09%1', '', '5003', null, '2026-10-25 02:30:00+0200', '', '')",
        "(2, '0_91', '', '5004', 5, '2026-10-25 02:30:00+0100', 'T2', '')",
        "(0, '7''0911', '', '6000', 0, '@1774785900', 'T1', '')",
    };
    // The rows go in by plain SQL, so the store holds exactly the time forms and odd characters
    // listed. The doubled quote in '7''0911' is SQL's way to write 7'0911.
    for (const char *row : rows) {
        Cdb_query q(cdr_db);
        const QByteArray sql = QByteArray("insert into tbl_cdr(direction, caller_number, dialed_number, "
                                          "called_number, duration, setup_time, external_line, FCI) values") +
                               row;
        QCOMPARE(q.query(sql.constData()), ERR_OK);
    }
    trigger("action_QueryAll");
    // Rows come back in reverse order of insertion, not by setup time: 7'0911 went in last and is
    // on top, though its call was set up in March. The expected lists below, and the row numbers
    // in cellMenu_data(), rely on this order.
    QCOMPARE(tableColumn(window, 1), QStringList({"7'0911", "0_91", "09%1", "0912", "09115", "0911"}));
    QCOMPARE(status(), QString("6 calls"));
}

// The answer is armed before the action is triggered, because control returns here only after the
// dialog has closed. For the same reason the callback may capture the caller's locals by
// reference.
bool tst_frm_filter::throughDialog(std::function<void(Cfrm_filter *)> answer)
{
    bool came = false;
    answerNextDialog<Cfrm_filter>([&](Cfrm_filter *d) {
        came = true;
        answer(d);
    });
    trigger("action_QueryFilter");
    return came;
}

void tst_frm_filter::filter_data()
{
    QTest::addColumn<Cfields>("fields");
    QTest::addColumn<QStringList>("callers");
    QTest::addColumn<QString>("status");

    // The variables are reused from row to row, so a value stays in force until it is set again;
    // each newRow() stores a copy of the state at that point.
    Cfields f;
    f.number = "0911";
    f.how = 1;
    // 7'0911 contains the digits but does not begin with them, so it is left out.
    QTest::newRow("caller begins with") << f << QStringList({"09115", "0911"})
                                        << "2 of 6 calls" + kDash + "caller begins with 0911";
    f.number = "555";
    f.how = 0;
    QTest::newRow("no match says 0") << f << QStringList() << "0 of 6 calls" + kDash + "caller is 555";
    f.number = "7'0911";
    QTest::newRow("a quote") << f << QStringList({"7'0911"}) << "1 of 6 calls" + kDash + "caller is 7'0911";
    // Pasted into the SQL as it stands, this text would close the literal and make the condition
    // true for all rows. The expected 0 shows that it is compared as a plain value.
    f.number = "0911' or '1'='1";
    QTest::newRow("no injection") << f << QStringList() << "0 of 6 calls" + kDash + "caller is 0911' or '1'='1";
    // As a wildcard the percent sign would match all six calls; taken literally it occurs only in
    // 09%1.
    f.number = "%";
    f.where = 3;
    f.how = 2;
    QTest::newRow("percent taken literally") << f << QStringList({"09%1"})
                                             << "1 of 6 calls" + kDash + "any number contains %";
    // As a wildcard the underscore would stand for any character and let in the five callers that
    // begin with 0. Only 0_91 has it in second place.
    f.number = "0_";
    f.where = 0;
    f.how = 1;
    QTest::newRow("underscore taken literally") << f << QStringList({"0_91"})
                                                << "1 of 6 calls" + kDash + "caller begins with 0_";
    // Only the call from 0912 went to 0911. The call from caller 0911 has that number as caller
    // and dialed number, so a mix-up of the columns would show here.
    f.number = "0911";
    f.where = 2;
    f.how = 0;
    QTest::newRow("called is") << f << QStringList({"0912"}) << "1 of 6 calls" + kDash + "called number is 0911";

    Cfields t;
    // Both ends belong to the range: 09115 at 14:59:59 is in, 0912 at 15:00:00 is out. The time
    // stored as @1774785900 is 12:05 UTC, or 14:05 in Berlin, and must be found by the same range.
    t.from = "2026-03-29 14:00:00";
    t.to = "2026-03-29 14:59:59";
    QTest::newRow("one hour, one time in seconds form")
        << t << QStringList({"7'0911", "09115", "0911"})
        << "3 of 6 calls" + kDash + "set up from 2026-03-29 14:00:00 to 2026-03-29 14:59:59";
    // A date as the upper end covers the whole day, or the call at 15:00:00 would be missing. The
    // same date at both ends is worded as "set up on".
    t.from = t.to = "2026-03-29";
    QTest::newRow("a date alone") << t << QStringList({"7'0911", "0912", "09115", "0911"})
                                  << "4 of 6 calls" + kDash + "set up on 2026-03-29";
    // Both October calls read 02:30 on the clock, one before and one after the change to winter
    // time. Only the offset tells them apart: +0200 is 00:30 UTC and +0100 is 01:30 UTC.
    t.from = "2026-10-25 02:00:00+0200";
    t.to = "2026-10-25 02:59:59+0200";
    QTest::newRow("offset suffix, summer time") << t << QStringList({"09%1"})
                                                << "1 of 6 calls" + kDash + "set up from " + t.from + " to " + t.to;
    t.from = "2026-10-25 02:00:00+0100";
    t.to = "2026-10-25 02:59:59+0100";
    QTest::newRow("offset suffix, winter time") << t << QStringList({"0_91"})
                                                << "1 of 6 calls" + kDash + "set up from " + t.from + " to " + t.to;

    Cfields o;
    o.line = "T2";
    QTest::newRow("line") << o << QStringList({"0_91", "09115"}) << "2 of 6 calls" + kDash + "external line T2";
    o.line = "";
    QTest::newRow("no line") << o << QStringList({"09%1"}) << "1 of 6 calls" + kDash + "no external line";
    // Back to a null line, so that the direction row does not ask for a line as well.
    o.line = QString();
    o.direction = 1;
    QTest::newRow("direction") << o << QStringList({"09%1", "09115"}) << "2 of 6 calls" + kDash + "direction 1";
    o.direction = -1;
    // A missing duration counts as not answered, just like 0: 09%1 has null, 7'0911 and 09115 have
    // 0.
    o.answered = 2;
    QTest::newRow("not answered") << o << QStringList({"7'0911", "09%1", "09115"})
                                  << "3 of 6 calls" + kDash + "not answered";
    o.answered = 1;
    // Both limits are inclusive, as the two calls found last exactly 5 and 30 seconds; 0912 with
    // 600 is outside.
    o.durationFrom = "5";
    o.durationTo = "30";
    QTest::newRow("answered, duration") << o << QStringList({"0_91", "0911"})
                                        << "2 of 6 calls" + kDash + "answered, duration 5 to 30 s";
    // The conditions are joined by "and". 7'0911 contains 0911 and has line T1 and direction 0,
    // but its duration of 0 rules it out; 09115 fails on its line.
    Cfields all;
    all.from = "2026-03-29 00:00:00";
    all.to = "2026-03-29 23:59:59";
    all.number = "0911";
    all.where = 3;
    all.how = 2;
    all.line = "T1";
    all.direction = 0;
    all.answered = 1;
    all.durationFrom = "1";
    all.durationTo = "600";
    QTest::newRow("everything at once") << all << QStringList({"0912", "0911"})
                                        << "2 of 6 calls" + kDash +
                                               "set up from 2026-03-29 00:00:00 to 2026-03-29 23:59:59, any number "
                                               "contains 0911, external line T1, direction 0, answered, duration 1 "
                                               "to 600 s";
    QTest::newRow("nothing asked") << Cfields() << QStringList({"7'0911", "0_91", "09%1", "0912", "09115", "0911"})
                                   << "6 calls";
}

void tst_frm_filter::filter()
{
    QFETCH(Cfields, fields);
    QFETCH(QStringList, callers);
    QFETCH(QString, status);

    QString summary;
    const QSize before = window->size();
    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        fill(d, fields);
        // Read before the click on OK, while the dialog is certain to be there.
        summary = d->findChild<QLabel *>("label_summary")->text();
        QTest::mouseClick(okButton(d), Qt::LeftButton);
    }));
    QCOMPARE(tableColumn(window, 1), callers);
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->status(), status);
    // A long status does not widen the window.
    QApplication::processEvents();
    // Layout requests still pending were handled just above, so a window stretched by its label
    // would show by now. The size hint is checked too, because it bounds how narrow the window can
    // be made.
    QCOMPARE(window->size(), before);
    QVERIFY(window->minimumSizeHint().width() <= 664);
    // The dialog said in words what it would do.
    const QString words = status.section(kDash, 1);
    QVERIFY2(summary.contains(words.isEmpty() ? QString("every call") : words), qPrintable(summary));
    QCOMPARE(QString::fromStdString(window->currentView().description), words);
}

void tst_frm_filter::badInputRunsNothing_data()
{
    // "marked" holds the fields expected to show a problem, named as in the ends of the widgets'
    // object names. Each marked field's message must contain "says".
    QTest::addColumn<Cfields>("fields");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("says");

    Cfields f;
    f.from = "2026-02-30";
    QTest::newRow("no such date") << f << QStringList({"setupFrom"}) << "YYYY-MM-DD HH:MM:SS";
    f.from = "14.05";
    f.to = "today";
    QTest::newRow("neither reads") << f << QStringList({"setupFrom", "setupTo"}) << "@seconds";
    // Both values read well by themselves, but the start of 30 March is one second after the upper
    // end. Only the upper field is marked then.
    f.from = "2026-03-30";
    f.to = "2026-03-29 23:59:59";
    QTest::newRow("from after to") << f << QStringList({"setupTo"}) << "Earlier";
    Cfields d;
    d.durationFrom = "-5";
    QTest::newRow("negative duration") << d << QStringList({"durationFrom"}) << "whole seconds";
    d.durationFrom = "60";
    // The 60 is valid and stays unmarked; only the field with the unit letter is wrong.
    d.durationTo = "1m";
    QTest::newRow("duration not a number") << d << QStringList({"durationTo"}) << "whole seconds";
}

void tst_frm_filter::badInputRunsNothing()
{
    QFETCH(Cfields, fields);
    QFETCH(QStringList, marked);
    QFETCH(QString, says);

    const QStringList before = tableColumn(window, 1);
    const QString statusBefore = status();
    const Ccdr_filter lastBefore = window->lastFilter();
    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        fill(d, fields);
        QVERIFY(!okButton(d)->isEnabled());
        // All four fields are visited, so the test also fails if a correct field is marked. The
        // message label and the edit's style have to agree.
        for (const char *field : {"setupFrom", "setupTo", "durationFrom", "durationTo"}) {
            const bool wrong = marked.contains(field);
            QLabel *problem = d->findChild<QLabel *>(QString("problem_") + field);
            QLineEdit *edit = d->findChild<QLineEdit *>(QString("edit_") + field);
            QCOMPARE(problem->isVisible(), wrong);
            QCOMPARE(!edit->styleSheet().isEmpty(), wrong);
            if (wrong)
                QVERIFY2(problem->text().contains(says), qPrintable(problem->text()));
        }
        // Neither the button nor Enter gets past it.
        QTest::mouseClick(okButton(d), Qt::LeftButton);
        // Return would press a dialog's default button, so it is tried as a second way to accept.
        QTest::keyClick(d, Qt::Key_Return);
        QVERIFY(d->isVisible());
        // The dialog must be closed here, since nothing else in this test does so and the action
        // that opened it is still waiting.
        d->reject();
    }));
    QCOMPARE(tableColumn(window, 1), before);
    QCOMPARE(status(), statusBefore);
    QVERIFY(window->lastFilter() == lastBefore);

    // Nor does it run when handed over directly.
    Ccdr_filter bad;
    // Skips the dialog and its disabled button, so runFilter() itself has to turn the values down
    // and leave table and status as they were.
    bad.setupFrom = fields.from.toStdString();
    bad.setupTo = fields.to.toStdString();
    bad.durationFrom = fields.durationFrom.toStdString();
    bad.durationTo = fields.durationTo.toStdString();
    window->runFilter(bad);
    QCOMPARE(tableColumn(window, 1), before);
    QCOMPARE(status(), statusBefore);
}

void tst_frm_filter::dialogOpensWithTheLastFilterAndResets()
{
    Cfields f;
    f.number = "09";
    f.where = 3;
    f.how = 1;
    f.line = "T1";
    f.from = "2026-03-29";
    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        fill(d, f);
        QTest::mouseClick(okButton(d), Qt::LeftButton);
    }));
    // The number has to begin with 09 and the line has to be T1. 7'0911 is on T1 too, but none of
    // its numbers begins that way.
    QCOMPARE(tableColumn(window, 1), QStringList({"0912", "0911"}));

    // Cancelled changes are not kept; the filter that ran is.
    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        // Changes one field and cancels. The next opening must show 09 again and not 123.
        d->findChild<QLineEdit *>("edit_number")->setText("123");
        d->reject();
    }));
    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        QCOMPARE(d->findChild<QLineEdit *>("edit_number")->text(), QString("09"));
        QCOMPARE(d->findChild<QComboBox *>("combo_where")->currentIndex(), 3);
        QCOMPARE(d->findChild<QComboBox *>("combo_how")->currentIndex(), 1);
        QCOMPARE(d->findChild<QComboBox *>("combo_line")->currentText(), QString("T1"));
        QCOMPARE(d->findChild<QLineEdit *>("edit_setupFrom")->text(), QString("2026-03-29"));
        // Compares whole filters as well, which covers the fields not looked at one by one above.
        QVERIFY(d->filter() == window->lastFilter());

        // Reset clears the fields but leaves the dialog open. The empty filter takes effect only
        // with the click on OK below.
        QTest::mouseClick(d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Reset), Qt::LeftButton);
        QVERIFY(d->filter() == Ccdr_filter());
        QCOMPARE(d->findChild<QComboBox *>("combo_line")->currentIndex(), 0);
        QVERIFY(d->findChild<QLabel *>("label_summary")->text().contains("every call"));
        QTest::mouseClick(okButton(d), Qt::LeftButton);
    }));
    QCOMPARE(tableColumn(window, 1).size(), 6);
    QCOMPARE(status(), QString("6 calls"));
}

void tst_frm_filter::cellMenu_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("callers");
    QTest::addColumn<QString>("words");

    // Rows as shown: 7'0911, 0_91, 09%1, 0912, 09115, 0911.
    QTest::newRow("from, on the caller") << 5 << 1 << "Calls from this number" << QStringList({"0911"})
                                         << "caller is 0911";
    QTest::newRow("to, on the caller") << 5 << 1 << "Calls to this number" << QStringList({"0912"})
                                       << "called number is 0911";
    // Which number "to" compares depends on the cell: on a dialed number it searches the dialed
    // numbers and finds the call itself, while on the caller above it searches the called numbers
    // and finds 0912.
    QTest::newRow("to, on the dialed") << 5 << 2 << "Calls to this number" << QStringList({"0911"})
                                       << "dialed number is 0911";
    QTest::newRow("from, on the called") << 3 << 3 << "Calls from this number" << QStringList({"0911"})
                                         << "caller is 0911";
    QTest::newRow("line") << 1 << 4 << "Calls on this line" << QStringList({"0_91", "09115"}) << "external line T2";
}

void tst_frm_filter::cellMenu()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, entry);
    QFETCH(QStringList, callers);
    QFETCH(QString, words);

    QTableView *v = view();
    // Gives back the entries the menu offered, so one call serves to check both the offer and the
    // effect of the choice.
    const QStringList entries = chooseFromCellMenu(v, row, column, entry);

    QVERIFY2(entries.contains(entry), qPrintable(entries.join('|')));
    QVERIFY(entries.contains("Copy"));
    // The line entry must be there in the line column and must be absent in the others.
    QCOMPARE(entries.contains("Calls on this line"), column == 4);
    QCOMPARE(tableColumn(window, 1), callers);
    QCOMPARE(status(), QString("%1 of 6 calls").arg(callers.size()) + kDash + words);
    // What the menu ran is the filter the dialog opens with next time.
    Ccdr_view last;
    // The last filter is turned into a view again, because the description belongs to the view and
    // not to the filter.
    QVERIFY(CdrFilterView(window->lastFilter(), last));
    QCOMPARE(QString::fromStdString(last.description), words);
}

void tst_frm_filter::statusTellsAnEmptyResultFromAnEmptyStore()
{
    // Armed before the trigger, as in throughDialog(), because the query asks for its number in a
    // dialog.
    answerNextDialog<QInputDialog>([](QInputDialog *d) {
        d->setTextValue("555");
        d->accept();
    });
    trigger("action_QueryCaller");
    QCOMPARE(tableColumn(window, 1), QStringList());
    QCOMPARE(status(), "0 of 6 calls" + kDash + "caller is 555");

    // A fixed query replaces the caller filter instead of narrowing it: durations 30, 600 and 5
    // give 3 of 6, while 0 and null do not count.
    trigger("action_QueryTalk");
    QCOMPARE(status(), "3 of 6 calls" + kDash + "in talk stage (duration > 0)");

    // With nothing stored the status is a bare "0 calls". The form "0 of 6 calls" above tells that
    // calls exist but none matched.
    CdrDbDeleteAll();
    trigger("action_QueryAll");
    QCOMPARE(status(), QString("0 calls"));
}

QTEST_MAIN(tst_frm_filter)
#include "tst_frm_filter.moc"
