#include "tallix/core/cdr_stats.h"

#include <cstring>
#include <string>
#include <thread>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"

#include "tallix/core/batch_handoff.h"

namespace {

// The columns the figures read, as the store gives them. Turning texts into
// a record (times above all) costs as much as reading them: the thread
// that reads leaves that to the one that counts, which has less to do.
struct Cfigures_row {
    char caller[sizeof(Ccdr_record::caller_number)];
    char called[sizeof(Ccdr_record::called_number)];
    char line[sizeof(Ccdr_record::external_line)];
    uint32_t duration;
    uint32_t direction;
    uint32_t service;
    // A time's text; one too long for here is read at once, into time.
    struct Ctime {
        char text[CDR_TIME_TEXT_SIZE];
        bool readAtOnce;
        bool present;
        int64_t time;
    } setup, alert, connect, release;
};

void readTimeColumn(Cfigures_row::Ctime &column, const char *text)
{
    const size_t length = std::strlen(text);
    column.readAtOnce = length >= sizeof column.text;
    if (column.readAtOnce)
        column.present = CdrTimeFromText(text, column.time);
    else
        std::memcpy(column.text, text, length + 1);
}

// The column's time, false when there is none (see CdrTimeFromText).
bool timeOf(const Cfigures_row::Ctime &column, int64_t &time)
{
    if (!column.readAtOnce)
        return CdrTimeFromText(column.text, time);
    time = column.time;
    return column.present;
}

// The row's record as CdrDbReadRow reads it, in the fields the figures use.
void recordOf(const Cfigures_row &row, Ccdr_record &record)
{
    std::memcpy(record.caller_number, row.caller, sizeof row.caller);
    std::memcpy(record.called_number, row.called, sizeof row.called);
    std::memcpy(record.external_line, row.line, sizeof row.line);
    record.duration = row.duration;
    record.direction = row.direction;
    record.service = row.service;
    record.flags = 0;
    if (timeOf(row.setup, record.setup_time))
        record.flags |= CDRF_SETUP_TIME;
    if (timeOf(row.alert, record.alert_time))
        record.flags |= CDRF_ALERT_TIME;
    if (timeOf(row.connect, record.connect_time))
        record.flags |= CDRF_CONNECT_TIME;
    if (timeOf(row.release, record.release_time))
        record.flags |= CDRF_RELEASE_TIME;
}

// Reading a million records from the store takes about as long as working
// out their figures: this thread reads them into one batch while a second
// thread works on the other, and then they swap.
typedef Cbatch_handoff<Cfigures_row> Crow_batches;

// Where the figures' columns are: caller, called, duration, setup,
// release, external line, alert, connect, direction, service.
typedef unsigned Cfigure_columns[10];
const Cfigure_columns kNarrowColumns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}; // withFiguresOnly
const Cfigure_columns kStoreColumns = {CDRC_CALLER_NUMBER, CDRC_CALLED_NUMBER, CDRC_DURATION, CDRC_SETUP_TIME,
                                       CDRC_RELEASE_TIME,  CDRC_EXTERNAL_LINE, CDRC_ALERT_TIME, CDRC_CONNECT_TIME,
                                       CDRC_DIRECTION,     CDRC_SERVICE}; // a whole record

void readFigures(Cdb_query &query, const Cfigure_columns &at, Cfigures_row &row)
{
    CdrCopyField(row.caller, query.getRow(at[0]));
    CdrCopyField(row.called, query.getRow(at[1]));
    row.duration = query.getRowU32Val(at[2]);
    readTimeColumn(row.setup, query.getRow(at[3]));
    readTimeColumn(row.release, query.getRow(at[4]));
    CdrCopyField(row.line, query.getRow(at[5]));
    readTimeColumn(row.alert, query.getRow(at[6]));
    readTimeColumn(row.connect, query.getRow(at[7]));
    row.direction = query.getRowU32Val(at[8]);
    row.service = query.getRowU32Val(at[9]);
}

// Adds every record the batches bring; on the worker thread.
void buildFrom(Crow_batches &batches, Ccdr_stats_builder &builder)
{
    Ccdr_record record;
    record.reset();
    for (size_t b = 0;; b = (b + 1) % Crow_batches::kBatches) {
        const Cfigures_row *rows = nullptr;
        const size_t count = batches.take(b, rows);
        if (count == 0)
            return;
        for (size_t i = 0; i < count; ++i) {
            recordOf(rows[i], record);
            if (record.isValid())
                builder.add(record);
        }
        batches.done(b);
    }
}

// The view's columns the figures read, in the order of kStoreColumns. The
// view's own select stays inside, its records unchanged.
Ccdr_view withFiguresOnly(const Ccdr_view &view)
{
    Ccdr_view narrow = view;
    narrow.sql = "select ";
    for (size_t i = 0; i < sizeof kStoreColumns / sizeof kStoreColumns[0]; ++i)
        narrow.sql += std::string(i ? ", " : "") + kCdrColumns[kStoreColumns[i]].name;
    narrow.sql += " from (" + view.sql + "\n)";
    return narrow;
}

} // namespace

bool CdrStatsOfView(Ccdr_store &store, const Ccdr_view &view, Ccdr_stats &stats, std::string *error,
                    const Ccdr_group_by &groupBy)
{
    Ccdr_stats_builder builder(groupBy);
    const int64_t stored = store.count();
    builder.reserve(stored > 0 ? static_cast<size_t>(stored) : 0);
    Cdb_query query(store.database());
    // A select that cannot stand inside another one is run as it is.
    const bool narrow = CdrPrepareView(withFiguresOnly(view), query);
    const Cfigure_columns &columns = narrow ? kNarrowColumns : kStoreColumns;
    bool read = narrow || CdrPrepareView(view, query);
    if (read) {
        Crow_batches batches;
        std::thread worker(buildFrom, std::ref(batches), std::ref(builder));
        EerrNo step = ERR_ROW;
        for (size_t b = 0; step == ERR_ROW; b = (b + 1) % Crow_batches::kBatches) {
            Cfigures_row *rows = batches.fill(b);
            size_t count = 0;
            while (count < Crow_batches::kRows && (step = query.step()) == ERR_ROW)
                readFigures(query, columns, rows[count++]);
            if (count > 0)
                batches.filled(b, count);
        }
        batches.finished();
        worker.join();
        read = step == ERR_OK;
    }
    if (read) {
        stats = builder.finish();
        if (builder.error().empty())
            return true;
        if (error)
            *error = builder.error();
        return false;
    }
    if (error) {
        char text[Cdb_query::ERROR_INFO_SIZE] = {};
        query.getErrorInfo(text);
        *error = text;
    }
    return false;
}
