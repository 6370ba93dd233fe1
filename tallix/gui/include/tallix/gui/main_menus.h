// The main window's menu bar: File, Query and Help, each command with its
// text and keys, triggering the window's slot of the same name.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QMenuBar;

class Cmain_menus : public QObject {
    Q_OBJECT

public:
    // The commands of the File and Query menus, in their order.
    enum Command {
        OPEN, OPEN_SERVER, FOLLOW, STOP_FOLLOWING, SAVE_AS, EXPORT_SHOWN, OPEN_REPORT, EXIT,
        QUERY_ALL, QUERY_TALK, QUERY_CALLER, QUERY_CALLED, QUERY_FILTER, QUERY_SQL, QUERY_STATISTICS,
        COMMANDS
    };

    // Sets the window's menu bar: each command triggers the slot of the
    // window's that its row in the menus' table names.
    explicit Cmain_menus(QMainWindow *window);

    QAction *action(Command command) const { return m_actions[command]; }
    // Turns every command that reads or changes the store on or off.
    void setStoreCommandsEnabled(bool enabled);

    // Help / About's text: the version and the licence.
    static QString aboutText();

private slots:
    void showKeys();
    void showAbout();

private:
    void buildHelpMenu();

    QMainWindow *m_window;
    QMenuBar *m_bar;
    QAction *m_actions[COMMANDS];
};
