/*
 * Shows a read-only table of the keyboard shortcuts. TallixKeyRows() walks the menus of the bar it
 * is given, makes a row of each item that has a shortcut and adds the fixed rows of kOtherKeys;
 * the dialog's constructor puts them into the table in that order. The rows are read once, when
 * the dialog is made, so a shortcut changed later does not show in a dialog already open.
 */
#include "tallix/gui/frm_keys.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Keys that belong to a widget or a window of their own rather than to a
// menu item of the main window.
#define KEYS_TEXT(text) QT_TRANSLATE_NOOP("Cfrm_keys", text)
// Nothing ties these rows to the code that handles the keys, so a change there has to be made here
// by hand. KEYS_TEXT only marks a text for translation; TallixKeyRows() translates it.
const struct {
    const char *keys;
    const char *command;
    const char *where;
} kOtherKeys[] = {
    {"Esc", KEYS_TEXT("Stop the command that is running"), KEYS_TEXT("Any window")},
    {"Ctrl+L", KEYS_TEXT("Find a number in any number column"), KEYS_TEXT("Main window")},
    {"Ctrl+C", KEYS_TEXT("Copy the selected rows as text with tabs"), KEYS_TEXT("Table")},
    {"Ctrl+Return", KEYS_TEXT("Run the statement"), KEYS_TEXT("SQL console")},
    {"F5", KEYS_TEXT("Run the statement"), KEYS_TEXT("SQL console")},
    {"Ctrl+Up", KEYS_TEXT("The statement run before"), KEYS_TEXT("SQL console")},
    {"Ctrl+Down", KEYS_TEXT("The statement run after"), KEYS_TEXT("SQL console")},
    {"Ctrl+Shift+S", KEYS_TEXT("Save result as ..."), KEYS_TEXT("SQL console")},
    {"Ctrl+C", KEYS_TEXT("Copy the table"), KEYS_TEXT("Statistics")},
    {"Ctrl+S", KEYS_TEXT("Save as CSV ..."), KEYS_TEXT("Statistics")},
};
#undef KEYS_TEXT

// A menu item's text as the user reads it: no mnemonic marks.
QString plainText(const QString &text)
{
    // A doubled mark stands for a real & and must outlive the removal of the single ones, so it is
    // parked as \x01: "S&ave && close" becomes "Save \x01 close" and then "Save & close".
    QString plain = text;
    plain.replace(QLatin1String("&&"), QLatin1String("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return plain;
}

} // namespace

QList<Ckey_row> TallixKeyRows(const QMenuBar *menus)
{
    QList<Ckey_row> rows;
    for (const QAction *title : menus->actions()) {
        // An action placed straight on the bar has no menu and gets no row.
        const QMenu *menu = title->menu();
        if (!menu)
            continue;
        for (const QAction *item : menu->actions()) {
            // Submenus are not entered, and shortcut() is only the first key of an action that has
            // several.
            if (!item->isSeparator() && !item->shortcut().isEmpty())
                rows.append({item->shortcut().toString(QKeySequence::NativeText), plainText(item->text()),
                             plainText(title->text())});
        }
    }
    for (const auto &key : kOtherKeys)
        rows.append({QString::fromLatin1(key.keys), Cfrm_keys::tr(key.command), Cfrm_keys::tr(key.where)});
    return rows;
}

Cfrm_keys::Cfrm_keys(const QMenuBar *menus, QWidget *parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint)
{
    setObjectName(QStringLiteral("keysWindow"));
    setWindowTitle(tr("Keyboard shortcuts"));
    const QList<Ckey_row> rows = TallixKeyRows(menus);
    QTableWidget *table = new QTableWidget(rows.size(), 3, this);
    table->setObjectName(QStringLiteral("keysTable"));
    table->setHorizontalHeaderLabels({tr("Keys"), tr("Command"), tr("Where")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    for (int r = 0; r < rows.size(); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(rows[r].keys));
        table->setItem(r, 1, new QTableWidgetItem(rows[r].command));
        table->setItem(r, 2, new QTableWidgetItem(rows[r].where));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);

    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box reports it as rejected().
    connect(buttons, SIGNAL(rejected()), this, SLOT(reject()));
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(table);
    layout->addWidget(buttons);
    resize(560, 460);
}
