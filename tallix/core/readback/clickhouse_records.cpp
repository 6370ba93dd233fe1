#include "tallix/core/clickhouse_records.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <cstring>
#include <limits>

#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_record.h"
#include "zub3/zub_str.h"

namespace {

// Bounds far outside what a 32-bit column holds mean the same as any
// beyond it, and stay clear of the ends of a 64-bit literal.
const int64_t kFar = int64_t(1) << 40;

int64_t nearer(int64_t value)
{
    return std::min(std::max(value, -kFar), kFar);
}

std::string name(int column)
{
    return ClickhouseColumn(column).name;
}

// The number criterion on one number column, compared as the matcher does:
// byte for byte, "begins" on the first bytes, "contains" anywhere.
std::string numberCondition(const Ccdr_filter &filter, int column)
{
    const std::string literal = ClickhouseQuoteString(filter.number);
    switch (filter.how) {
    case Ccdr_filter::EXACT: return name(column) + " = " + literal;
    case Ccdr_filter::BEGINS_WITH:
        return "substring(" + name(column) + ", 1, " + std::to_string(filter.number.size()) + ") = " + literal;
    case Ccdr_filter::CONTAINS: break;
    }
    return "position(" + name(column) + ", " + literal + ") > 0";
}

// A blank text as ZubStrIsBlank tells it: ASCII spaces only, or nothing.
std::string blank(int column)
{
    return "match(" + name(column) + ", '^[\\\\t\\\\n\\\\v\\\\f\\\\r ]*$')";
}

// RowBinary as the server writes it, read from a buffer that may end
// within a row: each read says whether the row was whole.
class Crow_reader {
public:
    Crow_reader(const char *data, size_t length) : m_at(data), m_end(data + length) {}
    bool fixed(uint64_t &value, int bytes)
    {
        if (m_end - m_at < bytes)
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= uint64_t(static_cast<unsigned char>(m_at[i])) << (8 * i);
        m_at += bytes;
        return true;
    }
    bool text(const char *&text, size_t &length)
    {
        uint64_t n = 0;
        for (int shift = 0;; shift += 7) {
            if (m_at == m_end || shift > 63)
                return false;
            const unsigned char byte = static_cast<unsigned char>(*m_at++);
            n |= uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        if (uint64_t(m_end - m_at) < n)
            return false;
        text = m_at;
        length = static_cast<size_t>(n);
        m_at += n;
        return true;
    }
    const char *at() const { return m_at; }

private:
    const char *m_at;
    const char *m_end;
};

// The record's text field from the table's text, cut as the field holds it.
void setText(char *field, size_t size, const char *text, size_t length)
{
    const size_t n = std::min(length, size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// The columns asked for, in the statement's order, and a row of them made a
// record again: a time of 0 is none, as ship keeps it; a flag for each
// value there, as the store sets them.
class Crecord_decoder {
public:
    explicit Crecord_decoder(Cclickhouse_columns columns)
    {
        for (int c = 0; c <= CHC_FEE; ++c) {
            if (columns & ClickhouseColumnBit(c))
                m_columns.push_back(c);
        }
    }

    std::string select() const
    {
        std::string list;
        for (int c : m_columns)
            list += (list.empty() ? "" : ", ") + name(c);
        return list;
    }

    // One row from reader into record, which holds the last row read or
    // was reset: only the columns asked for are written, and the flags
    // anew. False when the buffer ends first.
    bool row(Crow_reader &reader, Ccdr_record &record) const
    {
        record.flags = 0;
        const char *address = nullptr;
        size_t addressLength = 0;
        bool hasAddress = false;
        for (int c : m_columns) {
            if (c == CHC_FEE) {
                uint64_t value;
                if (!reader.fixed(value, 4))
                    return false;
                CdrSetNumber(record, kCdrCsvFee, static_cast<uint32_t>(value));
                continue;
            }
            const Ccdr_column &column = kCdrColumns[c];
            uint64_t value = 0;
            const char *text = nullptr;
            size_t length = 0;
            switch (column.value) {
            case CDRV_TIME:
                if (!reader.fixed(value, 4))
                    return false;
                CdrTimeOf(record, column) = static_cast<int64_t>(value);
                if (value != 0)
                    record.flags |= column.flag;
                break;
            case CDRV_NUMBER:
                if (!reader.fixed(value, 4))
                    return false;
                CdrSetNumber(record, column, static_cast<uint32_t>(value));
                if (c == CDRC_DIRECTION || value != 0)
                    record.flags |= column.flag;
                break;
            case CDRV_TEXT:
                if (!reader.text(text, length))
                    return false;
                setText(CdrMemberOf(record, column), column.size, text, length);
                if (ZubStrIsBlank(CdrMemberOf(record, column)) == ZUB_FALSE)
                    record.flags |= column.flag;
                break;
            case CDRV_ADDRESS:
                if (!reader.text(address, addressLength))
                    return false;
                hasAddress = true;
                break;
            }
        }
        if (hasAddress) {
            // The table keeps the one address the record shows; the
            // direction, when read, says which of the two it was.
            const bool a = record.direction == 0;
            char *kept = a ? record.address_a : record.address_b;
            (a ? record.address_b : record.address_a)[0] = '\0';
            setText(kept, sizeof record.address_a, address, addressLength);
            if (ZubStrIsBlank(kept) == ZUB_FALSE)
                record.flags |= a ? CDRF_ADDRESS_A : CDRF_ADDRESS_B;
        }
        return true;
    }

private:
    std::vector<int> m_columns;
};

// Enough pieces that the first comes soon and the server's work overlaps
// the reader's, few enough that each is one sort of many rows: over nine
// million rows on two shards, pieces of a million took three quarters of
// the time of pieces of a quarter of that, and pieces of four million more.
const uint64_t kPieceRows = 1048576;
const uint64_t kPieces = 256;

// Asks for the pieces on a few threads, each with a client of its own, so
// that the server works on several at once; each answer is buffered whole
// (the server's failure is never taken for rows), and the reader takes
// them in their order, the threads at most a few pieces ahead of it.
class Cpiece_fetcher {
public:
    Cpiece_fetcher(const Cclickhouse_records &records, const std::vector<std::string> &statements)
        : m_statements(statements)
    {
        const size_t threads = std::min(kFetchers, statements.size() > 1 ? statements.size() : 0);
        for (size_t t = 0; t < threads; ++t) {
            std::unique_ptr<Cclickhouse_client> client = records.connect([this] { return m_quit.load(); });
            if (!client)
                break;
            m_clients.push_back(std::move(client));
        }
        for (size_t t = 0; t < m_clients.size(); ++t)
            m_threads.emplace_back([this, t] { fetch(*m_clients[t]); });
    }
    ~Cpiece_fetcher()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    bool running() const { return !m_threads.empty(); }

    // The next piece's rows, in order, in place of the piece body held,
    // whose room a later piece reuses; false after wait without it (error
    // set when the server failed).
    bool next(std::string &body, std::string &error, std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, wait, [this] { return m_bodies.count(m_taken) > 0 || !m_error.empty(); });
        const auto it = m_bodies.find(m_taken);
        if (it == m_bodies.end()) {
            error = m_error;
            return false;
        }
        body.swap(it->second);
        if (it->second.capacity() > 0)
            m_spare.push_back(std::move(it->second));
        m_bodies.erase(it);
        ++m_taken;
        m_changed.notify_all();
        return true;
    }

private:
    static constexpr size_t kFetchers = 4;
    static constexpr size_t kAhead = kFetchers + 1;

    void fetch(Cclickhouse_client &client)
    {
        for (;;) {
            size_t piece = 0;
            std::string body;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_quit || m_claimed < m_taken + kAhead; });
                if (m_quit || m_claimed >= m_statements.size() || !m_error.empty())
                    return;
                piece = m_claimed++;
                if (!m_spare.empty()) {
                    body.swap(m_spare.back());
                    m_spare.pop_back();
                }
            }
            body.clear();
            Cclickhouse_request request;
            request.statement = m_statements[piece];
            request.timeout = std::chrono::hours(1);
            request.onData = [&body](const char *data, size_t length) {
                body.append(data, length);
                return true;
            };
            Cclickhouse_answer answer = client.run(request);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!answer.ok) {
                if (m_error.empty())
                    m_error = answer.error.empty() ? "the server failed" : answer.error;
            } else {
                m_bodies[piece] = std::move(body);
            }
            m_changed.notify_all();
            if (!answer.ok)
                return;
        }
    }

    const std::vector<std::string> &m_statements;
    std::vector<std::unique_ptr<Cclickhouse_client>> m_clients;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<size_t, std::string> m_bodies; // fetched, not taken yet
    // Pieces' bodies the reader is done with: tens of megabytes each, which
    // as fresh memory cost the system a fault every few kilobytes again.
    std::vector<std::string> m_spare;
    size_t m_claimed = 0;                   // pieces a thread has begun
    size_t m_taken = 0;                     // pieces the reader has
    std::string m_error;
};

} // namespace

