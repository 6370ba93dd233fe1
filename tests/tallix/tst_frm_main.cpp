/*
 * Drives the Tallix main window through its menus and checks what the call table then shows. A
 * single window is built in initTestCase() and kept for the run, while init() empties both the
 * store and the table before every test and data row. The query tests insert records with store(),
 * trigger a menu action by its object name and read the table's model back as display text;
 * cellTexts() and addCdrRowSkipsInvalid() hand records straight to the window instead. Where an
 * action opens a dialog, the answer has to be registered before the action is triggered.
 */
#include <QAction>
#include <QHeaderView>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QTextCodec>
#include <QtTest>

#include "cdr_test_util.h"
#include "dialog_answer.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/frm_sql_query.h"
#include "zub3/zub_time.h"

namespace {

// Reads the texts from the top row down. An empty model gives an empty list, so comparing the
// result checks the row count as well as the contents.
QStringList column(QAbstractItemModel *model, int c)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, c).data().toString();
    return texts;
}

// Builds expected time cells with ZubGetDateTimeStr() instead of literals, so the tests do not
// depend on the format it produces.
QString timeText(int64_t t)
{
    Czub_tmp_str text;
    ZubGetDateTimeStr(t, text);
    return QString::fromUtf8(text.c_str());
}

} // namespace

// QtTest runs the private slots in the order declared. A slot ending in _data supplies the rows
// for the slot of the same name; the functions under the plain private label are helpers and are
// not run as tests.
class tst_frm_main : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void windowAsBuilt();
    void menus_data();
    void menus();
    void cellTexts();
    void addCdrRowSkipsInvalid();
    void queryAllShowsStoreOrderReversed();
    void queryTalkFiltersOnDuration();
    void queryByNumber_data();
    void queryByNumber();
    void queryByNumberCancelled_data();
    void queryByNumberCancelled();
    void tableCannotBeEditedSortedOrReordered();
    void querySqlShowsTheSameConsole();

private:
    void store(const char *caller, const char *called, uint32_t duration = 0);
    QTableView *view() const { return window->findChild<QTableView *>("cdrView"); }
    QAbstractItemModel *model() const { return view()->model(); }
    // The result of findChild() is used unchecked, so the name must match the action's object name
    // exactly. The tests read the table straight after this call and so rely on the action's work
    // being finished when trigger() returns.
    void trigger(const char *action) { window->findChild<QAction *>(action)->trigger(); }

    Cfrm_main *window = nullptr;
};

