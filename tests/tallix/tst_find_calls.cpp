// Finding calls: the order of Query / Filter, the quick search, set-up
// times by the minute and the time of day, and the cell menu's finds, each
// against the records it must show.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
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

// An em dash with a blank on both sides, written as UTF-8 bytes. It stands between the count and
// the words of the filter in the status line.
const QString kDash = QString::fromUtf8(" \xE2\x80\x94 ");
// The callers in the order the table shows them, newest on top, which is the reverse of the order
// init inserts them. The odd ones hold a quote, an underscore and a percent sign, which mean
// something in SQL and must be matched here as plain characters.
const QStringList kAll = {"7'0911", "0_91", "09%1", "0912", "09115", "0911"};

// The button is found through its role in the button box, so the test does not depend on the text
// it carries.
QPushButton *okButton(Cfrm_filter *d)
{
    return d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

} // namespace

// Runs searches on a window that all tests share, against six records that init stores anew before
// each data row. The expected lists are given as callers, which differ in all six records and so
// identify them.
class tst_find_calls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void order_data();
    void order();
    void quickSearchIsTheFilter_data();
    void quickSearchIsTheFilter();
    void quickSearchKeys();
    void timeOfDay_data();
    void timeOfDay();
    void badTimes_data();
    void badTimes();
    void cellMenuFinds_data();
    void cellMenuFinds();

private:
    QString status() const { return window->findChild<QLabel *>("label_status")->text(); }
    QLineEdit *search() const { return window->findChild<QLineEdit *>("edit_quickSearch"); }
    // Gives false when the menu action brought no filter dialog. The answer has to close the
    // dialog, since the action returns only after that.
    bool throughDialog(std::function<void(Cfrm_filter *)> answer);
    // The records the filter dialog shows with these criteria typed.
    void runDialog(const QString &number, int where, int how, int order, const QString &from = QString(),
                   const QString &to = QString(), QString *summary = nullptr);

    Cfrm_main *window = nullptr;
    QTemporaryDir dir;
};

void tst_find_calls::initTestCase()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    window = new Cfrm_main;
    window->show();
    // The tests send keys and check the focus, and a widget has the focus only while its window is
    // the active one.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void tst_find_calls::init()
{
    // The store is emptied first and the window after it, so neither old records nor an old view
    // reach the next test.
    CdrDbDeleteAll();
    window->clearCdrRows();
    // Times in the hour the clock repeats (with their offsets) and in the
    // seconds form; a missing duration; equal durations.
    const char *const rows[] = {
        "(0, '0911', '0911', '5001', 30, '2026-03-29 14:05:00', 'T1')",
        "(1, '09115', '', '5002', 0, '2026-03-29 14:59:59', 'T2')",
        "(0, '0912', '', '0911', 600, '2026-03-29 15:00:00', 'T1')",
        "(1, '09%1', '', '5003', null, '2026-10-25 02:30:00+0200', '')",
        "(2, '0_91', '', '5004', 5, '2026-10-25 02:30:00+0100', 'T2')",
        "(0, '7''0911', '', '6000', 0, '@1774785900', 'T1')",
    };
    // One insert per record, so the order of the list is the order of storing that "newest" and
    // "oldest" go by. In SQL the doubled quote stands for one, giving 7'0911. The time @1774785900
    // counts seconds: it is 12:05 UTC on 2026-03-29, or 14:05 at +0200, the same minute as the
    // first record.
    for (const char *row : rows) {
        Cdb_query q(cdr_db);
        const QByteArray sql = QByteArray("insert into tbl_cdr(direction, caller_number, dialed_number, "
                                          "called_number, duration, setup_time, external_line) values") +
                               row;
        QCOMPARE(q.query(sql.constData()), ERR_OK);
    }
    // Shows the stored records and checks them at once, so that a test starting from a wrong table
    // fails here and not in its own comparisons.
    window->findChild<QAction *>("action_QueryAll")->trigger();
    QCOMPARE(tableColumn(window, 1), kAll);
    search()->clear();
}

bool tst_find_calls::throughDialog(std::function<void(Cfrm_filter *)> answer)
{
    bool came = false;
    // The dialog is handed to the caller's function while it is open. Pointers to its fields
    // should not be kept beyond that call.
    answerNextDialog<Cfrm_filter>([&](Cfrm_filter *d) {
        came = true;
        answer(d);
    });
    window->findChild<QAction *>("action_QueryFilter")->trigger();
    return came;
}