bool ClickhouseFilterCondition(const Ccdr_filter &filter, std::string &condition, std::string &error)
{
    Ccdr_filter_bounds bounds;
    if (!CdrFilterBounds(filter, bounds)) {
        const std::vector<Ccdr_filter_problem> problems = CdrCheckFilter(filter);
        error = problems.empty() ? "the criteria cannot run" : problems.front().message;
        return false;
    }
    std::vector<std::string> parts;
    if (!filter.number.empty()) {
        const int numbers[3] = {CDRC_CALLER_NUMBER, CDRC_DIALED_NUMBER, CDRC_CALLED_NUMBER};
        std::string any;
        for (int c = 0; c < 3; ++c) {
            if (CdrFilterLooksAt(filter.where, c))
                any += (any.empty() ? "" : " OR ") + numberCondition(filter, numbers[c]);
        }
        parts.push_back("(" + any + ")");
    }
    if (!filter.anyLine)
        parts.push_back(name(CDRC_EXTERNAL_LINE) + " = " + ClickhouseQuoteString(filter.line));
    if (!filter.anyDirection)
        parts.push_back(name(CDRC_DIRECTION) + " = " + std::to_string(nearer(filter.direction)));
    // Durations are signed 32-bit numbers there as in the store.
    const std::string duration = name(CDRC_DURATION);
    if (filter.answered == Ccdr_filter::ANSWERED)
        parts.push_back(duration + " > 0");
    if (filter.answered == Ccdr_filter::NOT_ANSWERED)
        parts.push_back(duration + " <= 0");
    if (bounds.hasDurationFrom)
        parts.push_back(duration + " >= " + std::to_string(nearer(bounds.durationFrom)));
    if (bounds.hasDurationTo)
        parts.push_back(duration + " <= " + std::to_string(nearer(bounds.durationTo)));
    if (bounds.hasSetupFrom || bounds.hasSetupTo) {
        // A record without a setup time (0 there) meets no bound. Compared
        // as the column itself, so that the server reads only the months
        // and days the bounds take in.
        const int64_t from = std::max<int64_t>(bounds.hasSetupFrom ? bounds.setupFrom : 1, 1);
        const int64_t to = std::min<int64_t>(bounds.hasSetupTo ? bounds.setupTo : UINT32_MAX, UINT32_MAX);
        const std::string setup = name(CDRC_SETUP_TIME);
        if (from > to)
            parts.push_back("0");
        else
            parts.push_back(setup + " >= toDateTime(" + std::to_string(from) + ") AND " + setup + " <= toDateTime(" +
                            std::to_string(to) + ")");
    }
    condition.clear();
    for (const std::string &part : parts)
        condition += (condition.empty() ? "" : " AND ") + part;
    if (condition.empty())
        condition = "1";
    return true;
}

