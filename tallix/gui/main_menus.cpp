/*
 * Builds the main window's menu bar from a table of commands and answers the Help menu itself. The
 * constructor turns each row of kCommands into an action, connects it to a slot of the window and
 * keeps it in m_actions under the row's number. setStoreCommandsEnabled() walks the same rows
 * later to switch the commands that read the store. The Help commands are not in the table, so
 * that switch does not touch them, and their slots belong to this class.
 */
#include "tallix/gui/main_menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_keys.h"
#include "tallix/gui/window_place.h"

namespace {

// In the order of Cmain_menus::Command. The texts are plain strings; the
// keys are the main window's translations of theirs, read as native text.
const struct {
    const char *name;
    const char *text;
    const char *keys; // empty: none
    // A SLOT() string, looked up in the window at run time: a misspelt slot still compiles, and
    // shows only as a warning when the constructor connects it.
    const char *slot;
    // Also the index into menus[] in the constructor: false is 0, the File menu, and true is 1,
    // the Query menu.
    bool query;      // of the Query menu, else of File
    bool separated;  // a separator before it
    bool readsStore; // off while the store is busy
} kCommands[] = {
    {"action_Open", "&Open ...", "Ctrl+O", SLOT(actFileOpen()), false, false, true},
    {"action_OpenServer", "Open from ser&ver ...", "", SLOT(actFileOpenServer()), false, false, true},
    {"action_Follow", "&Follow ...", "", SLOT(actFileFollow()), false, false, true},
    // Always on, as every command of the window is: without a file followed
    // it does nothing.
    {"action_StopFollowing", "S&top following", "Esc", SLOT(actStopFollowing()), false, false, false},
    {"action_Save_as", "&Save as ...", "Ctrl+S", SLOT(actSaveAs()), false, false, true},
    {"action_ExportShown", "&Export shown calls ...", "Ctrl+E", SLOT(actExportShown()), false, false, true},
    // Open report goes with Open: off while the store is busy.
    {"action_OpenReport", "Open &report ...", "", SLOT(actOpenReport()), false, false, true},
    {"actionExit", "E&xit", "", SLOT(close()), false, true, false},
    {"action_QueryAll", "&All", "Ctrl+1", SLOT(actQueryAll()), true, false, true},
    {"action_QueryTalk", "Call in &talk stage", "Ctrl+2", SLOT(actQueryTalk()), true, false, true},
    {"action_QueryCaller", "&Caller ...", "Ctrl+3", SLOT(actQueryCaller()), true, false, true},
    {"action_QueryCalled", "Ca&lled ...", "Ctrl+4", SLOT(actQueryCalled()), true, false, true},
    {"action_QueryFilter", "&Filter ...", "Ctrl+F", SLOT(actQueryFilter()), true, false, true},
    {"action_QuerySQL", "Query &SQL", "Ctrl+K", SLOT(actQuerySQL()), true, true, false},
    {"action_QueryStatistics", "Stat&istics ...", "Ctrl+T", SLOT(actQueryStatistics()), true, true, true},
};
// Checks the number of rows alone. Their order has to be kept by hand, as
// m_actions[STOP_FOLLOWING] finds its action by row number.
static_assert(sizeof kCommands / sizeof kCommands[0] == Cmain_menus::COMMANDS, "a row per command");

} // namespace

Cmain_menus::Cmain_menus(QMainWindow *window) : QObject(window), m_window(window)
{
    m_bar = new QMenuBar(window);
    m_bar->setObjectName(QStringLiteral("menubar"));
    window->setMenuBar(m_bar);
    QMenu *menus[2] = {new QMenu(QStringLiteral("&File"), m_bar), new QMenu(QStringLiteral("&Query"), m_bar)};
    menus[0]->setObjectName(QStringLiteral("menu_File"));
    menus[1]->setObjectName(QStringLiteral("menu_Query"));
    // Being a child of the bar does not show a menu there; adding its action does, in this order.
    for (QMenu *menu : menus)
        m_bar->addAction(menu->menuAction());
    for (int c = 0; c < COMMANDS; ++c) {
        // The window owns the actions; a menu only lists them.
        QAction *action = m_actions[c] = new QAction(QString::fromLatin1(kCommands[c].text), window);
        action->setObjectName(QString::fromLatin1(kCommands[c].name));
        if (*kCommands[c].keys)
            action->setShortcut(
                QKeySequence(QCoreApplication::translate("Cfrm_main", kCommands[c].keys), QKeySequence::NativeText));
        // The separator goes in ahead of the action, so it stands above it: Exit, for example, is
        // set apart from Open report.
        if (kCommands[c].separated)
            menus[kCommands[c].query]->addSeparator();
        menus[kCommands[c].query]->addAction(action);
        connect(action, SIGNAL(triggered()), window, kCommands[c].slot);
    }
    window->addAction(m_actions[STOP_FOLLOWING]); // Esc works with the menu closed too
    m_actions[STOP_FOLLOWING]->setEnabled(false);  // until a file is followed
    buildHelpMenu();
}