void tst_find_calls::runDialog(const QString &number, int where, int how, int order, const QString &from,
                               const QString &to, QString *summary)
{
    // The checks sit in a helper that returns nothing, so a failure marks the test but its
    // remaining lines still run.
    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        // The dialog opens with the filter that ran last. The reset keeps criteria of an earlier
        // search from adding to those set here.
        d->reset();
        d->findChild<QLineEdit *>("edit_number")->setText(number);
        d->findChild<QComboBox *>("combo_where")->setCurrentIndex(where);
        d->findChild<QComboBox *>("combo_how")->setCurrentIndex(how);
        d->findChild<QComboBox *>("combo_order")->setCurrentIndex(order);
        d->findChild<QLineEdit *>("edit_setupFrom")->setText(from);
        d->findChild<QLineEdit *>("edit_setupTo")->setText(to);
        // The summary has to be read before OK is clicked, while the dialog is still open with the
        // criteria typed.
        if (summary)
            *summary = d->findChild<QLabel *>("label_summary")->text();
        // A real click is used, so a disabled OK button would leave the dialog open instead of
        // running the filter.
        QTest::mouseClick(okButton(d), Qt::LeftButton);
    }));
}

void tst_find_calls::order_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QStringList>("callers");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("summary");

    // Stored: 0911 30 s, 09115 0 s, 0912 600 s, 09%1 no duration, 0_91 5 s, 7'0911 0 s.
    QTest::newRow("newest first") << 0 << "" << kAll << "" << "Shows every call, newest on top.";
    QTest::newRow("oldest first") << 1 << "" << QStringList({"0911", "09115", "0912", "09%1", "0_91", "7'0911"})
                                  << "oldest first" << "Shows every call, oldest first.";
    // The durations are 600, 30, 5, 0, 0 and none. The two calls of 0 seconds keep the newest on
    // top, 7'0911 before 09115, and the missing duration comes last.
    QTest::newRow("longest first") << 2 << "" << QStringList({"0912", "0911", "0_91", "7'0911", "09115", "09%1"})
                                   << "longest first" << "Shows every call, longest first.";
    // Not simply the list above turned round: the missing duration now comes first, but the two
    // calls of 0 seconds are still newest first.
    QTest::newRow("shortest first") << 3 << "" << QStringList({"09%1", "7'0911", "09115", "0_91", "0911", "0912"})
                                    << "shortest first" << "Shows every call, shortest first.";
    // Callers sort as text, character by character, not as numbers. In 09%1 the % comes before the
    // digits, so it leads; in 0_91 the underscore comes after them, so it follows 0912.
    QTest::newRow("by caller") << 4 << "" << QStringList({"09%1", "0911", "09115", "0912", "0_91", "7'0911"})
                               << "by caller" << "Shows every call, by caller.";
    // The called numbers are 0911, 5001, 5002, 5003, 5004 and 6000 in this order. Caller 0912
    // leads because it called 0911.
    QTest::newRow("by called number") << 5 << "" << QStringList({"0912", "0911", "09115", "09%1", "0_91", "7'0911"})
                                      << "by called number" << "Shows every call, by called number.";
    // 0912 matches through its caller as well as its called number and is listed once. 0_91 is not
    // found, since the underscore is a character like the others and breaks up the digits 091.
    QTest::newRow("found, longest first")
        << 2 << "091" << QStringList({"0912", "0911", "7'0911", "09115"})
        << "any number contains 091, longest first" << "Shows the calls: any number contains 091, longest first.";
    QTest::newRow("found, newest first") << 0 << "091" << QStringList({"7'0911", "0912", "09115", "0911"})
                                         << "any number contains 091"
                                         << "Shows the calls: any number contains 091; newest on top.";
}

