// The viewer's main window: the CDR table, the File and Query menus.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTreeView;

class Ccdr_model;
class Cfile_follower;
class Ccdr_store;
class Ccdr_table_view;
class Cquick_search;
class Cfrm_filter;
class Cfrm_read_report;
class Cfrm_sql_query;
class Cwork_progress;
struct Ccdr_record;
struct Ccdr_texts;

class Cfrm_main : public QMainWindow {
    Q_OBJECT

public:
    // On the viewer's own store, started over.
    explicit Cfrm_main(QWidget *parent = nullptr);
    // On a store of the caller's, which outlives the window: windows on
    // different stores work side by side.
    explicit Cfrm_main(Ccdr_store &store, QWidget *parent = nullptr);

    Ccdr_store &store() const { return *m_store; }

    // Shows a record as the new top row; null or invalid records are skipped.
    void addCdrRow(const Ccdr_record *record);
    void clearCdrRows();

    // What File / Open does once its dialog has given the names: empties
    // the table and the store, then reads every file whose name says which
    // reader it needs.
    void openCdrFiles(const QStringList &names);
    // What File / Follow does once its dialog has given the name: opens the
    // file as Open does, then keeps reading what is appended to it, until
    // Stop following, Open, or the file is deleted.
    void followCdrFile(const QString &name);
    // What File / Open from server does once its dialog has been answered:
    // the records of the server's CDR table that filter lets through,
    // loaded as Open loads files. url as tallix-report --server takes it.
    void openFromServer(const QString &url, const QString &password, const Ccdr_filter &filter);
    // Whether the build can reach a server (it has libcurl).
    static bool canOpenFromServer();
    // The file followed now, with what was read of it; null when none.
    const Cfile_follower *follower() const { return m_follower; }

    // Writes every stored record; false (and why, in reason) when the file
    // could not be written, in which case an existing file is left as it was.
    bool exportCsvCdrFile(const char *path, QString *reason = nullptr);
    // The same for the records the view selects.
    bool exportView(const Ccdr_view &view, const char *path, QString *reason = nullptr, int64_t *written = nullptr);

    // The records the table shows now, as the command that showed them
    // selected them from the store.
    const Ccdr_view &currentView() const { return m_view; }
    // Turns every command that reads or changes the store on or off.
    void setStoreCommandsEnabled(bool enabled);

    // What Query / Filter does once its dialog has given the criteria:
    // shows the records they let through, and the dialog opens with them
    // next time. A filter that does not check out runs nothing.
    void runFilter(const Ccdr_filter &filter);
    const Ccdr_filter &lastFilter() const { return m_filter; }

public slots:
    void actFileOpen();
    void actFileFollow();
    void actFileOpenServer();
    void actStopFollowing();
    void actSaveAs();
    // The whole report of the last Open, in a window of its own.
    void actOpenReport();
    // Writes the records in view (not all of them, as Save as does).
    void actExportShown();
    void actQueryTalk();
    void actQueryAll();
    void actQueryCaller();
    void actQueryCalled();
    void actQuerySQL();
    void actQueryFilter();
    void actQueryStatistics();
    // Help (frm_main_help.cpp).
    void actKeys();
    void actAbout();
    // The table shows the view's calls (from a figure of the statistics).
    void showCalls(const Ccdr_view &view);

protected:
    // Dropped .cdr and .csv files are opened as File / Open opens them.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    // The menu of a table cell: filters on its value and its row's setup
    // hour, Copy.
    void showCellMenu(const QPoint &pos);
    // The quick search: Enter shows the calls any of whose numbers contains
    // the text, as Query / Filter does; Esc goes back to every call when
    // the table shows what it found.
    void runQuickSearch(const QString &text);
    void endQuickSearch();

private slots:
    // The SQL console has begun or ended a statement: until it has ended,
    // the store is the console's alone.
    void consoleRunning(bool running);
    void runWaitingCommands();
    // Reads what was appended to the file followed (frm_main_follow.cpp).
    void followPoll();

public:
    // Help / About's text: the version and the licence.
    static QString aboutText();
    // The height the window opens at where the screen has room for it.
    enum { kOpeningHeight = 720 };

private:
    void build();
    // Places the window, not shown yet, centred on the screen at the width
    // of the table's columns and kOpeningHeight, where the screen has room.
    void openAtTableWidth();
    void buildHelpMenu();
    // The quick search field above the table (frm_main_filter.cpp).
    void buildQuickSearch();
    // A record's texts as the new row: on top, or below the others while
    // a view shown as given fills the table.
    void addRow(const Ccdr_texts &texts);
    // Empties the table and the store, reads the sources as Open does and
    // says how it went.
    Ccdr_import_result openSources(const std::vector<Ccdr_import_source> &sources);
    // Ends following, if a file is followed; why goes to the status bar
    // unless empty.
    void stopFollowing(const QString &why);

