// The File commands of the main window: Open with its two readers, Save as.
#include "tallix/gui/frm_main.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/gui/cdr_model.h"
#include "tallix/gui/long_command.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/regular_file.h"
#include "tallix/gui/row_batch.h"
#include "tallix/core/safe_file.h"
#include "zub3/zub_fs.h"
#include "zub3/zub_mem.h"

namespace {

// Big reads: the binary reader asks for one record at a time.
const size_t kReadBuffer = 1 << 20;

// Closes a reader's file, if one is open, and forgets it.
void closeFile(FILE *&file)
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
}

} // namespace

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
                                                            tr("Velmora CDR file (*.csv *.cdr)"));
    if (names.isEmpty())
        return;
    openCdrFiles(names);
}

void Cfrm_main::openCdrFiles(const QStringList &names)
{
    if (waitForStore([this, names] { openCdrFiles(names); }))
        return;
    Clong_command busy;
    CdrDbDeleteAll();
    clearCdrRows();
    m_view = CdrAllRecordsView();

    Crow_batch batch(cdrModel);
    CdrDbBeginBulkLoad(true);
    Czub_tmp_str path;
    for (const QString &name : names) {
        path.init(name.toLocal8Bit().constData());
        if (ZubStrIsBlank(path.c_str()) == ZUB_TRUE)
            continue;
        // A name test, not an extension test, and ".cdr" wins: calls.cdr.csv is binary.
        if (ZubHasStr(path.c_str(), ".cdr") == ZUB_TRUE)
            loadBinaryCdrFile(path.c_str());
        else if (ZubHasStr(path.c_str(), ".csv") == ZUB_TRUE)
            loadCsvCdrFile(path.c_str());
    }
    CdrDbEndBulkLoad();
}

int Cfrm_main::loadBinaryCdrFile(const char *path)
{
    closeFile(cdrFile);
    cdrFile = OpenRegularFileForReading(path);
    if (!cdrFile)
        return -1;
    std::setvbuf(cdrFile, nullptr, _IOFBF, kReadBuffer);

    Ccdr_record record;
    while (CdrReadBinaryRecord(cdrFile, &record) == CDR_BIN_RECORD) {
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
    CdrForEachCsvLine(buffer, got, [this](Czub_buf_str line) { parseCsvCdrLine(line); });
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
    while (written && (step = query.step()) == ERR_ROW) {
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
    const QString name = QFileDialog::getSaveFileName(this, tr("Save CDR text file"), QStringLiteral("."),
                                                      tr("VLM CDR file (*.csv)"));
    if (name.isEmpty())
        return;

    QString reason;
    bool saved = false;
    {
        Clong_command busy;
        saved = exportCsvCdrFile(name.toLocal8Bit().constData(), &reason);
    }
    if (!saved)
        QMessageBox::warning(this, tr("Save as"),
                             tr("The file \"%1\" was not saved: %2.").arg(QDir::toNativeSeparators(name), reason));
}