void tst_find_calls::order()
{
    QFETCH(int, order);
    QFETCH(QString, number);
    QFETCH(QStringList, callers);
    QFETCH(QString, words);
    QFETCH(QString, summary);

    QString said;
    // Positions 3 and 2 are "any number" and "contains", the choices the quick search test reads
    // back from the dialog. With an empty number they leave no call out.
    runDialog(number, 3, 2, order, QString(), QString(), &said);
    QCOMPARE(said, summary);
    QCOMPARE(tableColumn(window, 1), callers);
    // Only the plain view has the short form "6 calls". A sorted view of every call still names
    // its order, as in "6 of 6 calls" followed by "oldest first".
    QCOMPARE(status(),
             words.isEmpty() ? QString("6 calls") : QString("%1 of 6 calls").arg(callers.size()) + kDash + words);
    // The filter's order values must have the same numbers as the positions in the combo box, so
    // adding or moving an entry in one needs the same in the other.
    QCOMPARE(window->lastFilter().order, Ccdr_filter::Order(order));

    // Export shown calls runs the same view: a sorted one in the order shown,
    // the store's order as it is read, as before.
    const QString path = dir.filePath("shown.csv");
    QVERIFY(window->exportView(window->currentView(), path.toLocal8Bit().constData()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList exported;
    // The first line is the header and is skipped. The caller is the second field, and splitting
    // at commas is enough because none of the fields up to it holds one.
    for (const QByteArray &line : file.readAll().split('\n').mid(1)) {
        if (!line.isEmpty())
            exported << QString::fromLatin1(line.split(',').at(1)).remove(QLatin1Char('"'));
    }
    // In the store's own order the file has the oldest call first while the table has the newest
    // on top. One is turned round before they are compared; sorted views are written as shown.
    if (order == 0)
        std::reverse(exported.begin(), exported.end());
    QCOMPARE(exported, callers);
}

void tst_find_calls::quickSearchIsTheFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("callers");

    // 0912 is found through its called number and 7'0911 through the digits inside its caller, so
    // the search covers more than one column and matches in the middle.
    QTest::newRow("in every column") << "0911" << QStringList({"7'0911", "0912", "09115", "0911"});
    // Taken as a wildcard, % would find all six calls. As a plain character it is found in 09%1
    // alone.
    QTest::newRow("percent taken as it is") << "%" << QStringList({"09%1"});
    // 500 is part of the called numbers 5001 to 5004, which gives four calls. With the blanks kept
    // it would match none.
    QTest::newRow("blanks around left out") << " 500 " << QStringList({"0_91", "09%1", "09115", "0911"});
    QTest::newRow("nothing found") << "555" << QStringList();
}

void tst_find_calls::quickSearchIsTheFilter()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, callers);

    search()->setFocus();
    QTest::keyClicks(search(), typed);
    QTest::keyClick(search(), Qt::Key_Return);
    // Kept for the comparison further down, where the dialog must give the same words and count as
    // the search did.
    const QString found = status();
    QCOMPARE(tableColumn(window, 1), callers);
    QCOMPARE(found, QString("%1 of 6 calls").arg(callers.size()) + kDash + "any number contains " + typed.trimmed());

    // Query / Filter with "any number contains" shows the same, and opens
    // with what the search ran.
    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        QCOMPARE(d->findChild<QLineEdit *>("edit_number")->text(), typed.trimmed());
        QCOMPARE(d->findChild<QComboBox *>("combo_where")->currentText(), QString("any number"));
        QCOMPARE(d->findChild<QComboBox *>("combo_how")->currentText(), QString("contains"));
        d->reject();
    }));
    // The same criteria are now set by hand in the dialog, and both the rows and the status text
    // must agree with the search.
    runDialog(typed.trimmed(), 3, 2, 0);
    QCOMPARE(tableColumn(window, 1), callers);
    QCOMPARE(status(), found);

    // Esc empties the field and, the search's calls being shown, shows
    // every call again.
    QTest::keyClick(search(), Qt::Key_Return);
    QCOMPARE(tableColumn(window, 1), callers);
    // The search was run once more before this key, because the calls shown had last come from the
    // dialog. Esc brings back every call only while the search's own calls are shown.
    QTest::keyClick(search(), Qt::Key_Escape);
    QCOMPARE(search()->text(), QString());
    QCOMPARE(tableColumn(window, 1), kAll);
    QCOMPARE(status(), QString("6 calls"));
}

