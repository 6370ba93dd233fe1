// The File commands of the main window: Open with its two readers, Save as.
#include "tallix/gui/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <vector>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_export.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_file_filter.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/frm_read_report.h"
#include "tallix/gui/row_batch.h"
#include "tallix/gui/work_progress.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_mem.h"

namespace {

// The local files among dropped things.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            names << url.toLocalFile();
    }
    return names;
}

std::string fileName(const QString &path)
{
    return QFileInfo(path).fileName().toStdString();
}

// The import's progress in the status bar.
class Cimport_progress : public Ccdr_import_progress {
public:
    explicit Cimport_progress(Cwork_progress *work) : m_work(work) {}
    void reading(const std::string &name) override
    {
        // Reading a file takes long: its progress shows at once, and the
        // window repaints where the file dialog was.
        m_work->showTask(Cfrm_main::tr("Reading %1").arg(QString::fromStdString(name)));
    }
    bool reach(int64_t done, int64_t total) override { return m_work->reach(done, total); }
    void indexing() override { m_work->setTask(Cfrm_main::tr("Indexing the calls")); }

private:
    Cwork_progress *m_work;
};

Ccdr_import_source importSource(const QString &name)
{
    return {name.toLocal8Bit().toStdString(), fileName(name)};
}

// Where Open and Follow look first: ./cdr when there is one, else the
// server's CDR folder.
QString cdrFolder()
{
    Czub_tmp_str dir;
    ZubGetCurrDir(&dir);
    dir.appendText("cdr");
    if (ZubHasDir(dir.c_str()) != ZUB_TRUE) {
        ZubGetAppDataPath(dir);
        dir.appendText("velmora/cdr");
    }
    return QString::fromUtf8(dir.c_str());
}

} // namespace

QString saveAsFileName(const QString &chosen, const QString &extension)
{
    // Only the last part counts: "run.2/calls" has no extension.
    if (chosen.isEmpty() || QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        return chosen;
    return chosen + extension;
}

void Cfrm_main::actFileOpen()
{
    const QStringList names =
        QFileDialog::getOpenFileNames(this, tr("Select one or more CDR files"), cdrFolder(), CdrReadFileFilter());
    if (names.isEmpty())
        return;
    openCdrFiles(names);
}

void Cfrm_main::actFileFollow()
{
    // Following reads a file as it grows: never a gzipped one.
    const QString name = QFileDialog::getOpenFileName(this, tr("Select a CDR file to follow"), cdrFolder(),
                                                      CdrFileFilter(QStringLiteral("*.csv *.cdr")));
    if (!name.isEmpty())
        followCdrFile(name);
}

void Cfrm_main::openCdrFiles(const QStringList &names)
{
    if (waitForStore([this, names] { openCdrFiles(names); }))
        return;
    stopFollowing(QString());
    std::vector<Ccdr_import_source> sources;
    for (const QString &name : names)
        sources.push_back(importSource(name));
    openSources(sources);
}

Ccdr_import_result Cfrm_main::openSources(const std::vector<Ccdr_import_source> &sources)
{
    Cwork_progress::Command work(workProgress);
    clearCdrRows();
    m_view = CdrAllRecordsView();

    Ccdr_import_result result;
    {
        Crow_batch batch(cdrModel);
        Cimport_progress progress(workProgress);
        result = CdrImportFiles(*m_store, sources, true,
                                [this](const Ccdr_record &, const Ccdr_texts &texts) { addRow(texts); }, &progress);
    }
    std::string read = CdrOpenText(result.outcomes());
    const std::vector<Ccdr_read_report> reports = result.reports();
    const std::string damage = CdrReadSummary(reports);
    if (!damage.empty())
        read += "; " + damage;
    showCommandDone(QString::fromStdString(result.stopped ? CdrStoppedText(result.records, read) : read));
    if (CdrReadWarns(reports))
        showStatus(m_status, true);

    m_withFee = result.withFee;
    m_openStopped = result.stopped;
    // A file not read has its line, as the status bar names it.
    std::vector<std::string> texts;
    for (const Ccdr_imported_file &file : result.files)
        texts.push_back(file.reportText());
    showReport(texts, result.stopped ? QString::fromStdString(CdrStoppedText(result.records)) : QString());

    // The window says which files it shows.
    QStringList read_;
    for (const Ccdr_imported_file &file : result.files) {
        if (file.outcome.result == Ccdr_file_outcome::READ)
            read_ << QString::fromStdString(file.outcome.name);
    }
    setWindowTitle(read_.isEmpty()       ? QStringLiteral("Tallix")
                   : read_.size() == 1 ? tr("%1 \u2014 Tallix").arg(read_.first())
                                       : tr("%1 files \u2014 Tallix").arg(read_.size()));
    return result;
}

void Cfrm_main::showReport(const std::vector<std::string> &texts, const QString &after)
{
    m_report.clear();
    for (const std::string &text : texts)
        m_report += QString::fromStdString(text) + QLatin1Char('\n');
    if (!after.isEmpty())
        m_report += after + QLatin1Char('\n');
    if (m_reportWindow)
        m_reportWindow->setReport(m_report);
}

void Cfrm_main::actOpenReport()
{
    if (!m_reportWindow)
        m_reportWindow = new Cfrm_read_report(this);
    m_reportWindow->setReport(m_report.isEmpty() ? tr("No file has been opened yet.") : m_report);
    m_reportWindow->show();
    m_reportWindow->raise();
    m_reportWindow->activateWindow();
}

void Cfrm_main::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void Cfrm_main::dropEvent(QDropEvent *event)
{
    const QStringList names = droppedFiles(event->mimeData());
    if (names.isEmpty())
        return;
    event->acceptProposedAction();
    for (const QString &name : names) {
        if (CdrFileKind(name.toLocal8Bit().constData()) != CDR_FILE_OTHER) {
            openCdrFiles(names);
            return;
        }
    }
    // Nothing to open: the records in view stay.
    std::vector<Ccdr_file_outcome> skipped;
    for (const QString &name : names)
        skipped.push_back({fileName(name), Ccdr_file_outcome::NOT_CDR, 0});
    showStatus(QString::fromStdString(CdrOpenText(skipped)));
}

bool Cfrm_main::exportCsvCdrFile(const char *path, QString *reason)
{
    return exportView(CdrAllRecordsView(), path, reason);
}

bool Cfrm_main::exportView(const Ccdr_view &view, const char *path, QString *reason, int64_t *written)
{
    auto failed = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };

    // Asked for an answer now, it cannot wait for the console.
    if (m_store->statementRunning())
        return failed(tr("a statement is running in the SQL console"));

    const Ccdr_export_result result =
        CdrExportCsv(*m_store, view, path, [this](int64_t written) { return workProgress->reach(written, 0); });
    if (written)
        *written = result.records;
    if (result.stopped)
        return failed(QString::fromStdString(CdrStoppedText(result.records, "not saved")));
    if (!result.saved)
        return failed(QString::fromLocal8Bit(result.reason.c_str()));
    return true;
}

