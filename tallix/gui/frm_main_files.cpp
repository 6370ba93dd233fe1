// The File commands of the main window: Open with its two readers, Save as.
#include "tallix/gui/frm_main.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <vector>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/regular_file.h"
#include "tallix/core/safe_file.h"
#include "tallix/core/status_text.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/cdr_table_view.h"
#include "tallix/gui/row_batch.h"
#include "tallix/gui/work_progress.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_mem.h"

namespace {

// Big reads: the binary reader asks for one record at a time.
const size_t kReadBuffer = 1 << 20;

enum EfileKind { FILE_OTHER, FILE_BINARY, FILE_CSV };

// Which reader a file needs, by its name: a name test, not an extension
// test, and ".cdr" wins: calls.cdr.csv is binary.
EfileKind fileKind(const char *path)
{
    if (ZubHasStr(path, ".cdr") == ZUB_TRUE)
        return FILE_BINARY;
    if (ZubHasStr(path, ".csv") == ZUB_TRUE)
        return FILE_CSV;
    return FILE_OTHER;
}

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

// Closes a reader's file, if one is open, and forgets it.
void closeFile(FILE *&file)
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

// Both dialogs call the files by one name.
QString cdrFileFilter(const char *patterns)
{
    return Cfrm_main::tr("Velmora CDR file (%1)").arg(QLatin1String(patterns));
}

} // namespace

QString saveAsFileName(const QString &chosen)
{
    // Only the last part counts: "run.2/calls" has no extension.
    if (chosen.isEmpty() || QFileInfo(chosen).fileName().contains(QLatin1Char('.')))
        return chosen;
    return chosen + QStringLiteral(".csv");
}

void Cfrm_main::actFileOpen()
{
    Czub_tmp_str dir;
    ZubGetCurrDir(&dir);
    dir.appendText("cdr");
    if (ZubHasDir(dir.c_str()) != ZUB_TRUE) {
        ZubGetAppDataPath(dir);
        dir.appendText("velmora/cdr");
    }

    const QStringList names = QFileDialog::getOpenFileNames(this, tr("Select one or more CDR files"),
                                                            QString::fromUtf8(dir.c_str()),
                                                            cdrFileFilter("*.csv *.cdr"));
    if (names.isEmpty())
        return;
    openCdrFiles(names);
}

