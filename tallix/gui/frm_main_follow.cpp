// File / Follow of the main window: a file opened as Open opens it, then
// read on as it grows.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QTime>

#include "tallix/core/cdr_follow.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/open_texts.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/file_follower.h"
#include "tallix/gui/row_batch.h"
#include "tallix/gui/work_progress.h"

namespace {

bool showsAllRecords(const Ccdr_view &view)
{
    const Ccdr_view all = CdrAllRecordsView();
    return view.sql == all.sql && view.params.empty();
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
    const Ccdr_import_result result = openSources({followSource(follower->reader())}, &follower->tally());
    // Not there, or the user stopped the opening: nothing to follow; the
    // status bar says what Open would.
    if (result.stopped || !follower->reader().following()) {
        delete follower;
        return;
    }
    m_follower = follower;
    m_command[STOP_FOLLOWING]->setEnabled(true);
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
    Ccdr_follow &reader = m_follower->reader();
    Cfollow_tally &tally = m_follower->tally();
    const bool inView = showsAllRecords(m_view);
    Ccdr_import_result result;
    {
        Crow_batch batch(cdrModel);
        result = CdrImportFiles(*m_store, {followSource(reader)}, false,
                                [&](const Ccdr_record &, const Ccdr_texts &texts) {
                                    if (inView)
                                        addRow(texts);
                                    tally.record(texts);
                                });
    }
    tally.polled(reader.lastPoll(), result.records, inView,
                 QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString());
    if (reader.lastPoll().ended) {
        stopFollowing(QString::fromStdString(tally.endedText(true)));
        return;
    }
    m_follower->rewatch();
    // What looks damaged counts what following read too.
    const std::vector<Ccdr_read_report> reports = reader.reports();
    std::vector<std::string> texts;
    for (const Ccdr_read_report &report : reports)
        texts.push_back(report.text());
    setReport(CdrReportText(texts));
    showStatus(tally.text(CdrReadSummary(reports)), CdrReadWarns(reports));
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
    m_command[STOP_FOLLOWING]->setEnabled(false);
    if (!why.isEmpty())
        showStatus(why.toStdString());
}
