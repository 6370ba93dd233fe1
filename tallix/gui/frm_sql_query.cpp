/*
 * Runs typed SQL on a worker thread and shows the rows while they are still coming in. querySQL()
 * and execSQL() hold the running state around runStatement(), which has runShowingRows() do the
 * work and then reports the time, the changes and whether the result can be saved. The worker puts
 * columns and rows into members guarded by m_comingLock, and showComingRows() moves them in pieces
 * to the transcript and the grid. setRunning() is the one place where the buttons, the pointers,
 * the store and the main window learn that the console is busy.
 */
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

#include <algorithm>
#include <vector>

#include "tallix/core/cdr_store.h"
#include "tallix/core/status_text.h"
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

// The store is kept by pointer and not owned: it must outlive the console.
Cfrm_sql_query::Cfrm_sql_query(Ccdr_store &store, QWidget *parent)
    : QDialog(parent, Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint), m_store(&store)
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
    // A member is destroyed before the dialog's child widgets, so the transcript goes before the
    // edit it writes to.
    m_transcript.reset(new Csql_transcript(outputEdit));
    QWidget *inputPanel = new QWidget(this);
    inputPanel->setStyleSheet(QStringLiteral("border: 1px solid #E0E0E0; border-radius: 4px;"));

    inputEdit = new MessageInput(inputPanel);
    inputEdit->setMinimumHeight(80);
    inputEdit->setMaximumHeight(120);
    inputEdit->setStyleSheet(
        QStringLiteral("QTextEdit {background-color: white;border-radius: 4px;border: none;padding: 8px;}"));
    QWidget *buttonBar = new QWidget(inputPanel);
    buttonBar->setStyleSheet(QStringLiteral("border: none;"));
    m_queryButton = new QPushButton(QStringLiteral("Query"), buttonBar);
    m_queryButton->setStyleSheet(QStringLiteral(
        "QPushButton {background-color: #07C160;color: white;border-radius: 4px;padding: 6px 12px;min-width: 60px;}"
        "QPushButton:hover {background-color: #06AD56;}"
        "QPushButton:disabled {background-color: #A0A0A0;}"));
    m_saveButton = new QPushButton(QStringLiteral("Save result as ..."), buttonBar);
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton {background-color: #F2F2F2;color: #303030;border-radius: 4px;padding: 6px 12px;}"
        "QPushButton:hover {background-color: #E6E6E6;}"
        "QPushButton:disabled {color: #A0A0A0;}"));
    m_progress = new QProgressBar(buttonBar);
    // The bar counts fixed steps, not rows: saveResult() scales its row count, a long long, into
    // this int range.
    m_progress->setRange(0, SAVE_PROGRESS_STEPS);
    m_progress->hide();
    QHBoxLayout *buttonLayout = new QHBoxLayout(buttonBar);
    buttonLayout->addWidget(m_saveButton);
    buttonLayout->addStretch(0);
    buttonLayout->addWidget(m_progress);
    buttonLayout->addWidget(m_queryButton);
    connect(m_queryButton, SIGNAL(released()), this, SLOT(queryOrStop()));
    QVBoxLayout *panelLayout = new QVBoxLayout(inputPanel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->addWidget(inputEdit);
    panelLayout->addWidget(buttonBar, 0, Qt::AlignBottom);
    connect(inputEdit, SIGNAL(sigCtrlEnterPressed()), this, SLOT(querySQL()));
    connect(inputEdit, SIGNAL(sigCtrlUpPressed()), this, SLOT(recallOlder()));
    connect(inputEdit, SIGNAL(sigCtrlDownPressed()), this, SLOT(recallNewer()));

    m_saveAction = new QAction(QStringLiteral("Save result as ..."), this);
    m_saveAction->setObjectName(QStringLiteral("action_SaveResult"));
    m_saveAction->setShortcut(QKeySequence(tr("Ctrl+Shift+S"), QKeySequence::NativeText));
    m_saveAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_saveAction);
    connect(m_saveAction, SIGNAL(triggered()), this, SLOT(actSaveResult()));
    // The button triggers the action instead of calling the slot, so a click and the shortcut take
    // the same path.
    connect(m_saveButton, SIGNAL(clicked()), m_saveAction, SLOT(trigger()));

    // What the last statement did to the store and how long it took: the
    // transcript says "Okay" alike for a statement that changed nothing and
    // one that deleted a million rows.
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("label_statementStatus"));

    QVBoxLayout *dialogLayout = new QVBoxLayout(this);
    dialogLayout->setContentsMargins(8, 8, 8, 8);
    // buildPanes() also creates m_grid and m_schemaList, so it has to run before refreshSchema()
    // below and before the first statement.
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

