// The main window's Help menu.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QKeySequence>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "tallix/core/cdr_store.h"
#include "tallix/gui/frm_keys.h"

// The menu is a child of menubar and the actions are children of the menu, so Qt deletes them
// along with it; menubar must exist before this runs. The connections name their slots as text, so
// actKeys() and actAbout() have to stay declared as slots: a mismatch shows as a warning at run
// time, not as a compile error.
void Cfrm_main::buildHelpMenu()
{
    menu_Help = new QMenu(menubar);
    menu_Help->setObjectName(QStringLiteral("menu_Help"));
    menu_Help->setTitle(tr("&Help"));
    menubar->addAction(menu_Help->menuAction());
    QAction *keys = menu_Help->addAction(tr("&Keyboard shortcuts"));
    keys->setObjectName(QStringLiteral("action_Keys"));
    keys->setShortcut(QKeySequence(QKeySequence::HelpContents));
    connect(keys, SIGNAL(triggered()), this, SLOT(actKeys()));
    QAction *about = menu_Help->addAction(tr("&About Tallix"));
    about->setObjectName(QStringLiteral("action_About"));
    connect(about, SIGNAL(triggered()), this, SLOT(actAbout()));
}

void Cfrm_main::actKeys()
{
    // Made on first use, then found again by its type among this window's children, so repeated
    // calls bring back the same window.
    Cfrm_keys *keys = findChild<Cfrm_keys *>();
    if (!keys)
        keys = new Cfrm_keys(menubar, this);
    // show() does not bring forward a window that is already visible, so it is raised and
    // activated too.
    keys->show();
    keys->raise();
    keys->activateWindow();
}

QString Cfrm_main::aboutText()
{
    Ccdr_store &store = CdrViewerStore();
    const QString dir = QString::fromStdString(CdrViewerStoreTempDir());
    // Shifting by 20 below divides by 1048576 and drops the remainder: 5767168 bytes, which is 5.5
    // MiB, reads as 5.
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
    // The memory text already holds the directory's name, so it goes in by the same arg() call as
    // the version: a second call would fill in a "%1" found in that name.
    return tr("<h3>Tallix %1</h3>"
              "<p>A viewer of the call detail records of the Velmora call server: open, follow, query, count "
              "and export them.</p>%2"
              "<p>Copyright the Tallix authors. This program is free software: you can redistribute it and/or "
              "modify it under the terms of the GNU General Public License as published by the Free Software "
              "Foundation, either version 3 of the License, or (at your option) any later version "
              "(GPL-3.0-or-later). It comes with ABSOLUTELY NO WARRANTY.</p>")
        .arg(QStringLiteral(TALLIX_VERSION), memory);
}

void Cfrm_main::actAbout()
{
    QMessageBox::about(this, tr("About Tallix"), aboutText());
}
