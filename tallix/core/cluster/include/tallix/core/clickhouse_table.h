// The CDR table on a ClickHouse server: its columns, the statements that
// make it, and a record as one row of RowBinary, the format the server
// reads without parsing text.
#pragma once

#include <cstdint>
#include <string>

#include "tallix/core/cdr_columns.h"

struct Ccdr_record;

// The table's columns: the CDR columns in the store's order (EcdrColumn),
// then the fee, then where the row came from.
enum EclickhouseColumn : int {
    CHC_FEE = CDR_COLUMNS,
    CHC_SOURCE_ID,   // the identity of the file the record was read from
    CHC_SOURCE_NAME, // that file's name as it was given, for people only
    CHC_RECORD_NO,   // the record's place among the file's records, from 0
    CH_COLUMNS
};

struct Cclickhouse_column {
    const char *name;
    std::string type;
};
Cclickhouse_column ClickhouseColumn(int column);

// The table the records are stored in on each server, and the one over a
// cluster's servers that spreads them.
extern const char kClickhouseTable[];
extern const char kClickhouseClusterTable[];

// Names and texts as the server's SQL reads them.
std::string ClickhouseQuoteName(const std::string &name);
std::string ClickhouseQuoteString(const std::string &text);

std::string ClickhouseCreateDatabase(const std::string &database);
std::string ClickhouseCreateTable(const std::string &database);
// The cluster table over table kClickhouseTable of database on each server
// of the cluster the server's config names.
std::string ClickhouseCreateClusterTable(const std::string &database, const std::string &cluster);

// A time column (CDRC_SETUP_TIME ...) of the record as the table holds it:
// DateTime is an unsigned 32-bit count of seconds, 0 for a record without
// that time (one that lies outside 1970 .. 2106 cannot be held and is kept
// as none).
uint32_t ClickhouseTime(const Ccdr_record &record, int column);

// Appends the record as one RowBinary row of the table.
void ClickhouseAppendRow(std::string &out, const Ccdr_record &record, uint64_t sourceId,
                         const std::string &sourceName, uint64_t place);

// A file's identity: a digest of its first record as the table holds it.
// The same records read from the binary file, its gzipped copy or the CSV
// it was saved as are one source, whatever the file is called; a file cut
// short and written anew with other records is another.
uint64_t ClickhouseSourceId(const Ccdr_record &first);
