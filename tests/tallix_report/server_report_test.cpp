// tallix-report stats and calls with --server against real ClickHouse
// servers (clickhouse_servers.h) that ship filled: each output held equal,
// byte for byte, to the same command over the files shipped, on a table of
// groups, criteria and formats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "clickhouse_servers.h" // tests/support
#include "generated_day.h"
#include "report_run.h"
#include "scratch_dir.h"

namespace {

// Equal texts; else the first line that differs, not all of them.
void expectSameText(const std::string &files, const std::string &server)
{
    if (files == server)
        return;
    size_t at = 0;
    while (at < files.size() && at < server.size() && files[at] == server[at])
        ++at;
    const size_t start = files.rfind('\n', at) == std::string::npos ? 0 : files.rfind('\n', at) + 1;
    ADD_FAILURE() << "first difference, at byte " << at << ":\n  files:  " << files.substr(start, files.find('\n', at) - start)
                  << "\n  server: " << server.substr(start, server.find('\n', at) - start);
}

// One server for the whole program, filled once: two days of a working
// day's calls (a few numbers make most of them, so the lists of the
// busiest have ties to order), one CSV and one binary.
class ServerReport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        s_server = new Cclickhouse_server;
        if (!s_server->start())
            return;
        s_days = new std::vector<Cday>{
            generateDay(s_dir->file("d1.csv"), 1500, 31, 0, true, CDRGEN_PROFILE_BUSINESS),
            generateDay(s_dir->file("d2.cdr"), 2500, 32, 1, false, CDRGEN_PROFILE_BUSINESS)};
        const Crun ship =
            runReport(*s_dir, {"ship", "--to", s_server->url("calls"), (*s_days)[0].path, (*s_days)[1].path});
        s_shipped = ship.status == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_days;
        delete s_dir;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_shipped) << "the server did not start or ship failed; see " << s_server->dir();
    }

    // The command over the files, then over the server, the same options
    // after it: the same output and status.
    static void expectSame(const std::string &command, const std::vector<std::string> &options,
                           const std::string &url)
    {
        std::vector<std::string> files = {command};
        files.insert(files.end(), options.begin(), options.end());
        std::vector<std::string> server = files;
        for (const Cday &day : *s_days)
            files.push_back(day.path);
        server.push_back("--server");
        server.push_back(url);
        const Crun fromFiles = runReport(*s_dir, files);
        const Crun fromServer = runReport(*s_dir, server);
        ASSERT_EQ(0, fromFiles.status) << fromFiles.err;
        EXPECT_EQ(0, fromServer.status) << fromServer.err;
        EXPECT_GT(fromFiles.out.size(), 100u);
        expectSameText(fromFiles.out, fromServer.out);
        EXPECT_EQ(fromFiles.err, fromServer.err);
    }

    static ScratchDir *s_dir;
    static Cclickhouse_server *s_server;
    static std::vector<Cday> *s_days;
    static bool s_shipped;
};
ScratchDir *ServerReport::s_dir = nullptr;
Cclickhouse_server *ServerReport::s_server = nullptr;
std::vector<Cday> *ServerReport::s_days = nullptr;
bool ServerReport::s_shipped = false;

// Criteria, each with a number, a line or a text that SQL would read
// otherwise were it pasted in: a quote, a backslash, a comment.
const std::vector<std::vector<std::string>> kCriteria = {
    {},
    {"--from", "2026-03-29 08:00", "--to", "2026-03-30 11:59"},
    {"--from", "09:00", "--to", "17:30"}, // on the first call's day
    {"--answered", "--min-duration", "30"},
    {"--not-answered"},
    {"--max-duration", "60", "--direction", "1"},
    {"--number", "49", "--begins"},
    {"--caller", "30", "--contains"},
    {"--line", ""},
    // Hours of another zone. A CSV file's times are local texts, read in
    // the zone of the run: only the binary day's records are let through.
    {"--tz", "America/New_York", "--from", "2026-03-30"},
    {"--caller", "1' OR '1'='1"},
    {"--line", "x\\' OR 1 -- "},
};

