/*
 * Collects call records as RowBinary rows and inserts them batch by batch into a ClickHouse table,
 * on one server or over a cluster, leaving out what is already stored. prepare() makes and checks
 * the tables, beginSource() gives each file an index, and add() appends rows to m_data and calls
 * flush() when the batch is full. flush() waits out running inserts, looks up which rows are there
 * and sends the others. These server steps run inside persist(), which repeats them with growing
 * pauses; once it gives up, m_gaveUp makes add() and flush() return false. The caller has to flush
 * the last, partly filled batch.
 */
#include "tallix/core/cdr_ship.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "tallix/core/cdr_record.h"
#include "tallix/core/clickhouse_table.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

using Cclock = std::chrono::steady_clock;

// Every insert of a shipper is named so; what an earlier run left running
// is found by it.
const char kQueryIdPrefix[] = "tallix-ship-";

std::string seconds(std::chrono::milliseconds ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}

std::string hex(uint64_t value)
{
    // Sixteen digits, padded with zeros, and the terminator fill this exactly.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

} // namespace

// Latches the request: once m_asked has returned true it is not called again, and the deadline
// stays at that moment plus m_grace. Asking anew each time would push the deadline on with every
// call.
bool Ccdr_ship_stop::asked()
{
    if (!m_seen && m_asked && m_asked()) {
        m_seen = true;
        m_deadline = Cclock::now() + m_grace;
    }
    return m_seen;
}

bool Ccdr_ship_stop::overdue()
{
    return asked() && Cclock::now() >= m_deadline;
}

// While no stop is asked for this is time_point::max(), so callers compare against it without a
// special case. It polls asked(), so calling it can itself start the grace period.
Cclock::time_point Ccdr_ship_stop::deadline()
{
    return asked() ? m_deadline : Cclock::time_point::max();
}

Ccdr_shipper::Ccdr_shipper(Cclickhouse_client &client, Ccdr_ship_settings settings,
                           std::function<void(const std::string &)> say)
    : m_client(client), m_settings(std::move(settings)), m_say(std::move(say))
{
}

// Rows are inserted and looked up through this same name, so with a cluster findStored() sees the
// rows of every shard.
std::string Ccdr_shipper::table() const
{
    return ClickhouseQuoteName(m_settings.database) + "." +
           (m_settings.cluster.empty() ? kClickhouseTable : kClickhouseClusterTable);
}

std::string Ccdr_shipper::processes() const
{
    // An insert through the cluster's table goes on to the other shards
    // under the first one's name.
    return m_settings.cluster.empty() ? "system.processes"
                                      : "cluster(" + ClickhouseQuoteString(m_settings.cluster) + ", system.processes)";
}

Cclickhouse_answer Ccdr_shipper::run(const std::string &statement, std::chrono::milliseconds timeout)
{
    Cclickhouse_request request;
    request.statement = statement;
    request.timeout = timeout;
    return m_client.run(request);
}

// Runs step until it succeeds, retryFor has passed, or the next pause would reach the stop's
// deadline. The time is checked only after a failed try, so step runs at least once and a slow try
// can overrun retryFor. With a firstPause of 1 s and a longestPause of 5 s the pauses are 1, 2, 4,
// 5, 5 s. A failing step must fill why, which goes into the message.
bool Ccdr_shipper::persist(const std::string &what, const std::function<bool(std::string &why)> &step)
{
    if (m_gaveUp)
        return false;
    std::chrono::milliseconds pause = m_settings.firstPause;
    const Cclock::time_point start = Cclock::now();
    for (;;) {
        std::string why;
        if (step(why))
            return true;
        const Cclock::time_point now = Cclock::now();
        const Cclock::time_point stopBy =
            m_settings.stop ? m_settings.stop->deadline() : Cclock::time_point::max();
        // With 3 s left until the deadline and a pause of 4 s it gives up now instead of sleeping
        // for nothing. Without a stop, stopBy is the largest time and this half never holds.
        if (now - start >= m_settings.retryFor || now + pause >= stopBy) {
            m_say(what + ": " + why + "; given up");
            // Later calls return at once without running their step, so a dead server costs
            // retryFor once and not again for each batch.
            m_gaveUp = true;
            return false;
        }
        m_say(what + ": " + why + "; trying again in " + seconds(pause));
        // Slept in short steps, so that a stop asked for meanwhile is seen.
        const Cclock::time_point until = now + pause;
        for (Cclock::time_point at = now; at < until; at = Cclock::now()) {
            // deadline() polls the stop at each short step, so the grace period can begin during
            // the sleep. When it runs out the sleep ends early, step gets one last try, and the
            // check above then gives up.
            if (m_settings.stop && at >= m_settings.stop->deadline())
                break;
            std::this_thread::sleep_for(std::min<Cclock::duration>(until - at, std::chrono::milliseconds(50)));
        }
        pause = std::min(pause * 2, m_settings.longestPause);
    }
}

