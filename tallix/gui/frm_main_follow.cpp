// File / Follow of the main window: a file opened as Open opens it, then
// read on as it grows.
#include "tallix/gui/frm_main.h"

#include <QAction>

#include "tallix/core/cdr_follow.h"
#include "tallix/core/open_texts.h"
#include "tallix/gui/cdr_table_pane.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/frm_read_report.h"
#include "tallix/gui/row_batch.h"
#include "tallix/gui/work_progress.h"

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
    if (workProgress->busy() || m_store->statementRunning()) {
        m_follower->pollSoon();
        return;
    }
    const Ccdr_view all = CdrAllRecordsView();
    {
        Crow_batch batch(m_table->model());
        m_follower->readOn(*m_store, m_view.sql == all.sql && m_view.params.empty(),
                           [this](const Ccdr_texts &texts) { m_table->addRow(texts); });
    }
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