QString Cfrm_main::askCsvFile(const QString &title, const QString &suggested)
{
    QFileDialog dialog(this, title, suggested, CdrFileFilter(QStringLiteral("*.csv")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // So that the dialog asks about replacing the file that will be written.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Not every dialog honours the default suffix.
    return saveAsFileName(dialog.selectedFiles().first());
}

void Cfrm_main::saveView(const Ccdr_view &view, const QString &title, const QString &suggested)
{
    const QString name = askCsvFile(title, suggested);
    if (name.isEmpty())
        return;

    QString reason;
    bool saved = false;
    bool stopped = false;
    int64_t written = 0;
    {
        Cwork_progress::Command work(workProgress);
        workProgress->setTask(tr("Writing %1:").arg(QFileInfo(name).fileName()));
        saved = exportView(view, name.toLocal8Bit().constData(), &reason, &written);
        stopped = !saved && workProgress->stopRequested();
    }
    if (stopped) {
        showStatus(reason);
        return;
    }
    if (!saved) {
        showStatus(tr("Not saved: %1").arg(reason), true);
        QMessageBox::warning(this, title,
                             tr("The file \"%1\" was not saved: %2.").arg(QDir::toNativeSeparators(name), reason));
        return;
    }
    // What was written, which the table need not show.
    QString text =
        tr("Saved %1 to %2").arg(QString::fromStdString(CdrCallsText(written)), QDir::toNativeSeparators(name));
    // What the file lacks: the rest of the files of a stopped Open, the fees.
    if (m_openStopped)
        text += tr(", only part of the files opened: Open was stopped");
    const std::string fees = CdrFeesLostText(m_withFee, QFileInfo(name).fileName().toStdString());
    if (!fees.empty())
        text += QStringLiteral("; ") + QString::fromStdString(fees);
    showStatus(text, m_openStopped || !fees.empty());
}

void Cfrm_main::actSaveAs()
{
    saveView(CdrAllRecordsView(), tr("Save CDR text file"), QStringLiteral("."));
}

void Cfrm_main::actExportShown()
{
    // A name that says what the view is, without what a file name cannot hold.
    QString words = QString::fromStdString(m_view.description);
    words.replace(QRegularExpression(QStringLiteral("[^\\w +=.-]+")), QStringLiteral(" "));
    words = words.simplified();
    const QString suggested = words.isEmpty() ? QStringLiteral("calls.csv") : tr("calls, %1.csv").arg(words);
    saveView(m_view, tr("Export shown calls"), QDir::current().filePath(suggested));
}
