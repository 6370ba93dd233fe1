// File / Follow of the main window: a file opened as Open opens it, then
// read on as it grows.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QTime>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_follow.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_store.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/work_progress.h"

namespace {

bool showsAllRecords(const Ccdr_view &view)
{
    const Ccdr_view all = CdrAllRecordsView();
    return view.sql == all.sql && view.params.empty();
}

std::string clockNow()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
}

Ccdr_import_source followSource(Ccdr_follow &reader)
{
    Ccdr_import_source source;
    source.path = reader.path();
    source.name = reader.name();
    source.follow = &reader;
    return source;
}

} // namespace

void Cfrm_main::followCdrFile(const QString &name)
{
    if (waitForStore([this, name] { followCdrFile(name); }))
        return;
    stopFollowing(QString());
    Cfile_follower *follower = new Cfile_follower(name, this);
    const Ccdr_import_result result = openSources({followSource(follower->reader())});
    // Not there, or the user stopped the opening: nothing to follow; the
    // status bar says what Open would.
    if (result.stopped || !follower->reader().following()) {
        delete follower;
        return;
    }
    m_follower = follower;
    action_StopFollowing->setEnabled(true);
    Ccdr_follow_status &status = follower->status;
    status.name = follower->reader().name();
    status.calls = result.records;
    if (cdrModel->rowCount() > 0)
        status.newestSetup =
            cdrModel->index(0, kCdrColumns[CDRC_SETUP_TIME].tablePos).data().toString().toStdString();
    connect(follower, &Cfile_follower::due, this, &Cfrm_main::followPoll);
    showStatus(QString::fromStdString(CdrFollowingText(status)));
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
    Ccdr_follow &reader = m_follower->reader();
    Ccdr_follow_status &status = m_follower->status;
    const bool inView = showsAllRecords(m_view);
    std::string newestSetup;
    Ccdr_import_result result;
    result = CdrImportFiles(*m_store, {followSource(reader)}, false,
                            [&](const Ccdr_record &, const Ccdr_texts &texts) {
                                // The texts live only until the next record.
                                newestSetup.assign(texts.cell[CDRC_SETUP_TIME]);
                            });
    if (inView)
        cdrModel->takeNewRows(true);
    const Ccdr_follow_poll &poll = reader.lastPoll();
    status.calls += result.records;
    if (!inView)
        status.notInView += result.records;
    if (result.records > 0) {
        status.newestSetup = newestSetup;
        status.lastCame = clockNow();
    }
    if (poll.truncated)
        status.event = "cut short at " + clockNow() + ", read again from its start";
    else if (poll.replaced)
        status.event = "a new file at " + clockNow() + ", read from its start";
    else if (poll.missing)
        status.event = "the file is gone, waiting for a new one";
    if (poll.ended) {
        stopFollowing(QString::fromStdString(CdrFollowEndedText(status, true)));
        return;
    }
    m_follower->rewatch();
    // What looks damaged counts what following read too.
    const std::vector<Ccdr_read_report> reports = reader.reports();
    const std::string damage = CdrReadSummary(reports);
    std::vector<std::string> texts;
    for (const Ccdr_read_report &report : reports)
        texts.push_back(report.text());
    showReport(texts);
    showStatus(QString::fromStdString(CdrFollowingText(status) + (damage.empty() ? "" : "; " + damage)),
               CdrReadWarns(reports));
}

void Cfrm_main::actStopFollowing()
{
    if (!m_follower)
        return;
    stopFollowing(QString::fromStdString(CdrFollowEndedText(m_follower->status, false)));
}

void Cfrm_main::stopFollowing(const QString &why)
{
    if (!m_follower)
        return;
    // Perhaps from inside the follower's own signal.
    m_follower->disconnect(this);
    m_follower->deleteLater();
    m_follower = nullptr;
    action_StopFollowing->setEnabled(false);
    if (!why.isEmpty())
        showStatus(why);
}