// Each statement is a query or an IF NOT EXISTS, so persist() can start again from the top after a
// failure part way. With a cluster the order matters: the shards' own tables are checked before
// the table over them is made.
bool Ccdr_shipper::makeTables(std::string &why)
{
    const std::string &db = m_settings.database;
    for (const std::string &statement : {ClickhouseCreateDatabase(db), ClickhouseCreateTable(db)}) {
        const Cclickhouse_answer answer = run(statement);
        if (!answer.ok) {
            why = answer.error;
            return false;
        }
    }
    if (m_settings.cluster.empty())
        return true;
    const std::string cluster = ClickhouseQuoteString(m_settings.cluster);
    // A cluster table cannot make the tables of the other shards: each
    // shard needs its own, from dist/clickhouse/cdr.sql.
    const Cclickhouse_answer shards =
        run("SELECT uniqExact(shard_num), (SELECT count() FROM cluster(" + cluster +
            ", system.tables) WHERE database = " + ClickhouseQuoteString(db) + " AND name = " +
            ClickhouseQuoteString(kClickhouseTable) + ") FROM system.clusters WHERE cluster = " + cluster);
    if (!shards.ok) {
        why = shards.error;
        return false;
    }
    long all = 0, having = 0;
    // The body is one line of two numbers: "3\t2" means three shards configured and the table
    // found on two, so one lacks it. Zero shards must be refused here, since 0 < 0 would let it
    // pass the next check.
    if (std::sscanf(shards.body.c_str(), "%ld\t%ld", &all, &having) != 2 || all == 0) {
        why = "the server's config names no cluster '" + m_settings.cluster + "' (remote_servers)";
        return false;
    }
    if (having < all) {
        why = std::to_string(all - having) + " of the " + std::to_string(all) + " shards of '" + m_settings.cluster +
              "' have no table " + db + "." + kClickhouseTable + " (dist/clickhouse/cdr.sql makes it)";
        return false;
    }
    const Cclickhouse_answer made = run(ClickhouseCreateClusterTable(db, m_settings.cluster));
    if (!made.ok) {
        why = made.error;
        return false;
    }
    // A cluster table made before over another cluster would send elsewhere.
    const Cclickhouse_answer engine =
        run("SELECT engine_full FROM system.tables WHERE database = " + ClickhouseQuoteString(db) +
            " AND name = " + ClickhouseQuoteString(kClickhouseClusterTable));
    if (!engine.ok) {
        why = engine.error;
        return false;
    }
    // The cluster's name may stand bare, in backquotes or in single quotes, so each form is tried.
    // The comma belongs to the pattern: without it "east" would also match a table over "east2".
    if (engine.body.find("Distributed(" + m_settings.cluster + ",") == std::string::npos &&
        engine.body.find("Distributed(" + ClickhouseQuoteName(m_settings.cluster) + ",") == std::string::npos &&
        engine.body.find("Distributed(" + cluster + ",") == std::string::npos) {
        why = db + "." + kClickhouseClusterTable + " is over another cluster: " + engine.body;
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        return false;
    }
    return true;
}

// Has to succeed before records are added, as flush() makes no tables. A failure here sets
// m_gaveUp, and add() then refuses every record.
bool Ccdr_shipper::prepare()
{
    return persist("the tables", [this](std::string &why) { return makeTables(why); });
}

// The index returned is what add() takes and what each row of m_rows keeps, so entries of
// m_sources must not be removed or reordered.
int Ccdr_shipper::beginSource(const std::string &name)
{
    Csource source;
    source.name = name;
    m_sources.push_back(source);
    return static_cast<int>(m_sources.size() - 1);
}

