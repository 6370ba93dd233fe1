// The SQL console's Save result as ...: the last result that can be had
// again, written whole as a CSV file on the console's worker thread.
#include "tallix/gui/frm_sql_query.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <atomic>

#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/store_worker.h"

namespace {

// The progress bar shows a new count at most this often: painting it costs
// time the save needs.
const qint64 kProgressEveryMs = 200;

} // namespace

// Asks the console anew at each call, as a result that held a moment ago may not hold any more.
bool Cfrm_sql_query::hasResultToSave() const
{
    return m_console.resultStillHolds();
}

// Goes by hasResult, not by resultStillHolds, so the command can stay enabled for a result that
// the store has since outdated; actSaveResult finds that out and tells the user.
void Cfrm_sql_query::updateSaveCommand()
{
    const bool enabled = m_console.hasResult() && !isRunning();
    m_saveAction->setEnabled(enabled);
    m_saveButton->setEnabled(enabled);
}

void Cfrm_sql_query::actSaveResult()
{
    if (isRunning() || !m_console.hasResult())
        return;
    if (!hasResultToSave()) {
        // Forgotten first, as updateSaveCommand asks hasResult again to set the action and the
        // button.
        m_console.forgetResult();
        updateSaveCommand();
        QMessageBox::information(this, tr("Save result as"),
                                 tr("The store has changed since the statement ran: run it again to save its "
                                    "result."));
        return;
    }
    // ".csv" added to a name without an extension, as Save as adds it.
    const QString name = saveAsFileName(
        QFileDialog::getSaveFileName(this, tr("Save result as"), QStringLiteral("."), tr("CSV file (*.csv)")));
    // A cancelled dialog gives no name and needs no message.
    if (name.isEmpty())
        return;
    QString reason;
    if (!saveResult(name, &reason) && !reason.isEmpty())
        QMessageBox::warning(this, tr("Save result as"),
                             tr("The file \"%1\" was not saved: %2.").arg(QDir::toNativeSeparators(name), reason));
}

// Checks again what actSaveResult checks, so it can be called without it. The cause of a failure
// goes into reason, which may be null; a save the user stopped returns false with an empty reason,
// and actSaveResult then shows no warning.
bool Cfrm_sql_query::saveResult(const QString &path, QString *reason)
{
    const auto notSaved = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (isRunning())
        return notSaved(tr("a statement is running"));
    if (!m_console.hasResult())
        return notSaved(tr("there is no result to save"));
    if (!hasResultToSave())
        return notSaved(tr("the store has changed since the statement ran"));

    const long long total = m_console.resultRows();
    // Kept in a local for the whole run, as the work reads the path through the pointer from
    // constData.
    const QByteArray target = path.toLocal8Bit();
    // Counted up by the save and read by the progress callback while it runs, hence atomic. A
    // relaxed read is enough: the number only moves the bar.
    std::atomic<long long> written{0};
    std::string why;
    bool saved = false;
    m_progress->setValue(0);
    m_progress->show();
    QElapsedTimer sinceShown;
    sinceShown.start();
    setRunning(true);
    m_worker->run(
        [&] {
            saved = m_console.saveResult(target.constData(), m_worker->stopFlag(), &written, why);
        },
        [&](bool) {
            if (sinceShown.elapsed() >= kProgressEveryMs) {
                sinceShown.restart();
                const long long done = written.load(std::memory_order_relaxed);
                m_progress->setValue(
                    static_cast<int>(std::min<long long>(SAVE_PROGRESS_STEPS, done * SAVE_PROGRESS_STEPS / total)));
            }
            return true;
        });
    setRunning(false);
    m_progress->hide();
    if (saved)
        return true;
    return notSaved(m_worker->stopRequested() ? QString() : QString::fromLocal8Bit(why.c_str()));
}
