// Help: the keys window lists every key, the manual page names every
// command and key, About gives the version and the licence.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QLocale>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <string>

#include "cdr_test_util.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/store_temp_dir.h"

#include "tallix/gui/frm_keys.h"
#include "tallix/gui/frm_main.h"
#include "tallix/gui/main_menus.h"

namespace {

// The manual page's text as it reads: fonts and escapes gone.
QString manText()
{
    QFile page(QStringLiteral(TALLIX_MAN_PAGE));
    if (!page.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(page.readAll());
    // The pattern matches a backslash, an f and one of B, I, R or P, so "\fBOpen\fR" becomes
    // "Open".
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QStringLiteral("\\&"));
    return text;
}

// The main window's menus, as its menu bar holds them.
QList<const QMenu *> menusOf(const Cfrm_main *window)
{
    QList<const QMenu *> menus;
    for (const QAction *title : window->findChild<QMenuBar *>("menubar")->actions()) {
        // A title without a submenu is left out, so callers can use the pointers without a null
        // check.
        if (title->menu())
            menus << title->menu();
    }
    return menus;
}

QString plain(QString text)
{
    // Drops the mnemonic marks, "&Open" becoming "Open"; text is a by-value copy, so the action
    // keeps its own.
    return text.remove(QLatin1Char('&'));
}

} // namespace

// The slots run in the order declared and share the window made in initTestCase(). The last one
// also changes the viewer's store, which outlives the test, and so has to put it back.
class tst_help : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keysWindowListsEveryKey();
    void manPageNamesEveryCommandAndKey();
    void aboutGivesTheVersionAndTheLicence();
    void aboutGivesTheStoresMemoryAndWhereItGoesOn();

private:
    Cfrm_main *window = nullptr;
};

void tst_help::initTestCase()
{
    window = new Cfrm_main;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void tst_help::keysWindowListsEveryKey()
{
    window->findChild<QAction *>("action_Keys")->trigger();
    QTableWidget *table = window->findChild<QTableWidget *>("keysTable");
    QVERIFY(table);
    QTRY_VERIFY(table->isVisible());
    QSet<QString> shown;
    // Key and command are joined into one string, so a key listed beside the wrong command fails.
    // The set makes the order of the rows irrelevant.
    for (int r = 0; r < table->rowCount(); ++r)
        shown.insert(table->item(r, 0)->text() + " = " + table->item(r, 1)->text());
    int menuKeys = 0;
    for (const QMenu *menu : menusOf(window)) {
        for (const QAction *item : menu->actions()) {
            if (item->shortcut().isEmpty())
                continue;
            ++menuKeys;
            const QString row = item->shortcut().toString(QKeySequence::NativeText) + " = " + plain(item->text());
            QVERIFY2(shown.contains(row), qPrintable(row));
        }
    }
    // Without this count, menus that had lost their shortcuts would pass, as the loop above skips
    // items without one.
    QVERIFY(menuKeys >= 12);
    QCOMPARE(menusOf(window).size(), 3);
    // These rows are spelled out here rather than derived from the menus, so they are required
    // whatever shortcuts the menus hold.
    for (const char *row : {"Esc = Stop the command that is running", "F5 = Run the statement",
                            "Ctrl+Return = Run the statement"})
        QVERIFY2(shown.contains(row), row);
}

void tst_help::manPageNamesEveryCommandAndKey()
{
    const QString man = manText();
    // manText() gives an empty string when the page cannot be opened; this tells that case from a
    // page that lacks a command.
    QVERIFY(!man.isEmpty());
    // Every menu item with its key on one line, as the COMMANDS AND KEYS
    // section lists them.
    for (const QMenu *menu : menusOf(window)) {
        for (const QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
            QString line = plain(item->text());
            if (!item->shortcut().isEmpty())
                line += "   " + item->shortcut().toString(QKeySequence::NativeText);
            // With MultilineOption ^ and $ match at line ends, so an item must fill its line:
            // "Open" is not satisfied by a longer name that starts with it. Escaping keeps dots
            // and brackets in item texts literal.
            QVERIFY2(man.contains(QRegularExpression("^" + QRegularExpression::escape(line) + "$",
                                                     QRegularExpression::MultilineOption)),
                     qPrintable(line));
        }
    }
    for (const Ckey_row &key : TallixKeyRows(window->findChild<QMenuBar *>("menubar"))) {
        // One row may name several keys, as "A, B"; they are looked up singly, anywhere in the
        // page.
        for (const QString &one : key.keys.split(", "))
            QVERIFY2(man.contains(one), qPrintable(one));
    }
}

void tst_help::aboutGivesTheVersionAndTheLicence()
{
    const QString about = Cmain_menus::aboutText();
    QVERIFY2(about.contains("Tallix " TALLIX_VERSION), qPrintable(about));
    QVERIFY2(about.contains("GPL-3.0-or-later"), qPrintable(about));
}

void tst_help::aboutGivesTheStoresMemoryAndWhereItGoesOn()
{
    Ccdr_store &store = CdrViewerStore();
    const int64_t budget = store.memoryBudget();
    QCOMPARE(budget, Ccdr_store::defaultMemoryBudget());
    // Shifting by 20 turns bytes into whole MB, and QLocale groups the digits.
    QVERIFY2(Cmain_menus::aboutText().contains(QLocale().toString(budget >> 20) + " MB"),
             qPrintable(Cmain_menus::aboutText()));

    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    // Set before the store is set up and opened again, as the directory expected below lies under
    // this path.
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    CdrSetUpViewerStore(int64_t(3) << 20);
    CdrDbOpen();
    const QString dir = cache.path() + "/tallix";
    QCOMPARE(QString::fromStdString(CdrViewerStoreTempDir()), dir);
    QString about = Cmain_menus::aboutText();
    QVERIFY2(about.contains("up to 3 MB") && about.contains("in " + dir) && about.contains("All of it is in memory"),
             qPrintable(about));

    // Some 12 MB of pages, in one change as Open makes it: 9 or more of
    // them on disk.
    {
        // The inner block ends the bulk load: load is destroyed at its closing brace, before
        // bytesOnDisk() is read.
        Ccdr_store::Bulk_load load(store, true);
        for (int i = 0; i < 50000; ++i) {
            const Ccdr_record r = makeRecord(QByteArray::number(4930000000LL + i).constData(), "0800123");
            QCOMPARE(CdrDbInsert(&r), 0);
        }
    }
    const qint64 onDisk = store.bytesOnDisk();
    // More than 1 MB, so the rounded-down figure looked for below is at least 1.
    QVERIFY(onDisk > (qint64(1) << 20));
    about = Cmain_menus::aboutText();
    QVERIFY2(about.contains(QStringLiteral("It holds %1 MB there now").arg(QLocale().toString(onDisk >> 20))),
             qPrintable(about));

    // The budget read at the start goes back in. These calls come before cache leaves scope, when
    // QTemporaryDir deletes the directory.
    store.setMemoryBudget(budget);
    CdrUseStoreTempDir(std::string());
    CdrDbOpen();
}

QTEST_MAIN(tst_help)
#include "tst_help.moc"