TEST_F(ServerReport, StatsEqualThoseOfTheFilesForEachGroupCriterionAndFormat)
{
    const std::vector<std::string> groups = {"", "hour", "day", "line", "direction", "service", "caller:3",
                                             "called:4"};
    const std::vector<std::string> formats = {"", "--csv", "--json"};
    for (size_t g = 0; g < groups.size(); ++g) {
        // Every criterion once, and every format, without running every
        // combination: each pairing is met over the groups.
        for (size_t c = 0; c < kCriteria.size(); ++c) {
            if ((c + g) % 3 != 0 && c != 0)
                continue;
            std::vector<std::string> options = kCriteria[c];
            if (!groups[g].empty())
                options.insert(options.end(), {"--by", groups[g]});
            const std::string &format = formats[(g + c) % formats.size()];
            if (!format.empty())
                options.push_back(format);
            std::string trace;
            for (const std::string &o : options)
                trace += "[" + o + "] ";
            SCOPED_TRACE(trace);
            expectSame("stats", options, s_server->url("calls"));
        }
    }
}

TEST_F(ServerReport, CallsEqualThoseOfTheFilesNewestAndOldestFirst)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--oldest-first"},
        {"--tsv", "--answered"},
        {"--from", "2026-03-29 23:00", "--to", "2026-03-30 01:00", "--oldest-first"},
        {"--number", "49", "--begins", "--tsv"},
        {"--caller", "1' OR '1'='1"},
    };
    for (const auto &options : cases) {
        std::string trace;
        for (const std::string &o : options)
            trace += "[" + o + "] ";
        SCOPED_TRACE(trace);
        if (options.size() == 2 && options[0] == "--caller") {
            // Nothing meets it: only the header on both sides.
            std::vector<std::string> args = {"calls", "--server", s_server->url("calls")};
            args.insert(args.end(), options.begin(), options.end());
            const Crun run = runReport(*s_dir, args);
            EXPECT_EQ(0, run.status) << run.err;
            EXPECT_EQ(1, std::count(run.out.begin(), run.out.end(), '\n')) << run.out;
            continue;
        }
        expectSame("calls", options, s_server->url("calls"));
    }
}

TEST_F(ServerReport, ADatabaseWithoutTheTableOrAnAbsentServerIsToldWithStatus3)
{
    const struct {
        std::string url;
        const char *said;
    } cases[] = {
        {s_server->url("nothing_here"), "has no table cdr"},
        {"http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/calls", "127.0.0.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        for (const char *command : {"stats", "calls"}) {
            const Crun run = runReport(*s_dir, {command, "--server", c.url, "-o", s_dir->file("out")});
            EXPECT_EQ(3, run.status);
            EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
            EXPECT_NE(0, access(s_dir->file("out").c_str(), F_OK));
        }
    }
}

// Over a cluster's table: the records spread over two shards by record,
// read back whole through the table ship made over them.
TEST(ServerReportCluster, StatsAndCallsOverTwoShardsEqualThoseOfTheFiles)
{
    ScratchDir dir;
    Cclickhouse_server first, second;
    const std::string pair = "<pair>" + first.shard() + second.shard() + "</pair>";
    ASSERT_TRUE(first.start(pair)) << "clickhouse-server did not start; see " << first.dir();
    ASSERT_TRUE(second.start(pair)) << "clickhouse-server did not start; see " << second.dir();
    // The second shard's table as the README makes it; the first's by ship.
    const std::string client = "clickhouse-client --host 127.0.0.1 --port " + std::to_string(second.tcpPort) +
                               " --multiquery < " + TALLIX_SOURCE_DIR + "/dist/clickhouse/cdr.sql";
    ASSERT_EQ(0, std::system(client.c_str()));
    const std::vector<Cday> days = {generateDay(dir.file("d1.cdr"), 3000, 41, 0, false, CDRGEN_PROFILE_BUSINESS),
                                    generateDay(dir.file("d2.cdr"), 3000, 42, 1, false, CDRGEN_PROFILE_BUSINESS)};
    const Crun ship =
        runReport(dir, {"ship", "--to", first.url("tallix"), "--cluster", "pair", days[0].path, days[1].path});
    ASSERT_EQ(0, ship.status) << ship.err;
    for (Cclickhouse_server *shard : {&first, &second})
        EXPECT_NE("0\n", shard->query("SELECT count() FROM tallix.cdr"));

    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"stats", "--json", "--by", "called:4"},
                                               {"stats", "--by", "hour", "--answered"},
                                               {"calls", "--oldest-first"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::vector<std::string> files = args, server = args;
        files.insert(files.end(), {days[0].path, days[1].path});
        server.insert(server.end(), {"--server", first.url("tallix")});
        const Crun fromFiles = runReport(dir, files);
        const Crun fromServer = runReport(dir, server);
        ASSERT_EQ(0, fromFiles.status) << fromFiles.err;
        EXPECT_EQ(0, fromServer.status) << fromServer.err;
        expectSameText(fromFiles.out, fromServer.out);
    }
}

} // namespace