// Tells whether the next statement of the same input may run; a blank one counts as done. The
// caller must have called setRunning(true) before.
bool Cfrm_sql_query::runStatement(const char *statement)
{
    if (ZubStrIsBlank(statement) == ZUB_TRUE)
        return true;
    // The count is a running total, so the difference is this statement's share: 120 before and
    // 125 after make 5 changed rows.
    const long long changesBefore = m_store->changeCount();
    QElapsedTimer took;
    took.start();
    // The time taken includes showing the rows, as this returns only once the result is on screen.
    const Csql_run_outcome outcome = runShowingRows(statement);
    showStatementStatus(outcome, m_store->changeCount() - changesBefore, took.nsecsElapsed());
    noteForSaving(statement, outcome);
    // Stop ends an input of several statements, even when it came as the
    // statement ended.
    return outcome.end == SQL_RUN_DONE && !m_worker->stopRequested();
}

// Runs one statement on the worker and shows its rows from the second function given to run(). The
// work refers to locals of this method by reference, and outcome is read right afterwards, so
// run() must not return before the work has ended.
Csql_run_outcome Cfrm_sql_query::runShowingRows(const char *statement)
{
    m_transcript->begin(1);
    m_grid->clearResult();
    m_shownRows = 0;
    Csql_shown_limits limits;
    limits.rows = SHOWN_ROWS;
    limits.lines = SHOWN_LINES;
    limits.bytes = SHOWN_BYTES;
    // The worker reads this copy, which lives until run() has returned.
    const std::string sql(statement);
    Csql_run_outcome outcome;
    m_worker->run(
        [&] {
            outcome = SqlRunShownRows(
                m_store->database(), sql.c_str(), limits, m_worker->stopFlag(),
                [this](std::vector<std::string> &&names) {
                    // Called on the worker thread: it may touch only the members under the lock.
                    // The widgets are left to showComingRows().
                    std::lock_guard<std::mutex> hold(m_comingLock);
                    m_comingColumns = std::move(names);
                    m_columnsCame = true;
                },
                [this](Csql_shown_row &&row) {
                    std::lock_guard<std::mutex> hold(m_comingLock);
                    m_coming.push_back(std::move(row));
                });
        },
        [this](bool) { return showComingRows(); });
    {
        // Left after a stop, or as the application quits: never shown.
        std::lock_guard<std::mutex> hold(m_comingLock);
        // Anything left here would turn up at the head of the next statement's result.
        m_coming.clear();
        m_comingColumns.clear();
        m_columnsCame = false;
    }
    // Gets the outcome and also the rows really shown, which can be fewer than were read because a
    // stop discards those still waiting.
    m_transcript->append(localText(SqlResultEnd(outcome, m_shownRows)));
    m_transcript->end();
    // The rows before a failure are no result to sort or copy.
    if (outcome.end == SQL_RUN_FAILED)
        m_grid->clearResult();
    return outcome;
}