// The index must come from beginSource(), and a file's records must come in the file's order from
// its first on, since their places are counted here. False means the shipper has given up, perhaps
// in the flush this record set off.
bool Ccdr_shipper::add(int index, const Ccdr_record &record)
{
    if (m_gaveUp)
        return false;
    Csource &source = m_sources[static_cast<size_t>(index)];
    // The id is a hash of the file's first record, not of its name. A file read again from the
    // start, even under another name, gets the same id and places, and by these findStored()
    // recognises its rows.
    if (!source.known) {
        source.id = ClickhouseSourceId(record);
        source.known = true;
    }
    // The first row of a batch starts its age and resets the time range to extremes that any setup
    // time replaces.
    if (m_rows.empty()) {
        m_since = Cclock::now();
        m_earliest = UINT32_MAX;
        m_latest = 0;
    }
    // The same value goes into the row, so the range always covers what the table holds. A record
    // without a usable setup time counts as 0 and pulls m_earliest down to 0.
    const uint32_t setup = ClickhouseTime(record, CDRC_SETUP_TIME);
    m_earliest = std::min(m_earliest, setup);
    m_latest = std::max(m_latest, setup);
    ClickhouseAppendRow(m_data, record, source.id, source.name, source.next);
    // The size after appending is where this row ends; it begins where the one before ended. With
    // ends 120 and 250 the second row is bytes 120 to 249, which is how send() cuts single rows
    // out.
    m_rows.push_back(Crow{index, source.next, m_data.size()});
    ++source.next;
    ++m_records;
    // Checked after the row is in, so m_data can pass batchBytes by part of one row.
    if (m_rows.size() >= m_settings.batchRecords || m_data.size() >= m_settings.batchBytes)
        return flush();
    return true;
}

// add() looks at the batch's size but not its age. The caller has to ask this and then call
// flush(), or a few rows would wait in memory until more arrive.
bool Ccdr_shipper::due(Cclock::time_point now) const
{
    return !m_rows.empty() && now - m_since >= m_settings.batchAge;
}

// The row ends are offsets into m_data, so both must be emptied together.
void Ccdr_shipper::clearBatch()
{
    m_rows.clear();
    m_data.clear();
}

// Needs a batch that isn't empty; flush() returns before this when there are no rows.
std::string Ccdr_shipper::batchName() const
{
    // "records 0 to 65535 of day.cdr", or of several files
    const Crow &first = m_rows.front();
    const Crow &last = m_rows.back();
    std::string name = std::to_string(m_rows.size()) + " records (" + m_sources[size_t(first.source)].name + " " +
                       std::to_string(first.place);
    if (first.source == last.source)
        return name + " to " + std::to_string(last.place) + ")";
    return name + " to " + m_sources[size_t(last.source)].name + " " + std::to_string(last.place) + ")";
}

// The parts of an insert on other shards have names of their own but keep the first one's as
// initial_query_id, so both are matched. This query is sent without a name and doesn't count
// itself. Inserts of another shipper running now match too. False makes persist() pause and ask
// again.
bool Ccdr_shipper::noInsertRunning(std::string &why)
{
    // An insert that lost its sender (a run killed, a connection cut) may
    // still be storing rows: asked before it has ended, the server would
    // not show them yet, and they would be sent again.
    const std::string like = ClickhouseQuoteString(std::string(kQueryIdPrefix) + "%");
    const Cclickhouse_answer answer = run("SELECT count() FROM " + processes() + " WHERE query_id LIKE " + like +
                                          " OR initial_query_id LIKE " + like);
    if (!answer.ok) {
        why = answer.error;
        return false;
    }
    if (std::atoll(answer.body.c_str()) != 0) {
        why = "an insert of an earlier run still runs";
        return false;
    }
    return true;
}

// Sets there[i] to 1 when row i is in the table already or came earlier in this batch. With places
// 5 to 8 in the batch and 5 and 6 stored, there becomes 1, 1, 0, 0. On failure there is left
// unchanged.
bool Ccdr_shipper::findStored(std::vector<char> &there, std::string &why)
{
    // Each file's places in the batch, asked within the batch's setup
    // times: the table's order finds them without reading the rest.
    struct Cspan {
        uint64_t id, first, last;
    };
    // One span per file keeps the query short however many rows there are: places 90 to 99 of one
    // file and 0 to 4 of the next become two conditions.
    std::vector<Cspan> spans;
    std::unordered_map<int, size_t> spanOf;
    for (const Crow &row : m_rows) {
        const auto found = spanOf.find(row.source);
        if (found == spanOf.end()) {
            spanOf[row.source] = spans.size();
            spans.push_back({m_sources[size_t(row.source)].id, row.place, row.place});
        } else {
            Cspan &span = spans[found->second];
            span.first = std::min(span.first, row.place);
            span.last = std::max(span.last, row.place);
        }
    }
    const std::string setup = kCdrColumns[CDRC_SETUP_TIME].name;
    const std::string id = ClickhouseColumn(CHC_SOURCE_ID).name, no = ClickhouseColumn(CHC_RECORD_NO).name;
    std::string where;
    for (const Cspan &span : spans) {
        where += (where.empty() ? "(" : " OR (") + id + " = " + std::to_string(span.id) + " AND " + no +
                 " BETWEEN " + std::to_string(span.first) + " AND " + std::to_string(span.last) + ")";
    }
    const Cclickhouse_answer answer =
        run("SELECT " + id + ", " + no + " FROM " + table() + " WHERE " + setup + " BETWEEN toDateTime(" +
                std::to_string(m_earliest) + ", 'UTC') AND toDateTime(" + std::to_string(m_latest) + ", 'UTC') AND (" +
                where + ") FORMAT TabSeparated",
            std::chrono::seconds(60));
    if (!answer.ok) {
        why = answer.error;
        return false;
    }
    struct Chash {
        size_t operator()(const std::pair<uint64_t, uint64_t> &key) const
        {
            // Without the multiplication the pairs (1, 2) and (2, 1) would hash alike.
            return std::hash<uint64_t>()(key.first * 0x9e3779b97f4a7c15ull ^ key.second);
        }
    };
    std::unordered_set<std::pair<uint64_t, uint64_t>, Chash> stored;
    // Lines of "source_id TAB record_no"; anything else is no answer, and
    // taking it for one could leave records unsent.
    const char *p = answer.body.c_str();
    // An empty body is a good answer: none of the batch is stored.
    while (*p) {
        char *end = nullptr;
        const uint64_t source = std::strtoull(p, &end, 10);
        const bool tab = end != p && *end == '\t';
        // Steps over the tab only if there is one, so p can't run past the terminator when the
        // text breaks off after the first number.
        p = end + tab;
        const uint64_t place = std::strtoull(p, &end, 10);
        if (!tab || end == p || *end != '\n') {
            why = "an answer that is no list of records: " + answer.body.substr(0, 200);
            return false;
        }
        stored.insert({source, place});
        p = end + 1;
    }
    there.assign(m_rows.size(), 0);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // The same file given twice: its second reading is the first's.
        const std::pair<uint64_t, uint64_t> key{m_sources[size_t(m_rows[i].source)].id, m_rows[i].place};
        there[i] = !stored.insert(key).second;
    }
    return true;
}