Cclickhouse_columns ClickhouseStatsColumns(const Ccdr_group_by &groupBy)
{
    Cclickhouse_columns columns = ClickhouseColumnBit(CDRC_SETUP_TIME) | ClickhouseColumnBit(CDRC_ALERT_TIME) |
                                  ClickhouseColumnBit(CDRC_CONNECT_TIME) | ClickhouseColumnBit(CDRC_RELEASE_TIME) |
                                  ClickhouseColumnBit(CDRC_DURATION) | ClickhouseColumnBit(CDRC_EXTERNAL_LINE);
    switch (groupBy.kind) {
    case Ccdr_group_by::DIRECTION: columns |= ClickhouseColumnBit(CDRC_DIRECTION); break;
    case Ccdr_group_by::SERVICE: columns |= ClickhouseColumnBit(CDRC_SERVICE); break;
    case Ccdr_group_by::CALLER_PREFIX: columns |= ClickhouseColumnBit(CDRC_CALLER_NUMBER); break;
    case Ccdr_group_by::CALLED_PREFIX: columns |= ClickhouseColumnBit(CDRC_CALLED_NUMBER); break;
    default: break;
    }
    return columns;
}

Cclickhouse_records::Cclickhouse_records(Cclickhouse_client &client, std::string database,
                                         Cclickhouse_connect connect)
    : m_client(client), m_database(std::move(database)), m_connect(std::move(connect)), m_pieceRows(kPieceRows)
{
}