void tst_frm_main::initTestCase()
{
    // Fixes the locale codec before the window is built, so 8-bit conversions do not vary with the
    // machine's locale.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    window = new Cfrm_main;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_frm_main::init()
{
    // Emptying the store leaves the rows already shown in the table, so both have to be cleared.
    CdrDbDeleteAll();
    window->clearCdrRows();
}

void tst_frm_main::store(const char *caller, const char *called, uint32_t duration)
{
    Ccdr_record r = makeRecord(caller, called);
    r.duration = duration;
    // A failing QCOMPARE returns from this helper, not from its caller: the failure is recorded,
    // but the calling test goes on to its next line.
    QCOMPARE(CdrDbInsert(&r), 0);
}

void tst_frm_main::windowAsBuilt()
{
    QCOMPARE(window->windowTitle(), QString("Tallix"));
    QCOMPARE(window->objectName(), QString("MainWindow"));
    // As wide as the table's columns and kOpeningHeight high where the
    // screen has room: the test screen has not, and the window takes all of
    // it but an allowance for a frame (8 pixels aside, 32 above, 8 below),
    // centred.
    const QRect room = window->screen()->availableGeometry();
    const QHeaderView *header = window->findChild<QTableView *>("cdrView")->horizontalHeader();
    // The geometry check below holds only on a screen too small in both directions, so that
    // condition is tested first and reported in words.
    QVERIFY2(header->length() > room.width() && Cfrm_main::kOpeningHeight > room.height(),
             "the test screen has room for the whole window");
    // On an 800 by 600 area starting at 0,0 this expects left 8, top 32, width 784 and height 560.
    QCOMPARE(window->geometry(), room.adjusted(8, 32, -8, -8));
    // Every column fitted to its label.
    for (int c = 0; c < header->count(); ++c)
        QCOMPARE(header->sectionSize(c), header->sectionSizeHint(c));
    QStringList labels;
    for (int c = 0; c < model()->columnCount(); ++c)
        labels << model()->headerData(c, Qt::Horizontal).toString();
    // The order matters beyond this test: others address cells by number, 1 for caller_number, 6
    // for setup_time and 11 for address.
    QCOMPARE(labels, QStringList({"direction", "caller_number", "dialed_number", "called_number", "external_line",
                                  "duration (s)", "setup_time", "alert_time", "connect_time", "release_time",
                                  "service", "address", "FCI"}));
    QCOMPARE(model()->rowCount(), 0);
    for (const char *name : {"centralwidget", "menubar", "statusbar"})
        QVERIFY2(window->findChild<QWidget *>(name), name);
    QVERIFY(window->findChild<QLayout *>("horizontalLayout"));

    Cfrm_sql_query *console = window->findChild<Cfrm_sql_query *>();
    QVERIFY(console);
    QVERIFY(!console->isVisible());
}

void tst_frm_main::menus_data()
{
    // The three lists run in parallel, one entry for each item of the menu. An empty action name
    // stands for a separator, and an empty shortcut for an item without a key.
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("shortcuts");
    // Follow and Stop following stand beside Open, Export shown calls and
    // Open report beside Save as, all before Exit. Every item has a
    // mnemonic; the queries people repeat have keys.
    QTest::newRow("File") << "menu_File"
                          << QStringList({"action_Open", "action_OpenServer", "action_Follow", "action_StopFollowing",
                                          "action_Save_as", "action_ExportShown", "action_OpenReport", "",
                                          "actionExit"})
                          << QStringList({"&Open ...", "Open from ser&ver ...", "&Follow ...", "S&top following",
                                          "&Save as ...", "&Export shown calls ...", "Open &report ...", "", "E&xit"})
                          << QStringList({"Ctrl+O", "", "", "Esc", "Ctrl+S", "Ctrl+E", "", "", ""});
    QTest::newRow("Query") << "menu_Query"
                           << QStringList({"action_QueryAll", "action_QueryTalk", "action_QueryCaller",
                                           "action_QueryCalled", "action_QueryFilter", "", "action_QuerySQL", "",
                                           "action_QueryStatistics"})
                           << QStringList({"&All", "Call in &talk stage", "&Caller ...", "Ca&lled ...", "&Filter ...",
                                           "", "Query &SQL", "", "Stat&istics ..."})
                           << QStringList({"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+F", "", "Ctrl+K", "",
                                           "Ctrl+T"});
    QTest::newRow("Help") << "menu_Help" << QStringList({"action_Keys", "action_About"})
                          << QStringList({"&Keyboard shortcuts", "&About Tallix"}) << QStringList({"F1", ""});
}

void tst_frm_main::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, shortcuts);

    QMenuBar *bar = window->findChild<QMenuBar *>("menubar");
    QStringList titles;
    for (QAction *a : bar->actions())
        titles << a->text();
    QCOMPARE(titles, QStringList({"&File", "&Query", "&Help"}));

    QMenu *m = window->findChild<QMenu *>(menu);
    QVERIFY(m);
    const QList<QAction *> items = m->actions();
    // The sizes must agree before the loop, which indexes the expected lists by the position of
    // the menu's items.
    QCOMPARE(items.size(), actions.size());
    for (int i = 0; i < items.size(); ++i) {
        // A separator has no object name, text or shortcut, so the three comparisons after this
        // one hold for it too, against empty strings.
        QCOMPARE(items[i]->isSeparator(), actions[i].isEmpty());
        QCOMPARE(items[i]->objectName(), actions[i]);
        QCOMPARE(items[i]->text(), texts[i]);
        // PortableText spells keys as "Ctrl+O" on any platform and in any language, unlike the
        // native form.
        QCOMPARE(items[i]->shortcut().toString(QKeySequence::PortableText), shortcuts[i]);
    }
}

