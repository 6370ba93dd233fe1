// The viewer's main window: the CDR table, the File and Query menus.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/command_queue.h"
#include "tallix/core/save_warning.h"
#include "tallix/core/status_line.h"
#include "tallix/core/table_state.h"
#include "tallix/gui/main_menus.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class Cfile_follower;
class Cfollow_tally;
class Ccdr_table_pane;
class Cview_saver;
class Cfrm_filter;
class Cfrm_read_report;
class Cfrm_sql_query;
class Cmain_status_bar;
class Cwork_progress;
struct Ccdr_record;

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

    // The height the window opens at where the screen has room for it.
    enum { kOpeningHeight = 720 };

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

protected:
    // Dropped .cdr and .csv files are opened as File / Open opens them.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    // The quick search: Enter shows the calls any of whose numbers contains
    // the text, as Query / Filter does; Esc goes back to every call when
    // the table shows what it found.
    void runQuickSearch(const QString &text);
    void endQuickSearch();
    // The SQL console has begun or ended a statement: until it has ended,
    // the store is the console's alone.
    void consoleRunning(bool running);
    // Reads what was appended to the file followed.
    void followPoll();

private:
    // On store, or the viewer's own for none.
    Cfrm_main(Ccdr_store *store, QWidget *parent);
    QAction *command(Cmain_menus::Command command) const { return m_menus->action(command); }
    // Empties the table and the store, reads the sources as Open does and
    // says how it went; each record read goes to tally too, when given.
    Ccdr_import_result openSources(const std::vector<Ccdr_import_source> &sources, Cfollow_tally *tally = nullptr);
    // The first `read` records of the sources, in the table kept whole.
    void showReadNotStored(const std::vector<Ccdr_import_source> &sources, int64_t read);
    // Ends following, if a file is followed; why goes to the status bar
    // unless empty.
    void stopFollowing(const QString &why);
    // Fills the table with the view's records; the view is then the
    // current one, and the status bar says what it shows.
    void showView(const Ccdr_view &view);
    // After a command: the table from its top row, now as the store holds
    // it, and in the status bar what the command did.
    void showCommandDone(const std::string &status);
    // Says something in the status bar until the next command does.
    void showStatus(const std::string &text, bool warning = false);
    void saveView(const Ccdr_view &view, const QString &title, const QString &suggested);
    // True when the console's statement holds the store: command then runs
    // once the statement has ended.
    bool waitForStore(const std::function<void()> &command) { return m_waiting.waitFor(command); }

    Cmain_menus *m_menus;
    Cmain_status_bar *m_statusBar;
    Cview_saver *m_saver;
    Ccdr_table_pane *m_table;
    Cwork_progress *workProgress;
    Cfrm_sql_query *sqlQueryDlg;
    Cfrm_filter *filterDlg;

    Ccdr_store *m_store;
    Ctable_state m_tableState;
    Cstatus_line m_statusLine;
    Ccommand_queue m_waiting;
    Csave_warning m_saveWarning; // of the last Open
    Cfrm_read_report *m_reportWindow; // the last Open's report
    Ccdr_view m_view;
    Ccdr_filter m_filter;
    Ccdr_view m_searchView; // what the quick search showed last
    Cfile_follower *m_follower = nullptr;
};