std::unique_ptr<Cclickhouse_client> Cclickhouse_records::connect(std::function<bool()> abandon) const
{
    return m_connect ? m_connect(std::move(abandon)) : nullptr;
}

bool Cclickhouse_records::run(const std::string &statement, std::string &body, std::string &error)
{
    Cclickhouse_request request;
    request.statement = statement;
    request.timeout = std::chrono::minutes(10);
    const Cclickhouse_answer answer = m_client.run(request);
    if (!answer.ok) {
        error = answer.error;
        return false;
    }
    body = answer.body;
    return true;
}

bool Cclickhouse_records::locate(std::string &error)
{
    std::string body;
    if (!run("SELECT name FROM system.tables WHERE database = " + ClickhouseQuoteString(m_database) +
                 " AND name IN (" + ClickhouseQuoteString(kClickhouseTable) + ", " +
                 ClickhouseQuoteString(kClickhouseClusterTable) + ") FORMAT TabSeparated",
             body, error))
        return false;
    const std::string cluster = std::string(kClickhouseClusterTable) + "\n";
    m_cluster = body.find(cluster) == 0 || body.find("\n" + cluster) != std::string::npos;
    const bool own = body.find(std::string(kClickhouseTable) + "\n") == 0 ||
                     body.find("\n" + std::string(kClickhouseTable) + "\n") != std::string::npos;
    if (!m_cluster && !own) {
        error = "database " + m_database + " has no table " + kClickhouseTable + " (tallix-report ship makes it)";
        return false;
    }
    m_table = ClickhouseQuoteName(m_database) + "." + (m_cluster ? kClickhouseClusterTable : kClickhouseTable);
    return true;
}

bool Cclickhouse_records::count(const std::string &condition, uint64_t &records, std::string &error)
{
    std::string body;
    if (!run("SELECT count() FROM " + m_table + " WHERE " + condition + " FORMAT TabSeparated", body, error))
        return false;
    records = std::strtoull(body.c_str(), nullptr, 10);
    return true;
}

bool Cclickhouse_records::firstSetup(int64_t &time, bool &found, std::string &error)
{
    const std::string setup = name(CDRC_SETUP_TIME);
    std::string body;
    if (!run("SELECT count(), toUInt32(min(" + setup + ")) FROM " + m_table + " WHERE toUInt32(" + setup +
                 ") != 0 FORMAT TabSeparated",
             body, error))
        return false;
    const size_t tab = body.find('\t');
    found = std::strtoull(body.c_str(), nullptr, 10) > 0 && tab != std::string::npos;
    time = found ? static_cast<int64_t>(std::strtoull(body.c_str() + tab + 1, nullptr, 10)) : 0;
    return true;
}

bool Cclickhouse_records::busiest(const std::string &condition, int column, std::vector<Ccdr_number_stats> &top,
                                  std::string &error)
{
    // Counted as the statistics count a record: a duration is unsigned
    // there, so any but 0 is answered.
    const std::string number = name(column), duration = name(CDRC_DURATION);
    std::string body;
    if (!run("SELECT " + number + ", count() AS calls, countIf(" + duration + " != 0), sum(toUInt64(toUInt32(" +
                 duration + "))) FROM " + m_table + " WHERE (" + condition + ") AND NOT " + blank(column) +
                 " GROUP BY " + number + " ORDER BY calls DESC, " + number + " LIMIT " +
                 std::to_string(kCdrStatsTopNumbers) + " FORMAT RowBinary",
             body, error))
        return false;
    top.clear();
    Crow_reader reader(body.data(), body.size());
    while (reader.at() != body.data() + body.size()) {
        const char *text = nullptr;
        size_t length = 0;
        uint64_t calls = 0, answered = 0, talk = 0;
        if (!reader.text(text, length) || !reader.fixed(calls, 8) || !reader.fixed(answered, 8) ||
            !reader.fixed(talk, 8)) {
            error = "the server's answer ends within a row";
            return false;
        }
        Ccdr_number_stats stats;
        stats.number.assign(text, length);
        stats.counts.calls = static_cast<int64_t>(calls);
        stats.counts.answered = static_cast<int64_t>(answered);
        stats.counts.talkSeconds = static_cast<int64_t>(talk);
        top.push_back(stats);
    }
    return true;
}