    // After a command: the table from its top row with fitted columns, and
    // in the status bar what the command did.
    void showCommandDone(const QString &status);
    // Says something in the status bar until the next command does; a
    // warning stands out. While the table is older than the store, that is
    // said after it.
    void showStatus(const QString &text, bool warning = false);
    // The table now shows what the store holds.
    void tableFilled();
    // The report of what was read, for File / Open report: each file's text
    // (its Ccdr_read_report's, or why it was not read); `after` follows it.
    void showReport(const std::vector<std::string> &texts, const QString &after = QString());
    // Asks for a CSV file to write; empty when cancelled.
    QString askCsvFile(const QString &title, const QString &suggested);
    // Writes the view to the file the user chose, saying how it went.
    void saveView(const Ccdr_view &view, const QString &title, const QString &suggested);

    // Fills the table with the view's records in its order; the view is
    // then the current one.
    void showView(const Ccdr_view &view);
    // True when the store is busy with the console's statement: command
    // then runs once the statement has ended.
    bool waitForStore(const std::function<void()> &command);
    // The number Query / Caller or Called asks for; empty when cancelled.
    QString askNumber(const char *title, const char *label);

    QWidget *centralwidget;
    QHBoxLayout *horizontalLayout;
    QMenuBar *menubar;
    QMenu *menu_File;
    QAction *action_Open;
    QAction *action_Save_as;
    QAction *action_ExportShown;
    QAction *action_OpenReport;
    QAction *action_Follow;
    QAction *action_OpenServer;
    QAction *action_StopFollowing;
    QAction *actionExit;
    QMenu *menu_Query;
    QAction *action_QueryAll;
    QAction *action_QueryTalk;
    QAction *action_QueryCaller;
    QAction *action_QueryCalled;
    QAction *action_QuerySQL;
    QAction *action_QueryFilter;
    QAction *action_QueryStatistics;
    QMenu *menu_Help;
    QAction *action_QuickSearch;
    Cquick_search *quickSearch;
    Ccdr_model *cdrModel;
    Ccdr_table_view *cdrView;
    QStatusBar *statusbar;
    QLabel *statusText;
    Cwork_progress *workProgress;
    Cfrm_sql_query *sqlQueryDlg;
    Cfrm_filter *filterDlg;

    Ccdr_store *m_store;
    Ccdr_store_state m_filled; // what the store held when the table was filled
    QString m_stale;           // how the store differs from the table; empty when it does not
    QString m_status;          // the last thing said, without m_stale
    bool m_statusWarning = false;
    QString m_report;          // the last Open's report
    Cfrm_read_report *m_reportWindow = nullptr;
    int64_t m_withFee = 0; // calls of the last Open that had a fee
    bool m_openStopped = false; // the last Open was stopped: the store holds part of its files
    Ccdr_view m_view;
    Ccdr_filter m_filter;
    Ccdr_view m_searchView; // what the quick search showed last
    QList<QAction *> m_storeCommands;
    QList<std::function<void()>> m_waitingCommands;
    Cfile_follower *m_follower = nullptr;
};

// The line the user entered, or an empty string when cancelled.
QString getInputText(QWidget *parent, const QString &title, const QString &label);

// The file Save as writes for the name chosen in its dialog: the extension
// (".csv" unless told) added when the file name has none (no dot at all),
// as the dialog's filter says what is written; any other name as it is.
QString saveAsFileName(const QString &chosen, const QString &extension = QStringLiteral(".csv"));
