// The SQL console: runs statements against the store, keeps a transcript.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "tallix/core/sql_console.h"
#include "tallix/core/sql_history.h"
#include "tallix/core/sql_row_queue.h"
#include "tallix/core/sql_runner.h"
#include "tallix/gui/sql_transcript.h"

class QAction;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class MessageInput;
class Ccdr_store;
class Cstore_worker;
class Csql_result_grid;
class Csql_schema_list;

class Cfrm_sql_query : public QDialog {
    Q_OBJECT

public:
    // Rows a result block shows at most, and row lines of text and bytes:
    // enough to see what a statement gives, few enough to show in a moment.
    // The rows beyond are counted, and the block says how many there were.
    // The result grid shows the same rows as the block.
    enum { SHOWN_ROWS = 10000, SHOWN_LINES = 20000, SHOWN_BYTES = 2 * 1024 * 1024 };
    // The save's progress bar counts in hundredths of the rows to save.
    enum { SAVE_PROGRESS_STEPS = 100 };

    // On the viewer's own store, or on the one given, which outlives it.
    explicit Cfrm_sql_query(QWidget *parent);
    Cfrm_sql_query(Ccdr_store &store, QWidget *parent);
    ~Cfrm_sql_query() override;

    // Adds one transcript block: kind 0 a statement ("<<<"), any other kind
    // a result (">>>"). text is UTF-8.
    void appendMessage(const char *text, int kind);
    // Runs one statement on the store and adds its result block. Nothing
    // happens while a statement runs.
    void execSQL(const char *statement);

    // A statement runs (or a result is being saved) on the store now.
    bool isRunning() const;

    // Saves the whole result of the last statement that gave rows, running
    // it again, as a CSV file at path; see actSaveResult(). False when not
    // saved: why in reason, left empty when the user stopped it.
    bool saveResult(const QString &path, QString *reason = nullptr);
    // Whether there is such a result to save.
    bool hasResultToSave() const;

signals:
    // A statement starts or has ended (a multi-statement input counts as
    // one): the store is the console's until it has ended.
    void sigStatementRunning(bool running);

public slots:
    // Runs what the user typed.
    void querySQL();
    // Stops the running statement, or the running save.
    void stopStatement();
    // Asks for a file name and saves the last result there.
    void actSaveResult();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void queryOrStop();
    void recallOlder();
    void recallNewer();
    // Puts name into the input where its cursor is.
    void insertName(const QString &name);

private:
    // execSQL, telling whether the statement ran without failing or being
    // stopped.
    bool runStatement(const char *statement);
    // Runs statement on the worker thread, its rows coming into a result
    // block as they come.
    Csql_run_outcome runShowingRows(const char *statement);
    // Adds the row lines that have come, for a few milliseconds at most;
    // true when none are left.
    bool showComingRows();
    void setRunning(bool running);
    void updateSaveCommand();
    void showInput(const std::string &text);
    // The transcript above the result grid, the list of the store's tables
    // beside them (frm_sql_query_panes.cpp).
    QWidget *buildPanes(QWidget *transcript);
    // The input with the Save, progress and Query/Stop bar under it.
    QWidget *buildInputPanel();
    // The keys that run, recall and stop, named under the input.
    QLabel *buildKeysHint();
    // The list of tables read again from the store, which must be idle.
    void refreshSchema();

    Csql_console m_console;
    QTextEdit *outputEdit;
    MessageInput *inputEdit;
    QPushButton *m_queryButton;
    QPushButton *m_saveButton;
    QAction *m_saveAction;
    QProgressBar *m_progress;
    QLabel *m_statusLine;
    Csql_result_grid *m_grid;
    Csql_schema_list *m_schemaList;
    std::unique_ptr<Csql_transcript> m_transcript;
    Cstore_worker *m_worker;
    bool m_running = false;
    Csql_history m_history;

    // Rows on their way from the worker thread to the transcript and the
    // grid.
    Csql_row_queue m_coming;
    long long m_shownRows = 0;
};