bool Cclickhouse_records::choices(std::vector<std::string> &lines, std::vector<int64_t> &directions,
                                  std::string &error)
{
    const std::string line = name(CDRC_EXTERNAL_LINE), direction = name(CDRC_DIRECTION);
    std::string body;
    if (!run("SELECT DISTINCT " + line + " FROM " + m_table + " ORDER BY " + line + " FORMAT RowBinary", body, error))
        return false;
    lines.clear();
    Crow_reader reader(body.data(), body.size());
    const char *text = nullptr;
    size_t length = 0;
    while (reader.text(text, length))
        lines.emplace_back(text, length);
    if (!run("SELECT DISTINCT toInt64(" + direction + ") AS d FROM " + m_table + " ORDER BY d FORMAT RowBinary", body,
             error))
        return false;
    directions.clear();
    Crow_reader numbers(body.data(), body.size());
    uint64_t value = 0;
    while (numbers.fixed(value, 8))
        directions.push_back(static_cast<int64_t>(value));
    return true;
}

bool Cclickhouse_records::pieces(const std::string &condition, std::vector<std::string> &pieces, std::string &error)
{
    const std::string column = name(CDRC_SETUP_TIME), setup = "toUInt32(" + column + ")";
    std::string body;
    if (!run("SELECT count(), countIf(" + setup + " = 0), minIf(" + setup + ", " + setup + " != 0), max(" + setup +
                 ") FROM " + m_table + " WHERE " + condition + " FORMAT TabSeparated",
             body, error))
        return false;
    uint64_t counts[4] = {};
    const char *at = body.c_str();
    for (uint64_t &n : counts) {
        char *end = nullptr;
        n = std::strtoull(at, &end, 10);
        at = *end ? end + 1 : end;
    }
    const uint64_t timed = counts[0] - std::min(counts[0], counts[1]), first = counts[2], last = counts[3];
    pieces.clear();
    if (counts[1] > 0)
        pieces.push_back(column + " = toDateTime(0)");
    if (timed == 0 || last < first)
        return true;
    // Equal spans of time; a busy one holds more, which costs only memory.
    const uint64_t parts = std::max<uint64_t>(1, std::min<uint64_t>(kPieces, timed / m_pieceRows));
    const uint64_t span = (last - first) / parts + 1;
    for (uint64_t from = first; from <= last; from += span) {
        const uint64_t to = std::min(last, from + span - 1);
        // The column itself compared: the table's order finds the span.
        pieces.push_back(column + " >= toDateTime(" + std::to_string(from) + ") AND " + column + " <= toDateTime(" +
                         std::to_string(to) + ")");
        if (to == last)
            break;
    }
    return true;
}

