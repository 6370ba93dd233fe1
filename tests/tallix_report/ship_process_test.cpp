// tallix-report ship against real ClickHouse servers (clickhouse_servers.h):
// what the servers hold afterwards, row by row, against the records the
// test-file generator made, after runs killed at random points, a shard
// restarted, and a followed file appended to, torn and replaced while its
// server was restarted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clickhouse_servers.h" // tests/support
#include "generated_day.h"
#include "report_run.h"
#include "scratch_dir.h"
#include "spawn_child.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/clickhouse_url.h"
#include "test_support.h"

namespace {

std::string tsvField(const char *text)
{
    std::string out;
    for (const char *c = text; *c; ++c) {
        if (*c == '\t' || *c == '\n' || *c == '\\')
            out += *c == '\t' ? "\\t" : *c == '\n' ? "\\n" : "\\\\";
        else
            out += *c;
    }
    return out;
}

// The row the table should hold for a record, as kRowsQuery gives it,
// worked out from the generator's record alone.
std::string expectedRow(const std::string &name, size_t place, const Ccdr_gen_record &r)
{
    const auto time = [&](uint32_t flag, uint32_t value) { return std::to_string(r.flags & flag ? value : 0); };
    const char *address = r.flags & CDRGEN_ADDRESS_A ? r.address_a : r.flags & CDRGEN_ADDRESS_B ? r.address_b : "";
    std::ostringstream row;
    row << name << '\t' << place << '\t' << static_cast<int32_t>(r.direction) << '\t' << tsvField(r.caller_number)
        << '\t' << tsvField(r.dialed_number) << '\t' << tsvField(r.called_number) << '\t'
        << static_cast<int32_t>(r.duration) << '\t' << time(CDRGEN_SETUP_TIME, r.setup_time) << '\t'
        << time(CDRGEN_ALERT_TIME, r.alert_time) << '\t' << time(CDRGEN_CONNECT_TIME, r.connect_time) << '\t'
        << time(CDRGEN_RELEASE_TIME, r.release_time) << '\t' << tsvField(r.external_line) << '\t'
        << static_cast<int32_t>(r.service) << '\t' << tsvField(address) << '\t' << tsvField(r.FCI) << '\t' << r.fee;
    return row.str();
}

std::vector<std::string> expectedRows(const std::vector<Cday> &days)
{
    std::vector<std::string> rows;
    for (const Cday &day : days) {
        for (size_t i = 0; i < day.records.size(); ++i)
            rows.push_back(expectedRow(day.path, i, day.records[i]));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> serverRows(Cclickhouse_server &server, const std::string &table)
{
    const std::string text = server.query(
        "SELECT source_name, record_no, direction, caller_number, dialed_number, called_number, duration, "
        "toUInt32(setup_time), toUInt32(alert_time), toUInt32(connect_time), toUInt32(release_time), external_line, "
        "service, address, FCI, fee FROM " +
        table + " FORMAT TabSeparated");
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Every record once: the first row that differs is named.
void expectSameRows(const std::vector<std::string> &expected, const std::vector<std::string> &actual)
{
    EXPECT_EQ(expected.size(), actual.size());
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (mismatch.first != expected.end() || mismatch.second != actual.end()) {
        ADD_FAILURE() << "first difference:\n  expected "
                      << (mismatch.first != expected.end() ? *mismatch.first : "(no more rows)") << "\n  on server "
                      << (mismatch.second != actual.end() ? *mismatch.second : "(no more rows)");
    }
}

// ---- the address ----

struct Curl_case {
    const char *url;
    bool ok;
    const char *host;
    int port;
    const char *user;
    const char *database;
};

TEST(ShipUrl, ReadsAddressesAndRefusesPasswords)
{
    const Curl_case cases[] = {
        {"http://127.0.0.1:8124/cdr", true, "127.0.0.1", 8124, "", "cdr"},
        {"http://ops@ch1.example.org:8123/tallix", true, "ch1.example.org", 8123, "ops", "tallix"},
        {"http://ch1/tallix_2026", true, "ch1", 8123, "", "tallix_2026"},
        {"http://[::1]:9/t", true, "::1", 9, "", "t"},
        {"http://[::1]/t", true, "::1", 8123, "", "t"},
        {"http://ops:secret@ch1:8123/tallix", false, "", 0, "", ""}, // would show in ps
        {"https://ch1:8123/tallix", false, "", 0, "", ""},
        {"http://ch1:8123/", false, "", 0, "", ""},
        {"http://ch1:8123", false, "", 0, "", ""},
        {"http://ch1:port/tallix", false, "", 0, "", ""},
        {"http://ch1:70000/tallix", false, "", 0, "", ""},
        {"http://ch1:/tallix", false, "", 0, "", ""},
        {"http://ch1:8123/tal-lix", false, "", 0, "", ""},
        {"http://:8123/tallix", false, "", 0, "", ""},
        {"http://@ch1/tallix", false, "", 0, "", ""},
    };
    for (const Curl_case &c : cases) {
        SCOPED_TRACE(c.url);
        Cclickhouse_target target;
        std::string why;
        EXPECT_EQ(c.ok, ClickhouseParseUrl(c.url, target, why)) << why;
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(c.host, target.host);
        EXPECT_EQ(c.port, target.port);
        EXPECT_EQ(c.user, target.user);
        EXPECT_EQ(c.database, target.database);
    }
}

// ---- one server ----

TEST(ShipOneServer, StoresEachRecordOnceOverTwoRunsWithLocalTimesAsTheViewers)
{
    ScratchDir dir;
    Cclickhouse_server server;
    ASSERT_TRUE(server.start()) << "clickhouse-server did not start; see " << server.dir();
    const std::vector<Cday> days = {generateDay(dir.file("a.cdr"), 30000, 11, 0, false),
                                    generateDay(dir.file("b.csv"), 5000, 12, 1, true)};
    std::ofstream(dir.file("password")) << "s3cret\n";
    const std::vector<std::string> args = {"ship", "--to", server.url("calls", "shipper"), "--password-file",
                                           dir.file("password"), days[0].path, days[1].path};
    const size_t total = days[0].records.size() + days[1].records.size();

    const Crun first = runReport(dir, args);
    EXPECT_EQ(0, first.status) << first.err;
    EXPECT_NE(std::string::npos, first.out.find(std::to_string(total) + " stored now, 0 stored before")) << first.out;
    const Crun again = runReport(dir, args);
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_NE(std::string::npos, again.out.find("0 stored now, " + std::to_string(total) + " stored before"))
        << again.out;
    expectSameRows(expectedRows(days), serverRows(server, "calls.cdr"));

    // Seconds in UTC on the server, read in the viewer's zone (TZ of this
    // test) they are the viewer's texts.
    const std::string berlin =
        server.query("SELECT toString(setup_time, 'Europe/Berlin') FROM calls.cdr WHERE source_name = '" +
                     days[0].path + "' AND record_no < 3 ORDER BY record_no FORMAT TabSeparated");
    std::string viewer;
    for (size_t i = 0; i < 3; ++i) {
        Ccdr_record record;
        record.reset();
        record.flags = CDRF_SETUP_TIME;
        record.setup_time = days[0].records[i].setup_time;
        char text[CDR_TIME_TEXT_SIZE];
        CdrTimeText(record, CDRF_SETUP_TIME, text);
        viewer += std::string(text) + "\n";
    }
    EXPECT_EQ(viewer, berlin);
}

TEST(ShipOneServer, GivesUpWithStatus3OnARefusingOrAbsentServer)
{
    ScratchDir dir;
    Cclickhouse_server server;
    ASSERT_TRUE(server.start()) << "clickhouse-server did not start; see " << server.dir();
    const Cday day = generateDay(dir.file("a.cdr"), 100, 13, 0, false);
    std::ofstream(dir.file("wrong")) << "not-the-password\n";
    const struct {
        std::string url;
        std::vector<std::string> extra;
        const char *said;
    } cases[] = {
        {server.url("calls", "shipper"), {"--password-file", dir.file("wrong")}, "password"},
        {"http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/calls", {}, "trying again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<std::string> args = {"ship", "--to", c.url, "--retry-for", "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(day.path);
        const Crun run = runReport(dir, args);
        EXPECT_EQ(3, run.status);
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("given up")) << run.err;
    }
    // Not even the database was made.
    EXPECT_EQ("0\n", server.query("SELECT count() FROM system.databases WHERE name = 'calls'"));
}

// ---- a cluster of two shards ----

TEST(ShipCluster, KilledAtRandomPointsAndAShardRestartedStoresEachRecordOnce)
{
    ScratchDir dir;
    Cclickhouse_server first, second;
    const std::string pair = "<pair>" + first.shard() + second.shard() + "</pair>";
    ASSERT_TRUE(first.start(pair)) << "clickhouse-server did not start; see " << first.dir();
    ASSERT_TRUE(second.start(pair)) << "clickhouse-server did not start; see " << second.dir();
    // The second shard's table as the README makes it; the first's by ship.
    const std::string sql = std::string(TALLIX_SOURCE_DIR) + "/dist/clickhouse/cdr.sql";
    const std::string client = "clickhouse-client --host 127.0.0.1 --port " + std::to_string(second.tcpPort) +
                               " --multiquery < " + sql;
    ASSERT_EQ(0, std::system(client.c_str()));

    const std::vector<Cday> days = {generateDay(dir.file("d1.cdr"), 90000, 21, 0, false),
                                    generateDay(dir.file("d2.cdr"), 90000, 22, 1, false),
                                    generateDay(dir.file("d3.csv"), 40000, 23, 2, true)};
    std::vector<std::string> args = {"ship", "--to", first.url("tallix"), "--cluster", "pair"};
    for (const Cday &day : days)
        args.push_back(day.path);

    // Each run killed a random while after the servers' rows last grew:
    // while it reads, asks, sends, or waits for the shards' answer.
    std::mt19937 random(20260329);
    std::string rows = "0\n";
    for (int kill = 0; kill < 6; ++kill) {
        const pid_t pid = spawnReport(dir, args);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 500 && first.query("SELECT count() FROM tallix.cdr_cluster") == rows; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(random)));
        ::kill(pid, SIGKILL);
        WaitChild(pid);
        rows = first.query("SELECT count() FROM tallix.cdr_cluster");
        if (kill == 2) {
            second.stop();
            ASSERT_TRUE(second.start(pair));
        }
    }
    const Crun last = runReport(dir, args);
    EXPECT_EQ(0, last.status) << last.err;
    expectSameRows(expectedRows(days), serverRows(first, "tallix.cdr_cluster"));

    // Each file's records on both shards.
    for (Cclickhouse_server *shard : {&first, &second})
        EXPECT_EQ("3\n", shard->query("SELECT uniqExact(source_id) FROM tallix.cdr"));
    // The table ship made and the one of dist/clickhouse/cdr.sql are one.
    EXPECT_EQ(first.query("SHOW CREATE TABLE tallix.cdr"), second.query("SHOW CREATE TABLE tallix.cdr"));
    EXPECT_NE("", first.query("SHOW CREATE TABLE tallix.cdr"));
}

// ---- following ----

TEST(ShipFollow, GoesOnThroughAServerRestartATornRecordAndARotationThenStopsOnSigterm)
{
    ScratchDir dir;
    Cclickhouse_server server;
    ASSERT_TRUE(server.start()) << "clickhouse-server did not start; see " << server.dir();
    const std::string path = dir.file("today.cdr");
    const Cday day = generateDay(dir.file("whole.cdr"), 20000, 31, 0, false);
    const Cday next = generateDay(dir.file("next.cdr"), 3000, 32, 1, false);

    std::ofstream(path, std::ios::binary) << day.bytes.substr(0, day.bytes.size() / 4);
    const pid_t pid = spawnReport(dir, {"ship", "--to", server.url("calls"), "--follow", path});
    ASSERT_GT(pid, 0);
    const auto append = [&](size_t from, size_t to) {
        std::ofstream(path, std::ios::binary | std::ios::app) << day.bytes.substr(from, to - from);
    };
    const size_t quarter = day.bytes.size() / 4;
    // Pieces that end in the middle of records, one waiting a while.
    append(quarter, quarter + 1001);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    append(quarter + 1001, 2 * quarter);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    server.stop();
    append(2 * quarter, 3 * quarter + 77);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(server.start());
    append(3 * quarter + 77, day.bytes.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A new file under the name, as a writer's rotation leaves it.
    std::rename(next.path.c_str(), (path + ".new").c_str());
    std::rename((path + ".new").c_str(), path.c_str());

    // Until the server holds them all, within a bound; then a stop.
    const std::string all = std::to_string(day.records.size() + next.records.size()) + "\n";
    for (int i = 0; i < 300 && server.query("SELECT count() FROM calls.cdr") != all; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(0, WaitChild(pid)) << readBytes(dir.file("run.err"));

    Cday asFollowed = day, rotated = next;
    asFollowed.path = rotated.path = path;
    expectSameRows(expectedRows({asFollowed, rotated}), serverRows(server, "calls.cdr"));
}

} // namespace