// Leaves Stop following, Exit and Query SQL as they are, since readsStore is false in their rows.
// A store that becomes free therefore does not switch Stop following back on when no file is
// followed.
void Cmain_menus::setStoreCommandsEnabled(bool enabled)
{
    for (int c = 0; c < COMMANDS; ++c) {
        if (kCommands[c].readsStore)
            m_actions[c]->setEnabled(enabled);
    }
}

// Called at the end of the constructor, so Help comes after File and Query in the bar.
void Cmain_menus::buildHelpMenu()
{
    QMenu *help = new QMenu(m_bar);
    help->setObjectName(QStringLiteral("menu_Help"));
    help->setTitle(tr("&Help"));
    m_bar->addAction(help->menuAction());
    QAction *keys = help->addAction(tr("&Keyboard shortcuts"));
    keys->setObjectName(QStringLiteral("action_Keys"));
    // The platform's own key for help, F1 on most of them, and so not a text to translate as the
    // keys in the table are.
    keys->setShortcut(QKeySequence(QKeySequence::HelpContents));
    connect(keys, SIGNAL(triggered()), this, SLOT(showKeys()));
    QAction *about = help->addAction(tr("&About Tallix"));
    about->setObjectName(QStringLiteral("action_About"));
    connect(about, SIGNAL(triggered()), this, SLOT(showAbout()));
}

// A key list already among the window's children is brought to the front; a new one is made only
// when none is found.
void Cmain_menus::showKeys()
{
    Cfrm_keys *keys = m_window->findChild<Cfrm_keys *>();
    if (!keys)
        keys = new Cfrm_keys(m_bar, m_window);
    ShowInFront(keys);
}

// Returns rich text, which is why the directory's name is escaped: a '<' in it would otherwise be
// read as markup.
QString Cmain_menus::aboutText()
{
    Ccdr_store &store = CdrViewerStore();
    const QString dir = QString::fromStdString(CdrViewerStoreTempDir());
    // Read once, so that the choice of sentence and the number in it agree. The shift by 20
    // divides by 1048576 and rounds down: 3670016 bytes, three and a half MiB, show as 3.
    const qint64 onDisk = store.bytesOnDisk();
    // Whole MiB, as --store-memory takes them. One arg() for all: a
    // directory's name may hold a '%'.
    const QString memory =
        tr("<p>The SQL table is kept in memory up to %1 MB; past that it goes on in a temporary file %2, "
           "removed when Tallix ends. %3</p>")
            .arg(QLocale().toString(store.memoryBudget() >> 20),
                 dir.isEmpty() ? tr("of the system's temporary directory") : tr("in ") + dir.toHtmlEscaped(),
                 onDisk > 0 ? tr("It holds %1 MB there now.").arg(QLocale().toString(onDisk >> 20))
                            : tr("All of it is in memory now."));
    return tr("<h3>Tallix %1</h3>"
              "<p>A viewer of the call detail records of the Velmora call server: open, follow, query, count "
              "and export them.</p>%2"
              "<p>Copyright the Tallix authors. This program is free software: you can redistribute it and/or "
              "modify it under the terms of the GNU General Public License as published by the Free Software "
              "Foundation, either version 3 of the License, or (at your option) any later version "
              "(GPL-3.0-or-later). It comes with ABSOLUTELY NO WARRANTY.</p>")
        .arg(QStringLiteral(TALLIX_VERSION), memory);
}

// The text is made when the box opens, so its memory figures do not change while it is shown.
void Cmain_menus::showAbout()
{
    QMessageBox::about(m_window, tr("About Tallix"), aboutText());
}
