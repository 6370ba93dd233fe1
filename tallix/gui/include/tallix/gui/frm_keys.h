// Help / Keyboard shortcuts: every key of the viewer in one table.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QMenuBar;

struct Ckey_row {
    QString keys;
    QString command;
    QString where;
};

// The menus' shortcuts as the menus have them (so the table cannot fall
// behind a menu), then the keys of the commands that have no menu item.
QList<Ckey_row> TallixKeyRows(const QMenuBar *menus);

class Cfrm_keys : public QDialog {
    Q_OBJECT

public:
    Cfrm_keys(const QMenuBar *menus, QWidget *parent);
};