// Shows waiting rows for one turn. True means that none were left; false means that the time ran
// out and there may be more, so it has to be called again.
bool Cfrm_sql_query::showComingRows()
{
    QElapsedTimer turn;
    turn.start();
    for (;;) {
        QByteArray piece;
        std::vector<Csql_cells> cells;
        std::vector<std::string> names;
        bool columnsCame = false;
        int rows = 0;
        {
            // The lock is held only while a piece is taken out. Showing it happens after the
            // block, so that the worker can go on adding rows during the slow part.
            std::lock_guard<std::mutex> hold(m_comingLock);
            // After Stop, the console is ready at once rather than once
            // the rows read so far have shown.
            if (m_worker->stopRequested())
                m_coming.clear();
            // Read and reset under the same lock, so that the grid is started once for each set of
            // columns.
            columnsCame = m_columnsCame;
            m_columnsCame = false;
            names.swap(m_comingColumns);
            cells.reserve(std::min<size_t>(kRowsPerPiece, m_coming.size()));
            for (; rows < kRowsPerPiece && !m_coming.empty(); ++rows) {
                Csql_shown_row &row = m_coming.front();
                piece.append(row.line.data(), static_cast<int>(row.line.size()));
                cells.push_back(std::move(row.cells));
                m_coming.pop_front();
            }
        }
        // Before the check for no rows, so that a result without rows still gets its headers, and
        // before appendRows(), which needs the columns.
        if (columnsCame)
            m_grid->beginResult(names);
        if (rows == 0)
            return true;
        m_transcript->append(QString::fromLocal8Bit(piece));
        m_grid->appendRows(std::move(cells));
        m_shownRows += rows;
        // Checked after a piece is shown, so a turn with rows waiting always gets something done.
        // With 1,000 rows waiting it takes five pieces of 200 and then finds none, unless 40 ms
        // have passed earlier.
        if (turn.elapsed() >= kShowTurnMs)
            return false;
    }
}

void Cfrm_sql_query::showStatementStatus(const Csql_run_outcome &outcome, long long changed, qint64 nanoseconds)
{
    // Three decimals: 1,500,000,000 ns reads 1.500 s.
    const QString seconds = QString::number(static_cast<double>(nanoseconds) / 1e9, 'f', 3);
    QString text;
    if (outcome.end == SQL_RUN_FAILED)
        text = tr("Failed after %1 s").arg(seconds);
    else if (outcome.end == SQL_RUN_STOPPED)
        text = tr("Stopped after %1 s").arg(seconds);
    else if (outcome.rows > 0)
        text = tr("%1 in %2 s").arg(QString::fromStdString(CdrGroupedCount(outcome.rows)) +
                                        (outcome.rows == 1 ? tr(" row") : tr(" rows")),
                                    seconds);
    else
        text = tr("Done in %1 s").arg(seconds);
    // Added whatever the end was, since a failed or stopped statement can come with a changed
    // count as well.
    text += changed == 0 ? tr("; no row changed")
                         : tr("; %1 changed").arg(QString::fromStdString(CdrGroupedCount(changed)) +
                                                  (changed == 1 ? tr(" row") : tr(" rows")));
    m_statusLine->setText(text);
}

void Cfrm_sql_query::setRunning(bool running)
{
    // Set before the calls below, because updateSaveCommand() and refreshSchema() both ask
    // isRunning().
    m_running = running;
    m_queryButton->setText(running ? QStringLiteral("Stop") : QStringLiteral("Query"));
    if (running) {
        setCursor(Qt::BusyCursor);
        outputEdit->viewport()->setCursor(Qt::BusyCursor);
        inputEdit->viewport()->setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        // The viewports were given pointers of their own, which unsetCursor() on the dialog does
        // not reach.
        outputEdit->viewport()->setCursor(textPointer(outputEdit));
        inputEdit->viewport()->setCursor(textPointer(inputEdit));
    }
    updateSaveCommand();
    m_grid->setSortingAllowed(!running);
    // Has to come before refreshSchema(), which does nothing as long as the store counts as
    // running.
    m_store->setStatementRunning(running);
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
