/*
 * Writes a view of the store to a CSV file and tells the user how it went. save asks for the file
 * name, runs write as one command of the progress object, then reports one of three outcomes:
 * stopped, failed or saved.
 */
#include "tallix/gui/view_saver.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "tallix/core/cdr_export.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/save_warning.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/work_progress.h"

Cview_saver::Cview_saver(QWidget *window, Ccdr_store &store, Cwork_progress *progress)
    : QObject(window), m_window(window), m_store(store), m_progress(progress)
{
}

// Both reason and written may be null. A refusal because of a running statement leaves written
// untouched.
bool Cview_saver::write(const Ccdr_view &view, const char *path, QString *reason, int64_t *written)
{
    auto failed = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };

    // Asked for an answer now, it cannot wait for the console.
    if (m_store.statementRunning())
        return failed(tr("a statement is running in the SQL console"));

    // reach returns false once a stop is requested, which is how the export hears of it; a total
    // of 0 means a moving bar with a count.
    const Ccdr_export_result result =
        CdrExportCsv(m_store, view, path, [this](int64_t written) { return m_progress->reach(written, 0); });
    if (written)
        *written = result.records;
    if (result.stopped)
        return failed(QString::fromStdString(CdrStoppedText(result.records, "not saved")));
    if (!result.saved)
        return failed(QString::fromLocal8Bit(result.reason.c_str()));
    return true;
}

void Cview_saver::save(const Ccdr_view &view, const QString &title, const QString &suggested,
                       const Csave_warning &lacks, const std::function<void(const std::string &, bool)> &say)
{
    const QString name = AskCsvFileToWrite(m_window, title, suggested);
    if (name.isEmpty())
        return;

    QString reason;
    bool saved = false;
    bool stopped = false;
    int64_t written = 0;
    {
        // An outermost command ends at the closing brace, so the bar is hidden and the commands
        // are enabled again before the outcome is told.
        Cwork_progress::Command work(m_progress);
        // This must follow the start of the command, which clears the task text.
        m_progress->setTask(tr("Writing %1:").arg(QFileInfo(name).fileName()));
        saved = write(view, name.toLocal8Bit().constData(), &reason, &written);
        // A stop requested too late to prevent the save still counts as saved.
        stopped = !saved && m_progress->stopRequested();
    }
    const QString shown = QDir::toNativeSeparators(name);
    if (stopped) {
        say(reason.toStdString(), false);
    } else if (!saved) {
        say(tr("Not saved: %1").arg(reason).toStdString(), true);
        QMessageBox::warning(m_window, title, tr("The file \"%1\" was not saved: %2.").arg(shown, reason));
    } else {
        say(lacks.savedText(written, shown.toStdString(), QFileInfo(name).fileName().toStdString()), lacks.warns());
    }
}