// Inserts the rows whose there is 0. A false return doesn't prove that nothing was stored: the
// answer may have been lost after the server took the rows.
bool Ccdr_shipper::send(const std::vector<char> &there, std::string &why)
{
    Cclickhouse_request request;
    request.statement = "INSERT INTO " + table() + " FORMAT RowBinary";
    bool whole = true;
    for (char t : there)
        whole = whole && !t;
    if (whole) {
        request.data = m_data;
    } else {
        // Copies the rows wanted by their byte ranges: with ends 100, 220, 300 and there 0, 1, 0
        // it takes bytes 0 to 99 and 220 to 299. begin must move past skipped rows as well.
        size_t begin = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (!there[i])
                request.data.append(m_data, begin, m_rows[i].end - begin);
            begin = m_rows[i].end;
        }
    }
    // Through the cluster's table the rows are on their shards when the
    // answer comes, not queued on this server to be sent later.
    if (!m_settings.cluster.empty())
        request.settings.push_back({"insert_distributed_sync", "1"});
    // The prefix is what noInsertRunning() searches for. The process id and the growing m_inserts
    // give each try its own name, as the server refuses a name that is still running.
    request.queryId = kQueryIdPrefix + hex(m_sources[size_t(m_rows.front().source)].id) + "-" +
                      std::to_string(m_rows.front().place) + "-" + std::to_string(getpid()) + "-" +
                      std::to_string(++m_inserts);
    request.timeout = std::chrono::seconds(120);
    const Cclickhouse_answer answer = m_client.run(request);
    if (!answer.ok)
        why = answer.error;
    return answer.ok;
}

// The batch is cleared only after success. Each try looks up the stored rows anew: if an insert of
// 100 rows breaks off after 40 were stored, the next try sends the other 60. With nothing to send,
// the result still tells whether an earlier batch was given up.
bool Ccdr_shipper::flush()
{
    if (m_rows.empty())
        return !m_gaveUp;
    const bool done = persist("storing " + batchName(), [this](std::string &why) {
        // Asked before the first batch and again after a failed insert. In between, each insert of
        // this shipper has been answered before the next begins, so the query is spared.
        if (!m_checkedRunning && !noInsertRunning(why))
            return false;
        m_checkedRunning = true;
        std::vector<char> there;
        if (!findStored(there, why))
            return false;
        const int64_t before = std::count(there.begin(), there.end(), 1);
        // When every row is there already, nothing is sent and the batch counts as done.
        if (before < static_cast<int64_t>(m_rows.size()) && !send(there, why)) {
            // Some of it may be stored, or still being stored.
            m_checkedRunning = false;
            return false;
        }
        // Counted only when the whole step succeeds, so a repeated try isn't counted twice. Rows
        // that a failed try of this same run got stored count as stored before.
        m_storedBefore += before;
        m_stored += static_cast<int64_t>(m_rows.size()) - before;
        return true;
    });
    if (done)
        clearBatch();
    return done;
}