void tst_find_calls::quickSearchKeys()
{
    // Dialogs came and went before: the window is made the active one again.
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTableView *table = window->findChild<QTableView *>("cdrView");
    // The focus starts on the table, so the check after Ctrl+L shows that the shortcut moved it to
    // the search field.
    table->setFocus();
    QVERIFY(table->hasFocus());
    QTest::keyClick(table, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(search()->hasFocus());

    // Another command's calls stay when the field is emptied.
    QTest::keyClicks(search(), "0912");
    QTest::keyClick(search(), Qt::Key_Return);
    QCOMPARE(tableColumn(window, 1), QStringList({"0912"}));
    window->findChild<QAction *>("action_QueryTalk")->trigger();
    // Taken as the list to keep. Which calls it holds does not matter here, only that Esc leaves
    // them alone although a search ran before.
    const QStringList talk = tableColumn(window, 1);
    QTest::keyClick(search(), Qt::Key_Escape);
    QCOMPARE(search()->text(), QString());
    QCOMPARE(tableColumn(window, 1), talk);
    // An empty field leaves Esc to the window, and the table as it is.
    QTest::keyClick(search(), Qt::Key_Escape);
    QCOMPARE(tableColumn(window, 1), talk);
    // Enter on an empty field shows every call.
    QTest::keyClick(search(), Qt::Key_Return);
    // Enter with nothing typed drops the view that Esc kept and brings back all six calls.
    QCOMPARE(tableColumn(window, 1), kAll);
}

void tst_find_calls::timeOfDay_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("callers");
    QTest::addColumn<QString>("words");

    // The first call was set up on 2026-03-29.
    QTest::newRow("times of day, the first call's day")
        << "14:00" << "14:59" << QStringList({"7'0911", "09115", "0911"})
        << "set up on 2026-03-29 from 14:00 to 14:59";
    // The bound 14:59 takes in the call set up at 14:59:59, so an upper bound without seconds
    // reaches to the end of its minute. The call at 15:00:00 is left out.
    QTest::newRow("until a time of day") << "" << "14:59" << QStringList({"7'0911", "09115", "0911"})
                                         << "set up on 2026-03-29 until 14:59";
    // The upper bound has no day and takes 2026-03-29 from the lower one. The two calls at
    // 14:05:00 fall just before 14:06 and are left out.
    QTest::newRow("the to minute is whole") << "2026-03-29 14:06" << "15:00" << QStringList({"0912", "09115"})
                                            << "set up from 2026-03-29 14:06 to 15:00";
    // Two calls were set up at 02:30:00 that night, one at +0200 and one an hour later at +0100.
    // Without an offset the range means the first pass, so only 09%1 is found.
    QTest::newRow("the other bound's day, the repeated hour's first")
        << "2026-10-25 02:00" << "02:59" << QStringList({"09%1"}) << "set up from 2026-10-25 02:00 to 02:59";
}

void tst_find_calls::timeOfDay()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, callers);
    QFETCH(QString, words);

    // The number is empty, so the choices of where and how to look have no effect and the times
    // alone decide.
    runDialog(QString(), 0, 0, 0, from, to);
    QCOMPARE(tableColumn(window, 1), callers);
    QCOMPARE(status(), QString("%1 of 6 calls").arg(callers.size()) + kDash + words);
}

void tst_find_calls::badTimes_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Holds the end of an object name: setupFrom and setupTo name the fields edit_setupFrom and
    // edit_setupTo as well as their labels problem_setupFrom and problem_setupTo.
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("says");

    QTest::newRow("no such minute") << "14:60" << "" << "setupFrom" << "HH:MM on the other bound's day";
    QTest::newRow("a minute cut short") << "" << "2026-03-29 14:5" << "setupTo" << "YYYY-MM-DD HH:MM for";
    // Each time is valid alone. With no day given both fall on the day of the first call, where
    // 14:59 lies before 15:00, and the message belongs to the upper bound.
    QTest::newRow("to before from") << "15:00" << "14:59" << "setupTo" << "Earlier";
}

void tst_find_calls::badTimes()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, marked);
    QFETCH(QString, says);

    QVERIFY(throughDialog([&](Cfrm_filter *d) {
        for (const char *field : {"edit_setupFrom", "edit_setupTo"}) {
            const QString placeholder = d->findChild<QLineEdit *>(field)->placeholderText();
            // The comma and the blanks are part of what is looked for. Without them the form with
            // seconds, which begins the same way, would satisfy the check for the shorter forms
            // too.
            for (const char *form : {"YYYY-MM-DD HH:MM:SS", "YYYY-MM-DD HH:MM,", " HH:MM ", "YYYY-MM-DD"})
                QVERIFY2(placeholder.contains(form), qPrintable(placeholder));
        }
        d->findChild<QLineEdit *>("edit_setupFrom")->setText(from);
        d->findChild<QLineEdit *>("edit_setupTo")->setText(to);
        // Typing alone must disable OK, so a bad time is stopped before any query runs.
        QVERIFY(!okButton(d)->isEnabled());
        QLabel *problem = d->findChild<QLabel *>("problem_" + marked);
        QVERIFY(problem->isVisible());
        QVERIFY2(problem->text().contains(says), qPrintable(problem->text()));
        // With OK disabled the dialog has to be rejected for the action to return. The table must
        // then still show every call.
        d->reject();
    }));
    QCOMPARE(tableColumn(window, 1), kAll);
}

