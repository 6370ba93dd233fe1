#include "tallix/core/clickhouse_table.h"

#include <cstring>

#include "tallix/core/cdr_record.h"

const char kClickhouseTable[] = "cdr";
const char kClickhouseClusterTable[] = "cdr_cluster";

namespace {

// The server's zone never decides what a stored time means: the seconds are
// UTC, the zone is written down with the type, and whoever shows them turns
// them into local times as the viewer does.
const char kTimeType[] = "DateTime('UTC')";

void appendFixed(std::string &out, uint64_t value, int bytes)
{
    char b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>(value >> (8 * i));
    out.append(b, static_cast<size_t>(bytes));
}

void appendString(std::string &out, const char *text, size_t length)
{
    uint64_t n = length;
    do {
        const unsigned char byte = static_cast<unsigned char>(n & 0x7f);
        n >>= 7;
        out.push_back(static_cast<char>(n ? byte | 0x80 : byte));
    } while (n);
    out.append(text, length);
}

// The CDR columns and the fee, without the row's origin. The numbers as the
// table and the store have always shown them: signed.
void appendRecord(std::string &out, const Ccdr_record &record)
{
    for (int c = 0; c < CDR_COLUMNS; ++c) {
        const Ccdr_column &column = kCdrColumns[c];
        switch (column.value) {
        case CDRV_TIME: appendFixed(out, ClickhouseTime(record, c), 4); break;
        case CDRV_NUMBER: appendFixed(out, CdrNumberOf(record, column), 4); break;
        case CDRV_TEXT: {
            const char *text = CdrMemberOf(record, column);
            const void *end = std::memchr(text, '\0', column.size);
            appendString(out, text, end ? static_cast<size_t>(static_cast<const char *>(end) - text) : column.size);
            break;
        }
        case CDRV_ADDRESS: {
            const char *text = CdrAddress(record);
            appendString(out, text, std::strlen(text));
            break;
        }
        }
    }
    appendFixed(out, CdrNumberOf(record, kCdrCsvFee), 4);
}

} // namespace

Cclickhouse_column ClickhouseColumn(int column)
{
    switch (column) {
    case CHC_FEE: return {kCdrCsvFee.name, "Int32"};
    case CHC_SOURCE_ID: return {"source_id", "UInt64"};
    case CHC_SOURCE_NAME: return {"source_name", "String"};
    case CHC_RECORD_NO: return {"record_no", "UInt64"};
    default: break;
    }
    const Ccdr_column &c = kCdrColumns[column];
    return {c.name, c.value == CDRV_TIME ? kTimeType : c.value == CDRV_NUMBER ? "Int32" : "String"};
}

std::string ClickhouseQuoteName(const std::string &name)
{
    std::string quoted = "`";
    for (char c : name) {
        if (c == '`' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "`";
}

std::string ClickhouseQuoteString(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "'";
}

std::string ClickhouseCreateDatabase(const std::string &database)
{
    return "CREATE DATABASE IF NOT EXISTS " + ClickhouseQuoteName(database);
}

std::string ClickhouseCreateTable(const std::string &database)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + ClickhouseQuoteName(database) + "." + kClickhouseTable + "\n(\n";
    for (int c = 0; c < CH_COLUMNS; ++c) {
        const Cclickhouse_column column = ClickhouseColumn(c);
        sql += std::string("    ") + column.name + " " + column.type + (c + 1 < CH_COLUMNS ? ",\n" : "\n");
    }
    // A month's records are one partition, dropped or moved as one. Within
    // it a day's calls lie together, sorted by number: the calls of a day or
    // an hour, and those of one number over a month, are each read from a
    // few granules instead of the whole month.
    const std::string setup = kCdrColumns[CDRC_SETUP_TIME].name;
    sql += ")\nENGINE = MergeTree\nPARTITION BY toYYYYMM(" + setup + ")\nORDER BY (toDate(" + setup + "), " +
           kCdrColumns[CDRC_CALLER_NUMBER].name + ", " + kCdrColumns[CDRC_CALLED_NUMBER].name + ", " + setup + ")";
    return sql;
}

std::string ClickhouseCreateClusterTable(const std::string &database, const std::string &cluster)
{
    const std::string db = ClickhouseQuoteName(database);
    // A record's shard follows from its own place, not its file's: a day's
    // file spreads over every shard, and a record sent again goes where the
    // first sending put it.
    return "CREATE TABLE IF NOT EXISTS " + db + "." + kClickhouseClusterTable + " AS " + db + "." + kClickhouseTable +
           "\nENGINE = Distributed(" + ClickhouseQuoteName(cluster) + ", " + db + ", " + kClickhouseTable +
           ", cityHash64(" + ClickhouseColumn(CHC_SOURCE_ID).name + ", " + ClickhouseColumn(CHC_RECORD_NO).name +
           "))";
}

uint32_t ClickhouseTime(const Ccdr_record &record, int column)
{
    const Ccdr_column &c = kCdrColumns[column];
    if (!(record.flags & c.flag))
        return 0;
    const int64_t time = CdrTimeOf(record, c);
    return time > 0 && time <= int64_t(UINT32_MAX) ? static_cast<uint32_t>(time) : 0;
}

void ClickhouseAppendRow(std::string &out, const Ccdr_record &record, uint64_t sourceId,
                         const std::string &sourceName, uint64_t place)
{
    appendRecord(out, record);
    appendFixed(out, sourceId, 8);
    appendString(out, sourceName.data(), sourceName.size());
    appendFixed(out, place, 8);
}

uint64_t ClickhouseSourceId(const Ccdr_record &first)
{
    std::string row;
    appendRecord(row, first);
    // FNV-1a, then a final mix so that near-equal records land far apart.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : row) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}