void tst_frm_main::cellTexts()
{
    Ccdr_record r = makeRecord("100", "200");
    r.direction = 0xFFFFFFFFu; // shown as the signed value of its 32 bits
    r.duration = 42;
    // A time is shown only when its flag is set: alert_time has a value but no flag, so its cell
    // stays blank. With both address flags set, the single address column shows address_a.
    r.flags = CDRF_SETUP_TIME | CDRF_RELEASE_TIME | CDRF_ADDRESS_A | CDRF_ADDRESS_B;
    r.setup_time = 1774650000;
    r.alert_time = 1774650003; // its flag is clear
    // This is 2^32 - 1, beyond a signed 32-bit integer, so the cell also shows that the time is
    // not narrowed on its way to the table.
    r.release_time = 4294967295LL;
    setText(r.dialed_number, "0200");
    setText(r.external_line, "line 7");
    setText(r.address_a, "a-side");
    setText(r.address_b, "b-side");
    setText(r.FCI, "f\xc3\xbcr");
    window->addCdrRow(&r);

    QStringList expected = {"-1",  "100", "0200", "200", "line 7", "42", timeText(1774650000), "", "",
                            timeText(4294967295LL), "0", "a-side", QString::fromUtf8("f\xc3\xbcr")};
    QStringList shown;
    for (int c = 0; c < 13; ++c)
        shown << model()->index(0, c).data().toString();
    QCOMPARE(shown, expected);

    // addCdrRow() puts the new record at the top, so row 0 is always the one just added. Here
    // address_b is shown because address_a has lost its flag.
    r.flags = CDRF_ADDRESS_B;
    window->addCdrRow(&r);
    QCOMPARE(model()->index(0, 11).data().toString(), QString("b-side"));
    r.flags = 0;
    window->addCdrRow(&r);
    QCOMPARE(model()->index(0, 11).data().toString(), QString(""));
    QCOMPARE(model()->index(0, 6).data().toString(), QString(""));
}

void tst_frm_main::addCdrRowSkipsInvalid()
{
    // A space and a tab count as blank numbers just as empty ones do, so this record is dropped,
    // as is a null pointer.
    Ccdr_record blank = makeRecord(" ", "\t");
    window->addCdrRow(&blank);
    window->addCdrRow(nullptr);
    QCOMPARE(model()->rowCount(), 0);
}

void tst_frm_main::queryAllShowsStoreOrderReversed()
{
    trigger("action_QueryAll");
    QCOMPARE(model()->rowCount(), 0); // an empty store: an empty table, nothing else

    store("1", "");
    store("2", "");
    {
        // Stored through the console, a record with both numbers blank is
        // returned by the query but never shown.
        Cdb_query q(cdr_db);
        // The enclosing braces destroy the query object before store() uses the database again.
        QCOMPARE(q.query("insert into tbl_cdr(caller_number) values('')"), ERR_OK);
    }
    store("3", "x");
    trigger("action_QueryAll");
    // Records are read oldest first and each goes in at the top, which leaves the newest first.
    // Four were stored, and the blank one leaves no gap.
    QCOMPARE(column(model(), 1), QStringList({"3", "2", "1"}));
}

void tst_frm_main::queryTalkFiltersOnDuration()
{
    store("a", "", 0);
    store("b", "", 1);
    store("c", "", 0);
    store("d", "", 0x80000000u); // stored as a negative int: not in talk stage
    store("e", "", 300);
    trigger("action_QueryTalk");
    // The rule is a duration above zero as a signed number: 1 is the smallest that passes, 0
    // fails, and 0x80000000 reads as -2147483648 and fails too.
    QCOMPARE(column(model(), 1), QStringList({"e", "b"}));
}

void tst_frm_main::queryByNumber_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("answer");
    // The expected caller_number column, top to bottom, for searches by called number as well.
    QTest::addColumn<QStringList>("callers");
    // The match is exact: of the callers "111", " 111" and "111", a search for "111" finds two and
    // leaves out the one with a leading blank.
    QTest::newRow("caller found") << "action_QueryCaller" << "111" << QStringList({"111", "111"});
    QTest::newRow("called found") << "action_QueryCalled" << "900" << QStringList({"222", "111"});
    QTest::newRow("caller with blanks is searched as typed") << "action_QueryCaller" << " 111" << QStringList({" 111"});
    QTest::newRow("no such number empties the table") << "action_QueryCaller" << "555" << QStringList();
    QTest::newRow("utf-8 number") << "action_QueryCalled" << QString::fromUtf8("\xc3\xa9t\xc3\xa9") << QStringList({"333"});
}

