#include "tallix/gui/frm_sql_query.h"

#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <vector>

#include "tallix/core/cdr_store.h"
#include "tallix/gui/message_input.h"
#include "tallix/gui/sql_result_grid.h"
#include "tallix/gui/store_worker.h"
#include "zub3/zub_str.h"

namespace {

// Rows come into the transcript in pieces of this many, for at most this
// long at a time: the window repaints between such turns.
const int kRowsPerPiece = 200;
const qint64 kShowTurnMs = 40;

// The length goes along with the pointer, so the conversion does not look for a terminating null.
QString localText(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

// The pointer a text edit shows over its text when nothing runs.
Qt::CursorShape textPointer(const QTextEdit *edit)
{
    return (edit->textInteractionFlags() & Qt::TextSelectableByMouse) ? Qt::IBeamCursor : Qt::ArrowCursor;
}

} // namespace

Cfrm_sql_query::Cfrm_sql_query(QWidget *parent) : Cfrm_sql_query(CdrViewerStore(), parent) {}

Cfrm_sql_query::Cfrm_sql_query(Ccdr_store &store, QWidget *parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint), m_console(store)
{
    setWindowTitle(QStringLiteral("Query SQL"));

    setMinimumSize(400, 500);
    setContextMenuPolicy(Qt::NoContextMenu);
    outputEdit = new QTextEdit(this);
    outputEdit->setReadOnly(true);
    outputEdit->setLineWrapMode(QTextEdit::NoWrap);
    // Nobody edits the transcript, and undo records of a large result would
    // cost as much memory and time as the result itself.
    outputEdit->setUndoRedoEnabled(false);
    m_transcript.reset(new Csql_transcript(outputEdit));
    QWidget *inputPanel = buildInputPanel();

    m_saveAction = new QAction(QStringLiteral("Save result as ..."), this);
    m_saveAction->setObjectName(QStringLiteral("action_SaveResult"));
    m_saveAction->setShortcut(QKeySequence(tr("Ctrl+Shift+S"), QKeySequence::NativeText));
    m_saveAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_saveAction);
    connect(m_saveAction, SIGNAL(triggered()), this, SLOT(actSaveResult()));
    connect(m_saveButton, SIGNAL(clicked()), m_saveAction, SLOT(trigger()));

    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("label_statementStatus"));

    QVBoxLayout *dialogLayout = new QVBoxLayout(this);
    dialogLayout->setContentsMargins(8, 8, 8, 8);
    dialogLayout->addWidget(buildPanes(outputEdit), 1);
    dialogLayout->addWidget(inputPanel, 0, Qt::AlignBottom);
    dialogLayout->addWidget(buildKeysHint());
    dialogLayout->addWidget(m_statusLine);

    m_worker = new Cstore_worker(this);
    updateSaveCommand();
    refreshSchema();

    // So that the user can type at once when the console first shows.
    inputEdit->setFocus(Qt::OtherFocusReason);
}

Cfrm_sql_query::~Cfrm_sql_query() = default;

// True during a save too, since saveResult() also calls setRunning(), and true without a break
// between the statements of one input.
bool Cfrm_sql_query::isRunning() const
{
    return m_running;
}

// Plans the whole input before running any of it: a refused input runs nothing and stays in the
// edit, an accepted one is cleared and run statement by statement.
void Cfrm_sql_query::querySQL()
{
    // Ctrl+Return while a statement runs: the input waits for it.
    if (isRunning())
        return;
    const QString trimmed = inputEdit->toPlainText().trimmed();
    const QByteArray typed = trimmed.toLocal8Bit();
    std::vector<std::string> statements;
    std::string refusal;
    switch (SqlPlanInput(std::string(typed.constData(), static_cast<size_t>(typed.size())), statements, refusal)) {
    case SQL_INPUT_EMPTY:
        return;
    case SQL_INPUT_REFUSED:
        // The input stays, for the user to mend.
        appendMessage(typed.constData(), 0);
        appendMessage(refusal.c_str(), 1);
        return;
    case SQL_INPUT_RUN:
        break;
    }

    // The input becomes one history entry however many statements it holds. It is stored as UTF-8,
    // which showInput() expects, while the statements go to the store in the local 8-bit encoding.
    m_history.add(trimmed.toUtf8().toStdString());
    inputEdit->clear();
    // Set once around the loop, not per statement: the button stays on Stop throughout, and the
    // list of tables is read again only at the end.
    setRunning(true);
    for (const std::string &one : statements) {
        appendMessage(one.c_str(), 0);
        // Of three statements, a failure of the second leaves the third neither run nor shown.
        if (!runStatement(one.c_str()))
            break;
    }
    setRunning(false);
}

// Runs a statement handed over by the caller. Unlike querySQL() it adds neither a message with the
// statement's text nor a history entry, and it ignores null, blank text and calls made while
// something runs.
void Cfrm_sql_query::execSQL(const char *statement)
{
    if (isRunning() || !statement || ZubStrIsBlank(statement) == ZUB_TRUE)
        return;
    setRunning(true);
    runStatement(statement);
    setRunning(false);
}

