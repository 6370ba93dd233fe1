// The File commands of the main window: Open, Follow, Save as and Export,
// and files dropped on it.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>

#include <vector>

#include "tallix/core/cdr_export.h"
#include "tallix/core/cdr_follow.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/follow_tally.h"
#include "tallix/core/open_texts.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_pane.h"
#include "tallix/gui/file_dialogs.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/frm_read_report.h"
#include "tallix/gui/import_progress.h"
#include "tallix/gui/main_status_bar.h"
#include "tallix/gui/view_saver.h"
#include "tallix/gui/work_progress.h"

void Cfrm_main::actFileOpen()
{
    const QStringList names = AskCdrFilesToOpen(this);
    if (!names.isEmpty())
        openCdrFiles(names);
}

void Cfrm_main::actFileFollow()
{
    const QString name = AskCdrFileToFollow(this);
    if (!name.isEmpty())
        followCdrFile(name);
}

void Cfrm_main::openCdrFiles(const QStringList &names)
{
    if (waitForStore([this, names] { openCdrFiles(names); }))
        return;
    stopFollowing(QString());
    openSources(CdrSources(names));
}

void Cfrm_main::showReadNotStored(const std::vector<Ccdr_import_source> &sources, int64_t read)
{
    // The store would not take them (a trigger or a view the SQL console
    // made in tbl_cdr's place), so its rows cannot show them: the table
    // shows what was read all the same, kept whole, as it was read.
    m_table->clear();
    m_table->model()->beginBatch();
    CdrReadSources(sources, [this, &read](const Ccdr_record &record) {
        if (read-- > 0)
            m_table->addRecord(record);
    });
    m_table->model()->endBatch();
}

Ccdr_import_result Cfrm_main::openSources(const std::vector<Ccdr_import_source> &sources, Cfollow_tally *tally)
{
    Cwork_progress::Command work(workProgress);
    // Emptied first, so that every row the load stores is a new one.
    m_store->deleteAll();
    clearCdrRows();
    m_view = CdrAllRecordsView();

    // The table shows the load's records before the store's indexes are in.
    m_store->deferNextLoadsIndexes();
    Ccdr_import_result result;
    int64_t read = 0;
    {
        Cimport_progress progress(workProgress, m_table);
        result = CdrImportFiles(
            *m_store, sources, true,
            [&read, tally](const Ccdr_record &, const Ccdr_texts &texts) {
                ++read;
                if (tally)
                    tally->record(texts);
            },
            &progress);
    }
    if (result.refused > 0)
        showReadNotStored(sources, read);
    m_table->takeNewRows(true);
    const Copen_texts texts(result);
    showCommandDone(texts.status);
    if (texts.warns)
        showStatus(texts.status, true);
    m_saveWarning.opened(result);
    m_reportWindow->setReport(QString::fromStdString(texts.report));
    // The window says which files it shows.
    setWindowTitle(QString::fromStdString(texts.title));
    // The rows in view are read: the indexes follow behind them.
    m_store->buildIndexesBehind();
    m_statusBar->watchIndexing();
    return result;
}

void Cfrm_main::actOpenReport()
{
    m_reportWindow->present();
}

void Cfrm_main::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Cfrm_main::dropEvent(QDropEvent *event)
{
    const QStringList names = DroppedFiles(event->mimeData());
    if (names.isEmpty())
        return;
    event->acceptProposedAction();
    std::string nothing;
    if (CdrDropOpens(CdrSources(names), nothing))
        openCdrFiles(names);
    else
        showStatus(nothing); // the records in view stay
}

bool Cfrm_main::exportCsvCdrFile(const char *path, QString *reason)
{
    return exportView(CdrAllRecordsView(), path, reason);
}

bool Cfrm_main::exportView(const Ccdr_view &view, const char *path, QString *reason, int64_t *written)
{
    return m_saver->write(view, path, reason, written);
}

void Cfrm_main::saveView(const Ccdr_view &view, const QString &title, const QString &suggested)
{
    m_saver->save(view, title, suggested, m_saveWarning,
                  [this](const std::string &status, bool warns) { showStatus(status, warns); });
}

void Cfrm_main::actSaveAs()
{
    // Saves all records even while a filter is in view; actExportShown is the one that saves
    // m_view.
    saveView(CdrAllRecordsView(), tr("Save CDR text file"), QStringLiteral("."));
}

void Cfrm_main::actExportShown()
{
    const QString suggested = QString::fromStdString(CdrExportFileName(m_view));
    saveView(m_view, tr("Export shown calls"), QDir::current().filePath(suggested));
}

// Follow: a file opened as Open opens it, then read on as it grows.

void Cfrm_main::followCdrFile(const QString &name)
{
    if (waitForStore([this, name] { followCdrFile(name); }))
        return;
    stopFollowing(QString());
    Cfile_follower *follower = new Cfile_follower(name, this);
    const Ccdr_import_result result = openSources({follower->source()}, &follower->tally());
    // Not there, or the user stopped the opening: nothing to follow; the
    // status bar says what Open would.
    if (result.stopped || !follower->reader().following()) {
        delete follower;
        return;
    }
    m_follower = follower;
    command(Cmain_menus::STOP_FOLLOWING)->setEnabled(true);
    follower->tally().opened(result.records);
    connect(follower, &Cfile_follower::due, this, &Cfrm_main::followPoll);
    showStatus(follower->tally().text());
}

void Cfrm_main::followPoll()
{
    if (!m_follower)
        return;
    // A command or a statement of the console has the store: the records
    // wait in the file until it is done.
    if (workProgress->busy() || m_store->statementRunning() || m_store->indexing()) {
        m_follower->pollSoon();
        return;
    }
    const Ccdr_view all = CdrAllRecordsView();
    const bool inView = m_view.sql == all.sql && m_view.params.empty();
    m_follower->readOn(*m_store, inView);
    if (inView)
        m_table->takeNewRows(true);
    if (m_follower->reader().lastPoll().ended) {
        stopFollowing(QString::fromStdString(m_follower->tally().endedText(true)));
        return;
    }
    m_follower->rewatch();
    // What looks damaged counts what following read too.
    const std::vector<Ccdr_read_report> reports = m_follower->reader().reports();
    m_reportWindow->setReport(QString::fromStdString(CdrReadReportsText(reports)));
    showStatus(m_follower->tally().text(CdrReadSummary(reports)), CdrReadWarns(reports));
}

void Cfrm_main::actStopFollowing()
{
    if (m_follower)
        stopFollowing(QString::fromStdString(m_follower->tally().endedText(false)));
}

void Cfrm_main::stopFollowing(const QString &why)
{
    if (!m_follower)
        return;
    // Perhaps from inside the follower's own signal.
    m_follower->disconnect(this);
    m_follower->deleteLater();
    m_follower = nullptr;
    command(Cmain_menus::STOP_FOLLOWING)->setEnabled(false);
    if (!why.isEmpty())
        showStatus(why.toStdString());
}