void tst_frm_main::queryByNumber()
{
    QFETCH(QString, action);
    QFETCH(QString, answer);
    QFETCH(QStringList, callers);

    store("111", "900");
    store("222", "900");
    store(" 111", "901");
    store("111", "902");
    store("333", "\xc3\xa9t\xc3\xa9");
    // Fills the table first, so that the search has to replace its contents. Otherwise the row
    // expecting no match would pass on a table that was empty anyway.
    trigger("action_QueryAll");
    QCOMPARE(model()->rowCount(), 5);

    QString title;
    // Registered before the trigger because the dialog opens while the action runs. If none
    // appeared, title would stay empty and the comparison below would fail.
    answerNextDialog<QInputDialog>([&](QInputDialog *d) {
        title = d->windowTitle() + "|" + d->labelText();
        d->setTextValue(answer);
        d->accept();
    });
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // throughout the call.
    trigger(action.toLatin1().constData());
    const bool caller = action == "action_QueryCaller";
    QCOMPARE(title, caller ? QString("Set caller number|Please input caller number :")
                           : QString("Set called number|Please input called number :"));
    QCOMPARE(column(model(), 1), callers);
}

void tst_frm_main::queryByNumberCancelled_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("accept");
    QTest::newRow("caller cancelled") << "action_QueryCaller" << false;
    // Confirming an empty number must have the same effect as cancelling: no query, and the table
    // stays as it was.
    QTest::newRow("caller confirmed empty") << "action_QueryCaller" << true;
    QTest::newRow("called cancelled") << "action_QueryCalled" << false;
}

void tst_frm_main::queryByNumberCancelled()
{
    QFETCH(QString, action);
    QFETCH(bool, accept);
    store("111", "900");
    store("222", "900");
    trigger("action_QueryAll");
    CdrDbDeleteAll(); // if the query ran, the table would come out empty

    // Without this flag the test would also pass if no dialog opened, since the table would be
    // unchanged then too.
    bool answered = false;
    answerNextDialog<QInputDialog>([&](QInputDialog *d) {
        answered = true;
        d->setTextValue("");
        accept ? d->accept() : d->reject();
    });
    trigger(action.toLatin1().constData());
    QVERIFY(answered);
    QCOMPARE(column(model(), 1), QStringList({"222", "111"}));
}

void tst_frm_main::tableCannotBeEditedSortedOrReordered()
{
    store("1", "");
    store("2", "");
    trigger("action_QueryAll");
    QTableView *v = view();
    v->resizeColumnToContents(1);

    const QRect cell = v->visualRect(model()->index(0, 1));
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(v->findChildren<QLineEdit *>().isEmpty()); // no editor opened
    QVERIFY(!(model()->flags(model()->index(0, 1)) & Qt::ItemIsEditable));

    QHeaderView *header = v->horizontalHeader();
    const QPoint headerPoint(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, headerPoint);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, headerPoint);
    QCOMPARE(column(model(), 1), QStringList({"2", "1"}));
    // The order alone proves little, because 2, 1 is also what a descending sort would give. The
    // setting is therefore checked as well.
    QVERIFY(!v->isSortingEnabled());
    QVERIFY(!header->sectionsMovable());
    QVERIFY(!v->verticalHeader()->isVisible());
    QVERIFY(v->alternatingRowColors());
    QCOMPARE(v->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

void tst_frm_main::querySqlShowsTheSameConsole()
{
    trigger("action_QuerySQL");
    Cfrm_sql_query *console = window->findChild<Cfrm_sql_query *>();
    QVERIFY(console->isVisible());
    QVERIFY(!console->isModal());
    console->hide();
    trigger("action_QuerySQL");
    // The console is created along with the window, and a second trigger must show that same one
    // again, not build another.
    QCOMPARE(window->findChildren<Cfrm_sql_query *>().size(), 1);
    QVERIFY(console->isVisible());
    console->hide();
}

QTEST_MAIN(tst_frm_main)
#include "tst_frm_main.moc"