void Cfrm_main::openCdrFiles(const QStringList &names)
{
    if (waitForStore([this, names] { openCdrFiles(names); }))
        return;
    Cwork_progress::Command work(workProgress);
    CdrDbDeleteAll();
    clearCdrRows();
    m_view = CdrAllRecordsView();

    std::vector<Ccdr_file_outcome> outcomes;
    {
        Crow_batch batch(cdrModel);
        CdrDbBeginBulkLoad(true);
        Czub_tmp_str path;
        for (const QString &name : names) {
            path.init(name.toLocal8Bit().constData());
            if (ZubStrIsBlank(path.c_str()) == ZUB_TRUE)
                continue;
            Ccdr_file_outcome outcome{fileName(name), Ccdr_file_outcome::READ, 0};
            const int rowsBefore = cdrModel->heldRowCount();
            // Reading a file takes long: its progress shows at once, and
            // the window repaints where the file dialog was.
            workProgress->showTask(tr("Reading %1").arg(QFileInfo(name).fileName()));
            int read = 1;
            switch (fileKind(path.c_str())) {
            case FILE_BINARY: read = loadBinaryCdrFile(path.c_str()); break;
            case FILE_CSV: read = loadCsvCdrFile(path.c_str()); break;
            case FILE_OTHER: outcome.result = Ccdr_file_outcome::NOT_CDR; break;
            }
            // An empty text file is refused like a missing one, yet it was
            // opened: it just holds no calls.
            const QFileInfo file(name);
            if (read < 0 && !(file.isFile() && file.isReadable() && file.size() == 0))
                outcome.result = Ccdr_file_outcome::NOT_OPENED;
            outcome.rows = cdrModel->heldRowCount() - rowsBefore;
            outcomes.push_back(outcome);
        }
        workProgress->setTask(tr("Indexing the calls"));
        CdrDbEndBulkLoad();
    }
    showCommandDone(QString::fromStdString(CdrOpenText(outcomes)));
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
        if (fileKind(name.toLocal8Bit().constData()) != FILE_OTHER) {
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

int Cfrm_main::loadBinaryCdrFile(const char *path)
{
    closeFile(cdrFile);
    cdrFile = OpenRegularFileForReading(path);
    if (!cdrFile)
        return -1;
    std::setvbuf(cdrFile, nullptr, _IOFBF, kReadBuffer);

    // The file's size, for the progress bar only.
    long size = 0;
    if (std::fseek(cdrFile, 0, SEEK_END) == 0)
        size = std::ftell(cdrFile);
    std::rewind(cdrFile);

    Ccdr_record record;
    while (CdrReadBinaryRecord(cdrFile, &record) == CDR_BIN_RECORD) {
        if (workProgress->due())
            workProgress->reach(std::ftell(cdrFile), size);
        if (!record.isValid())
            continue;
        addCdrRow(&record);
        CdrDbInsert(&record);
    }

    closeFile(cdrFile);
    return 1;
}

int Cfrm_main::loadCsvCdrFile(const char *path)
{
    int size = 0;
    if (ZubGetFileSize(path, size) != ERR_OK || size <= 0)
        return -1;
    closeFile(cdrFile);
    cdrFile = OpenRegularFileForReading(path);
    if (!cdrFile)
        return -2;

    // Always larger than the file, as the parser's views never need.
    char *buffer = static_cast<char *>(ZubMemAlloc(static_cast<size_t>(size) / 4 * 4 + 4));
    size_t got = 0;
    if (buffer)
        got = std::fread(buffer, 1, static_cast<size_t>(size), cdrFile);
    closeFile(cdrFile);
    if (!buffer)
        return -1;

    // Only the bytes that were read are parsed: the file may have shrunk.
    CdrForEachCsvLine(buffer, got, [this, buffer, got](Czub_buf_str line) {
        if (workProgress->due())
            workProgress->reach(line.data() - buffer, static_cast<qint64>(got));
        parseCsvCdrLine(line);
    });
    ZubMemFree(buffer);
    return 1;
}

void Cfrm_main::parseCsvCdrLine(Czub_buf_str line)
{
    Ccdr_record record;
    if (!CdrParseCsvLine(line, &record))
        return;
    addCdrRow(&record);
    CdrDbInsert(&record);
}

bool Cfrm_main::exportCsvCdrFile(const char *path, QString *reason)
{
    auto failed = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };

    // Asked for an answer now, it cannot wait for the console.
    if (m_storeBusy)
        return failed(tr("a statement is running in the SQL console"));

    char error[Cdb_query::ERROR_INFO_SIZE] = {};
    Cdb_query query(cdr_db);
    if (query.prepare("select * from tbl_cdr") != ERR_OK) {
        query.getErrorInfo(error);
        return failed(tr("the records could not be read (%1)").arg(QString::fromUtf8(error)));
    }

    Csafe_file file;
    if (!file.open(path))
        return failed(QString::fromLocal8Bit(file.error().c_str()));

    cdrFile = file.stream();
    std::fwrite(kCdrCsvHeader, 1, kCdrCsvHeaderLength, cdrFile);
    bool written = file.checkWrites();
    EerrNo step = ERR_OK;
    Ccdr_record record;
    qint64 rows = 0;
    while (written && (step = query.step()) == ERR_ROW) {
        if (workProgress->due())
            workProgress->reach(rows, 0);
        ++rows;
        CdrDbReadRow(&query, &record);
        writeCsvCdrLine(&record);
        written = file.checkWrites();
    }
    cdrFile = nullptr;

    if (!written)
        return failed(QString::fromLocal8Bit(file.error().c_str()));
    if (step != ERR_OK) {
        // Half the records is not a saved file.
        query.getErrorInfo(error);
        return failed(tr("the records could not be read (%1)").arg(QString::fromUtf8(error)));
    }
    if (!file.commit())
        return failed(QString::fromLocal8Bit(file.error().c_str()));
    return true;
}

void Cfrm_main::writeCsvCdrLine(const Ccdr_record *record)
{
    Czub_tmp_str line;
    if (!cdrFile || !CdrFormatCsvLine(record, line))
        return;
    std::fwrite(line.c_str(), 1, static_cast<size_t>(line.getStrLen()), cdrFile);
}

void Cfrm_main::actSaveAs()
{
    QFileDialog dialog(this, tr("Save CDR text file"), QStringLiteral("."), cdrFileFilter("*.csv"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // So that the dialog asks about replacing the file that will be written.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Not every dialog honours the default suffix.
    const QString name = saveAsFileName(dialog.selectedFiles().first());
    if (name.isEmpty())
        return;

    QString reason;
    bool saved = false;
    {
        Cwork_progress::Command work(workProgress);
        workProgress->setTask(tr("Writing %1:").arg(QFileInfo(name).fileName()));
        saved = exportCsvCdrFile(name.toLocal8Bit().constData(), &reason);
    }
    showStatus(saved ? tr("Saved to %1").arg(QDir::toNativeSeparators(name)) : tr("Not saved: %1").arg(reason));
    if (!saved)
        QMessageBox::warning(this, tr("Save as"),
                             tr("The file \"%1\" was not saved: %2.").arg(QDir::toNativeSeparators(name), reason));
}
