// Records read back from the CDR table of a ClickHouse server: Query /
// Filter's criteria as the statement's condition, the rows streamed in
// RowBinary in time order and made records again, for the same code that
// reads files to work on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/clickhouse_client.h"
#include "tallix/core/clickhouse_table.h"

struct Ccdr_record;

// The condition selecting on the server exactly the records
// Ccdr_filter_matcher lets through of the files they were shipped from:
// every value of the user's a quoted literal or a number the program
// wrote. "1" for a filter that lets every record through. False, with
// CdrCheckFilter's first problem in error, for a filter that cannot run.
bool ClickhouseFilterCondition(const Ccdr_filter &filter, std::string &condition, std::string &error);

// Which columns to read: a bit per EclickhouseColumn up to CHC_FEE. What
// is not read stays blank in the records.
using Cclickhouse_columns = uint32_t;
constexpr Cclickhouse_columns ClickhouseColumnBit(int column)
{
    return Cclickhouse_columns(1) << column;
}
constexpr Cclickhouse_columns kClickhouseAllColumns = (Cclickhouse_columns(1) << (CHC_FEE + 1)) - 1;
// What the statistics look at of a record: its times, duration and line,
// and the one column its groups are named by.
Cclickhouse_columns ClickhouseStatsColumns(const Ccdr_group_by &groupBy);

// Another client of the same server, for a thread of its own; abandon as
// for ClickhouseHttpClient.
using Cclickhouse_connect = std::function<std::unique_ptr<Cclickhouse_client>(std::function<bool()> abandon)>;

class Cclickhouse_records {
public:
    enum Order {
        OLDEST_FIRST, // by setup time, then as each file held them
        NEWEST_FIRST, // the reverse
        SETUP_TIME,   // by setup time, equal ones in any order
    };

    // connect, when given, lets the records be read in pieces of setup
    // times, the next piece asked for on a thread of its own while this
    // one is taken apart: the server's work and the reader's overlap.
    Cclickhouse_records(Cclickhouse_client &client, std::string database, Cclickhouse_connect connect = nullptr);

    // Finds the table to read: the cluster's table where ship made one in
    // the database (it reads every shard), else the server's own. False,
    // with why, when the server cannot be reached or holds neither.
    bool locate(std::string &error);
    // database.table as the statements name it; after locate.
    const std::string &table() const { return m_table; }
    bool overCluster() const { return m_cluster; }
    const std::string &database() const { return m_database; }

    // How many records meet condition.
    bool count(const std::string &condition, uint64_t &records, std::string &error);
    // The earliest setup time of all records, for a bound that is a time
    // of day alone; found false when no record has one.
    bool firstSetup(int64_t &time, bool &found, std::string &error);
    // The busiest callers (CDRC_CALLER_NUMBER) or called numbers
    // (CDRC_CALLED_NUMBER) of the records meeting condition, counted by the
    // server as the statistics count them: at most kCdrStatsTopNumbers,
    // most calls first, equal counts by number, blank numbers none.
    bool busiest(const std::string &condition, int column, std::vector<Ccdr_number_stats> &top, std::string &error);

    // The external lines (empty text included) and the directions of the
    // records, each sorted, for the filter's lists.
    bool choices(std::vector<std::string> &lines, std::vector<int64_t> &directions, std::string &error);

    // Every record meeting condition, in order, to onRecord, with the
    // columns asked for. keepOn is asked now and then with the records
    // given so far: false stops the reading (stopped is then set, and the
    // call returns true). False, with why, when the server failed.
    bool read(const std::string &condition, Cclickhouse_columns columns, Order order,
              const std::function<void(const Ccdr_record &)> &onRecord,
              const std::function<bool(uint64_t records)> &keepOn, bool &stopped, std::string &error);

    // About how many rows a piece holds (1 048 576 unless told).
    void setPieceRows(uint64_t rows) { m_pieceRows = rows > 0 ? rows : 1; }

    // Another client of the server, or null without connect.
    std::unique_ptr<Cclickhouse_client> connect(std::function<bool()> abandon) const;

private:
    bool run(const std::string &statement, std::string &body, std::string &error);
    // The conditions on setup time that split the records meeting
    // condition into pieces of about m_pieceRows, in setup-time order.
    bool pieces(const std::string &condition, std::vector<std::string> &pieces, std::string &error);

    Cclickhouse_client &m_client;
    std::string m_database;
    Cclickhouse_connect m_connect;
    uint64_t m_pieceRows;
    std::string m_table;
    bool m_cluster = false;
};

// The statistics of the records meeting condition, the same figures that
// Ccdr_stats_builder makes of them read from their files: the busiest
// numbers counted by the server, everything else by the builder over the
// columns it needs, streamed in time order. keepOn as for read (stopped:
// stats is then not made).
bool ClickhouseStats(Cclickhouse_records &records, const std::string &condition, const Ccdr_group_by &groupBy,
                     const std::function<bool(uint64_t records)> &keepOn, Ccdr_stats &stats, bool &stopped,
                     std::string &error);