void tst_find_calls::cellMenuFinds_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("beginnings");
    QTest::addColumn<QStringList>("callers");
    QTest::addColumn<QString>("words");

    // Rows as shown: 7'0911, 0_91, 09%1, 0912, 09115, 0911; columns caller
    // 1, dialed 2, called 3, line 4, duration 5.
    const QStringList of0911 = {"Numbers beginning with 091", "Numbers beginning with 0911"};
    // The match is on the whole number: 0912 is found because it called 0911, while 09115 and
    // 7'0911 only contain those digits and are left out.
    QTest::newRow("from or to, on the caller") << 5 << 1 << "Calls from or to this number" << of0911
                                               << QStringList({"0912", "0911"}) << "caller or called number is 0911";
    QTest::newRow("from or to, on the dialed") << 5 << 2 << "Calls from or to this number" << of0911
                                               << QStringList({"0912", "0911"}) << "caller or called number is 0911";
    QTest::newRow("from or to, on the called") << 3 << 3 << "Calls from or to this number" << of0911
                                               << QStringList({"0912", "0911"}) << "caller or called number is 0911";
    // The caller clicked is 09115, with five characters, and the menu offers its first three and
    // four only. The whole number is offered as a beginning for numbers of four and six characters
    // in these rows.
    QTest::newRow("three digits") << 4 << 1 << "Numbers beginning with 091" << of0911
                                  << QStringList({"0912", "09115", "0911"}) << "any number begins with 091";
    QTest::newRow("four digits, on the called")
        << 0 << 3 << "Numbers beginning with 6000"
        << QStringList({"Numbers beginning with 600", "Numbers beginning with 6000"}) << QStringList({"7'0911"})
        << "any number begins with 6000";
    // Six characters give three entries, of length 3, 4 and 6. The quote counts as a character and
    // must reach the query as it stands.
    QTest::newRow("six characters")
        << 0 << 1 << "Numbers beginning with 7'0911"
        << QStringList({"Numbers beginning with 7'0", "Numbers beginning with 7'09", "Numbers beginning with 7'0911"})
        << QStringList({"7'0911"}) << "any number begins with 7'0911";
    // A duration is no number to search by, so there are no entries for beginnings. The hour comes
    // from the row's setup time, 14:05:00, and runs from 14:00 to 14:59.
    QTest::newRow("the hour, from a duration") << 5 << 5 << "Calls set up in this hour" << QStringList()
                                               << QStringList({"7'0911", "09115", "0911"})
                                               << "set up from 2026-03-29 14:00 to 14:59";
    // The clock shows the hour from 02:00 to 02:59 twice that night. The words therefore carry
    // seconds and the offset of the clicked call, and the call an hour later at +0100 is not
    // found.
    QTest::newRow("the repeated hour, first time")
        << 2 << 0 << "Calls set up in this hour" << QStringList() << QStringList({"09%1"})
        << "set up from 2026-10-25 02:00:00+0200 to 2026-10-25 02:59:59+0200";
    QTest::newRow("the repeated hour, second time, from a line")
        << 1 << 4 << "Calls set up in this hour" << QStringList() << QStringList({"0_91"})
        << "set up from 2026-10-25 02:00:00+0100 to 2026-10-25 02:59:59+0100";
}

void tst_find_calls::cellMenuFinds()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, entry);
    QFETCH(QStringList, beginnings);
    QFETCH(QStringList, callers);
    QFETCH(QString, words);

    QTableView *v = window->findChild<QTableView *>("cdrView");
    // Gives the texts of the menu as well as choosing one, so what was offered and what the choice
    // did are checked from a single opening.
    const QStringList entries = chooseFromCellMenu(v, row, column, entry);

    QVERIFY2(entries.contains(entry), qPrintable(entries.join('|')));
    // Compared as a whole list, so a missing beginning, an extra one or another order fails. For
    // the duration, direction and line cells it must be empty.
    QCOMPARE(entries.filter("Numbers beginning with"), beginnings);
    QVERIFY(entries.contains("Calls set up in this hour"));
    QCOMPARE(tableColumn(window, 1), callers);
    QCOMPARE(status(), QString("%1 of 6 calls").arg(callers.size()) + kDash + words);
    // What the menu ran is the filter the dialog opens with next time.
    Ccdr_view last;
    // The filter is turned into a view again, and its description must equal the words in the
    // status line. That would fail if the menu ran a query of its own without keeping it as the
    // last filter.
    QVERIFY(CdrFilterView(window->lastFilter(), last));
    QCOMPARE(QString::fromStdString(last.description), words);
}

// Supplies the main function and the QApplication. The moc output is included here because the
// test class is declared in this source file and not in a header.
QTEST_MAIN(tst_find_calls)
#include "tst_find_calls.moc"