bool Cfrm_sql_query::runStatement(const char *statement)
{
    if (ZubStrIsBlank(statement) == ZUB_TRUE)
        return true;
    QElapsedTimer took;
    took.start();
    const Csql_run_outcome outcome = runShowingRows(statement);
    // What the statement did to the store and how long it took: the
    // transcript says "Okay" alike for a statement that changed nothing and
    // one that deleted a million rows.
    m_statusLine->setText(
        localText(SqlStatementStatus(outcome, m_console.lastChanged(), took.nsecsElapsed())));
    updateSaveCommand();
    // Stop ends an input of several statements, even when it came as the
    // statement ended.
    return outcome.end == SQL_RUN_DONE && !m_worker->stopRequested();
}

Csql_run_outcome Cfrm_sql_query::runShowingRows(const char *statement)
{
    m_transcript->begin(1);
    m_grid->clearResult();
    m_shownRows = 0;
    Csql_shown_limits limits;
    limits.rows = SHOWN_ROWS;
    limits.lines = SHOWN_LINES;
    limits.bytes = SHOWN_BYTES;
    const std::string sql(statement);
    Csql_run_outcome outcome;
    m_worker->run(
        [&] {
            outcome = m_console.run(
                sql, limits, m_worker->stopFlag(),
                [this](std::vector<std::string> &&names) { m_coming.putColumns(std::move(names)); },
                [this](Csql_shown_row &&row) { m_coming.put(std::move(row)); });
        },
        [this](bool) { return showComingRows(); });
    // Left after a stop, or as the application quits: never shown.
    m_coming.clear();
    m_transcript->append(localText(SqlResultEnd(outcome, m_shownRows)));
    m_transcript->end();
    // The rows before a failure are no result to sort or copy.
    if (outcome.end == SQL_RUN_FAILED)
        m_grid->clearResult();
    return outcome;
}

bool Cfrm_sql_query::showComingRows()
{
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        // After Stop, the console is ready at once rather than once the
        // rows read so far have shown; a row the statement gives before it
        // sees the stop is never shown either, so that those shown are the
        // first ones.
        const bool stopping = m_worker->stopRequested();
        if (stopping)
            m_coming.dropRows();
        Csql_row_queue::Cpiece piece = m_coming.take(stopping ? 0 : kRowsPerPiece);
        if (piece.columnsCame)
            m_grid->beginResult(piece.names);
        if (piece.rows == 0)
            return true;
        m_transcript->append(localText(piece.lines));
        m_grid->appendRows(std::move(piece.cells));
        m_shownRows += piece.rows;
        if (turn.elapsed() >= kShowTurnMs)
            return false;
    }
}

void Cfrm_sql_query::setRunning(bool running)
{
    m_running = running;
    m_queryButton->setText(running ? QStringLiteral("Stop") : QStringLiteral("Query"));
    if (running) {
        setCursor(Qt::BusyCursor);
        outputEdit->viewport()->setCursor(Qt::BusyCursor);
        inputEdit->viewport()->setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        outputEdit->viewport()->setCursor(textPointer(outputEdit));
        inputEdit->viewport()->setCursor(textPointer(inputEdit));
    }
    updateSaveCommand();
    m_grid->setSortingAllowed(!running);
    m_console.store().setStatementRunning(running);
    // A statement may have made or dropped tables; the store is idle again
    // before the main window's waiting commands run.
    if (!running)
        refreshSchema();
    emit sigStatementRunning(running);
}

// Only asks for the end: isRunning() stays true until run() has returned and its caller has called
// setRunning(false). It checks the worker itself, so between two statements there is nothing to
// stop.
void Cfrm_sql_query::stopStatement()
{
    if (m_worker->isRunning())
        m_worker->stop();
}

void Cfrm_sql_query::queryOrStop()
{
    if (isRunning())
        stopStatement();
    else
        querySQL();
}

// Only the bare keys are taken here; with a modifier held they go on to QDialog.
void Cfrm_sql_query::keyPressEvent(QKeyEvent *event)
{
    // Esc stops a running statement; otherwise it closes the console.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isRunning()) {
        stopStatement();
        event->accept();
        return;
    }
    // F5 runs the input as Ctrl+Return does, wherever the focus is.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        // Does nothing while a statement runs, as querySQL() checks that itself.
        querySQL();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Asks a running statement to stop but does not wait for its end.
void Cfrm_sql_query::closeEvent(QCloseEvent *event)
{
    stopStatement();
    QDialog::closeEvent(event);
}

// Takes UTF-8, as the history holds it. Setting the text leaves the cursor at the start, so it is
// moved to where typing would go on.
void Cfrm_sql_query::showInput(const std::string &text)
{
    inputEdit->setPlainText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    inputEdit->moveCursor(QTextCursor::End);
}

// The text goes in as the current input and comes back as the entry to show; when there is none,
// the input stays untouched.
void Cfrm_sql_query::recallOlder()
{
    std::string text = inputEdit->toPlainText().toUtf8().toStdString();
    if (m_history.older(text))
        showInput(text);
}

void Cfrm_sql_query::recallNewer()
{
    std::string text = inputEdit->toPlainText().toUtf8().toStdString();
    if (m_history.newer(text))
        showInput(text);
}

// Null adds an empty message. The console passes kind 0 with the user's statement and kind 1 with
// its own answer.
void Cfrm_sql_query::appendMessage(const char *text, int kind)
{
    m_transcript->add(QString::fromLocal8Bit(text ? text : ""), kind);
}