bool Cclickhouse_records::read(const std::string &condition, Cclickhouse_columns columns, Order order,
                               const std::function<void(const Ccdr_record &)> &onRecord,
                               const std::function<bool(uint64_t records)> &keepOn, bool &stopped,
                               std::string &error)
{
    stopped = false;
    std::vector<std::string> parts;
    if (!pieces(condition, parts, error))
        return false;
    const Crecord_decoder decoder(columns);
    const char *way = order == NEWEST_FIRST ? " DESC" : "";
    std::string sort = name(CDRC_SETUP_TIME) + way;
    if (order != SETUP_TIME)
        sort += ", " + name(CHC_SOURCE_NAME) + way + ", " + name(CHC_RECORD_NO) + way;
    if (order == NEWEST_FIRST)
        std::reverse(parts.begin(), parts.end());
    std::vector<std::string> statements;
    for (const std::string &part : parts)
        statements.push_back("SELECT " + decoder.select() + " FROM " + m_table + " WHERE (" + condition + ") AND " +
                             part + " ORDER BY " + sort + " FORMAT RowBinary");

    uint64_t records = 0;
    Ccdr_record record;
    record.reset();
    // Takes the whole rows of data apart; what is left is a row begun.
    const auto takeApart = [&](const char *data, size_t length) -> size_t {
        Crow_reader reader(data, length);
        const char *whole = data;
        while (decoder.row(reader, record)) {
            whole = reader.at();
            onRecord(record);
            if (++records % 4096 == 0 && keepOn && !keepOn(records)) {
                stopped = true;
                break;
            }
        }
        return static_cast<size_t>(whole - data);
    };

    Cpiece_fetcher fetcher(*this, statements);
    std::string body;
    for (size_t i = 0; i < statements.size() && !stopped; ++i) {
        if (fetcher.running()) {
            // Waiting for the server is time the caller may use (a window
            // kept painted) and a chance to stop.
            while (!fetcher.next(body, error, std::chrono::milliseconds(100))) {
                if (!error.empty())
                    return false;
                if (keepOn && !keepOn(records)) {
                    stopped = true;
                    return true;
                }
            }
        } else {
            // One client: each piece streams, taken apart as it comes.
            std::string carried;
            Cclickhouse_request request;
            request.statement = statements[i];
            request.timeout = std::chrono::hours(1);
            request.onData = [&](const char *data, size_t length) {
                if (carried.empty()) {
                    const size_t used = takeApart(data, length);
                    carried.assign(data + used, length - used);
                } else {
                    carried.append(data, length);
                    carried.erase(0, takeApart(carried.data(), carried.size()));
                }
                return !stopped;
            };
            const Cclickhouse_answer answer = m_client.run(request);
            if (stopped)
                return true;
            if (!answer.ok) {
                error = answer.error;
                return false;
            }
            body.swap(carried);
        }
        if (body.size() != takeApart(body.data(), body.size()) && !stopped) {
            error = "the server's answer ends within a row";
            return false;
        }
    }
    if (keepOn && !stopped)
        keepOn(records);
    return true;
}

bool ClickhouseStats(Cclickhouse_records &records, const std::string &condition, const Ccdr_group_by &groupBy,
                     const std::function<bool(uint64_t records)> &keepOn, Ccdr_stats &stats, bool &stopped,
                     std::string &error)
{
    stopped = false;
    uint64_t count = 0;
    if (!records.count(condition, count, error))
        return false;
    // The busiest numbers are the server's work alone: on a client of
    // their own, while the calls stream, where there is one.
    std::vector<Ccdr_number_stats> busiest[2];
    std::string busiestError;
    std::atomic<bool> quit{false};
    const std::unique_ptr<Cclickhouse_client> side = records.connect([&quit] { return quit.load(); });
    const auto countBusiest = [&](Cclickhouse_records &on) {
        if (!on.locate(busiestError) || !on.busiest(condition, CDRC_CALLER_NUMBER, busiest[0], busiestError))
            return;
        on.busiest(condition, CDRC_CALLED_NUMBER, busiest[1], busiestError);
    };
    std::thread counting;
    std::unique_ptr<Cclickhouse_records> sideRecords;
    if (side) {
        sideRecords.reset(new Cclickhouse_records(*side, records.database()));
        counting = std::thread([&] { countBusiest(*sideRecords); });
    }
    Ccdr_stats_builder builder(groupBy);
    builder.countNumbersElsewhere();
    builder.reserve(static_cast<size_t>(count));
    const bool read =
        records.read(condition, ClickhouseStatsColumns(groupBy), Cclickhouse_records::SETUP_TIME,
                     [&builder](const Ccdr_record &record) { builder.add(record); }, keepOn, stopped, error);
    quit = !read || stopped;
    if (counting.joinable())
        counting.join();
    else if (read && !stopped)
        countBusiest(records);
    if (!read || stopped)
        return read;
    if (!busiestError.empty()) {
        error = busiestError;
        return false;
    }
    builder.giveBusiest(std::move(busiest[0]), std::move(busiest[1]));
    stats = builder.finish();
    return true;
}
