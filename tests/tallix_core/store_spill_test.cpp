// A store past its memory budget, going on in its temporary file, against
// the same records held in memory: every command reads the same from both,
// and the file is never seen in the directory and goes with the store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cdr_gen.h"
#include "cdr_write.h"
#include "generated_records.h"
#include "scratch_dir.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_export.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_quick_filters.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_report.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/sql_runner.h"
#include "tallix/core/store_temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The files this process has open in dir whose names are gone, with their
// sizes, as the system lists its descriptors; with private set to whether
// all of them are the user's alone to read and write.
std::vector<uintmax_t> namelessFilesIn(const std::string &dir, bool *isPrivate = nullptr)
{
    if (isPrivate)
        *isPrivate = true;
    std::vector<uintmax_t> sizes;
    std::error_code ec;
    const std::string prefix = fs::canonical(dir, ec).string() + "/";
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        const std::string target = fs::read_symlink(it->path(), linkEc).string();
        const std::string gone = " (deleted)";
        if (linkEc || target.rfind(prefix, 0) != 0 || target.size() < gone.size() ||
            target.compare(target.size() - gone.size(), gone.size(), gone) != 0)
            continue;
        std::error_code sizeEc;
        sizes.push_back(fs::file_size(it->path(), sizeEc)); // follows the link to the open file
        if (isPrivate && (fs::status(it->path(), sizeEc).permissions() & fs::perms::all) !=
                             (fs::perms::owner_read | fs::perms::owner_write))
            *isPrivate = false;
    }
    return sizes;
}

// Each record of the view as the table's texts, one line each, in order.
std::vector<std::string> viewLines(Ccdr_store &store, const Ccdr_view &view)
{
    std::vector<std::string> lines;
    std::string error;
    const bool ran = store.forEachRecord(
        view,
        [&lines](const Ccdr_record &record) {
            Ccdr_texts texts;
            texts.make(record);
            std::string line;
            for (int c = 0; c < CDR_COLUMNS; ++c)
                line += std::string(texts.cell[c]) + "|";
            lines.push_back(line);
            return true;
        },
        &error);
    EXPECT_TRUE(ran) << error;
    return lines;
}

std::vector<std::string> statsCells(Ccdr_store &store, const Ccdr_view &view, const Ccdr_group_by &by)
{
    Ccdr_stats stats;
    std::string error;
    EXPECT_TRUE(CdrStatsOfView(store, view, stats, &error, by)) << error;
    std::vector<std::string> cells;
    for (const Ccdr_stats_table &table : CdrStatsTables(stats)) {
        cells.push_back("# " + table.title);
        for (const auto &row : table.rows)
            for (const Ccdr_stats_cell &cell : row)
                cells.push_back(cell.text + "=" + cell.plain);
    }
    return cells;
}

std::string firstValue(Ccdr_store &store, const char *sql)
{
    Cdb_query query(store.database());
    return query.prepare(sql) == ERR_OK && query.step() == ERR_ROW ? query.getRow(0) : std::string();
}

class StoreSpill : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir.reset(new ScratchDir);
        ASSERT_TRUE(s_dir->ok());
        s_engineDir = s_dir->file("engine");
        fs::create_directory(s_engineDir);
        ASSERT_TRUE(CdrUseStoreTempDir(s_engineDir));

        // A working day: a few numbers make most calls, so that the top
        // numbers and the groups have ties and counts above one.
        const std::string file = s_dir->file("day.cdr");
        std::ofstream(file, std::ios::binary) << generatedBinary(generatorDefaults({0, 1, 2, 3, 4, 5}, 20000));
        s_sources = {Ccdr_import_source{file, "day.cdr"}};

        s_memory.reset(new Ccdr_store);
        s_spilled.reset(new Ccdr_store);
        // 20 000 records take some 5 MB of pages: 256 KiB is 16 of them.
        s_spilled->setMemoryBudget(256 << 10);
        ASSERT_EQ(CdrImportFiles(*s_memory, s_sources, true, nullptr).records, 20000);
        ASSERT_EQ(CdrImportFiles(*s_spilled, s_sources, true, nullptr).records, 20000);
    }
    static void TearDownTestSuite()
    {
        s_memory.reset();
        s_spilled.reset();
        CdrUseStoreTempDir(std::string());
        s_dir.reset();
    }

    static std::unique_ptr<ScratchDir> s_dir;
    static std::string s_engineDir;
    static std::vector<Ccdr_import_source> s_sources;
    static std::unique_ptr<Ccdr_store> s_memory, s_spilled;
};

std::unique_ptr<ScratchDir> StoreSpill::s_dir;
std::string StoreSpill::s_engineDir;
std::vector<Ccdr_import_source> StoreSpill::s_sources;
std::unique_ptr<Ccdr_store> StoreSpill::s_memory, StoreSpill::s_spilled;

TEST_F(StoreSpill, PastItsBudgetTheStoreGoesOnInANamelessFileOfItsDirectory)
{
    EXPECT_EQ(s_memory->bytesOnDisk(), 0);
    EXPECT_GT(s_spilled->bytesOnDisk(), int64_t(3) << 20) << "the pages past the budget are in the file";
    EXPECT_EQ(s_spilled->memoryBudget(), 256 << 10);
    EXPECT_EQ(s_memory->memoryBudget(), Ccdr_store::defaultMemoryBudget());

    // The file is the engine's, open in the directory given, with no name.
    bool isPrivate = false;
    const std::vector<uintmax_t> open = namelessFilesIn(s_engineDir, &isPrivate);
    ASSERT_FALSE(open.empty());
    EXPECT_TRUE(isPrivate) << "mode 0600";
    EXPECT_NE(std::find(open.begin(), open.end(), uintmax_t(s_spilled->bytesOnDisk())), open.end());
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(s_engineDir, ec));
}

TEST_F(StoreSpill, EveryViewReadsTheSameRowsAsInMemory)
{
    const std::string caller = firstValue(*s_memory, "select caller_number from tbl_cdr where rowid = 77");
    const std::string called = firstValue(*s_memory, "select called_number from tbl_cdr where rowid = 1234");
    ASSERT_FALSE(caller.empty());
    ASSERT_FALSE(called.empty());

    const auto filtered = [](void (*set)(Ccdr_filter &)) {
        Ccdr_filter filter;
        set(filter);
        Ccdr_view view;
        EXPECT_TRUE(CdrFilterView(filter, view));
        return view;
    };
    Ccdr_view quick;
    ASSERT_TRUE(CdrFilterView(CdrQuickSearchFilter(caller.substr(0, 5)), quick));
    const struct {
        const char *name;
        Ccdr_view view;
    } kViews[] = {
        {"Query All", CdrAllRecordsView()},
        {"Call in talk stage", CdrTalkView()},
        {"Caller", CdrCallerView(caller)},
        {"Called", CdrCalledView(called)},
        {"find number", quick},
        {"any number contains 12, longest first", filtered([](Ccdr_filter &f) {
             f.number = "12";
             f.where = Ccdr_filter::ANY_NUMBER;
             f.how = Ccdr_filter::CONTAINS;
             f.order = Ccdr_filter::LONGEST_FIRST;
         })},
        {"one hour of setup time, by caller", filtered([](Ccdr_filter &f) {
             f.setupFrom = "2026-03-29 10:00";
             f.setupTo = "2026-03-29 10:59";
             f.order = Ccdr_filter::BY_CALLER;
         })},
        {"not answered, oldest first", filtered([](Ccdr_filter &f) {
             f.answered = Ccdr_filter::NOT_ANSWERED;
             f.order = Ccdr_filter::OLDEST_FIRST;
         })},
        {"durations of 30 to 90 s, by called", filtered([](Ccdr_filter &f) {
             f.durationFrom = "30";
             f.durationTo = "90";
             f.order = Ccdr_filter::BY_CALLED;
         })},
    };
    for (const auto &v : kViews) {
        SCOPED_TRACE(v.name);
        const std::vector<std::string> expected = viewLines(*s_memory, v.view);
        EXPECT_FALSE(expected.empty()) << "a case must find calls to compare";
        EXPECT_EQ(viewLines(*s_spilled, v.view), expected);
    }
}

TEST_F(StoreSpill, StatisticsConsoleAndSaveAsGiveTheSameAsInMemory)
{
    const struct {
        const char *name;
        Ccdr_group_by::Kind kind;
        int digits;
    } kGroups[] = {
        {"no groups", Ccdr_group_by::NONE, 0},
        {"by hour", Ccdr_group_by::HOUR, 0},
        {"by line", Ccdr_group_by::LINE, 0},
        {"by caller prefix of 4", Ccdr_group_by::CALLER_PREFIX, 4},
    };
    for (const auto &g : kGroups) {
        SCOPED_TRACE(g.name);
        Ccdr_group_by by;
        by.kind = g.kind;
        by.digits = g.digits;
        const std::vector<std::string> expected = statsCells(*s_memory, CdrAllRecordsView(), by);
        EXPECT_GT(expected.size(), 20u);
        EXPECT_EQ(statsCells(*s_spilled, CdrTalkView(), by), statsCells(*s_memory, CdrTalkView(), by));
        EXPECT_EQ(statsCells(*s_spilled, CdrAllRecordsView(), by), expected);
    }

    const char *const kStatements[] = {
        "select caller_number, count(*), sum(duration) from tbl_cdr group by 1 order by 2 desc, 1 limit 20",
        "select count(*), min(cdr_seconds(setup_time)), max(cdr_seconds(setup_time)) from tbl_cdr",
        "select * from tbl_cdr where rowid % 997 = 3",
    };
    for (const char *sql : kStatements) {
        SCOPED_TRACE(sql);
        std::string inMemory, onDisk;
        ASSERT_TRUE(SqlRunStatement(s_memory->database(), sql, inMemory)) << inMemory;
        ASSERT_TRUE(SqlRunStatement(s_spilled->database(), sql, onDisk)) << onDisk;
        EXPECT_EQ(onDisk, inMemory);
    }

    const std::string a = s_dir->file("memory.csv"), b = s_dir->file("spilled.csv");
    EXPECT_EQ(CdrExportCsv(*s_memory, CdrAllRecordsView(), a.c_str()).records, 20000);
    EXPECT_EQ(CdrExportCsv(*s_spilled, CdrAllRecordsView(), b.c_str()).records, 20000);
    const std::string saved = readBytes(a);
    EXPECT_GT(saved.size(), 20000u * 50);
    EXPECT_TRUE(saved == readBytes(b)) << "Save as writes the same bytes";
}

// Changes in the console reach the file's pages as they reach memory, and
// a new Open into the spilled store starts on an empty table again.
TEST_F(StoreSpill, ChangesAndANewOpenInTheFile)
{
    Ccdr_store store;
    store.setMemoryBudget(256 << 10);
    ASSERT_EQ(CdrImportFiles(store, s_sources, true, nullptr).records, 20000);
    ASSERT_GT(store.bytesOnDisk(), 0);
    std::string result;
    ASSERT_TRUE(SqlRunStatement(store.database(), "update tbl_cdr set duration = duration + 1", result)) << result;
    ASSERT_TRUE(SqlRunStatement(store.database(), "delete from tbl_cdr where rowid % 2 = 0", result)) << result;
    EXPECT_EQ(store.count(), 10000);
    EXPECT_EQ(firstValue(store, "select sum(duration) from tbl_cdr"),
              firstValue(*s_memory, "select sum(duration + 1) from tbl_cdr where rowid % 2 = 1"));

    // A stopped Open leaves the indexes to the next use; they are built
    // from the file's pages then.
    struct Cstop_half_way : Ccdr_import_progress {
        bool reach(int64_t done, int64_t total) override { return total == 0 || done < total / 2; }
    } stop;
    const Ccdr_import_result stopped = CdrImportFiles(store, s_sources, true, nullptr, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_LT(stopped.records, 20000);
    // What was read is kept, and found through the indexes built late.
    Ccdr_filter oldestFirst;
    oldestFirst.order = Ccdr_filter::OLDEST_FIRST;
    Ccdr_view asRead;
    ASSERT_TRUE(CdrFilterView(oldestFirst, asRead));
    std::vector<std::string> expected = viewLines(*s_memory, asRead);
    expected.resize(static_cast<size_t>(stopped.records));
    EXPECT_EQ(viewLines(store, asRead), expected);
    EXPECT_EQ(firstValue(store, "select count(*) from sqlite_master where type = 'index'"), "3");
    const std::string number = firstValue(*s_memory, "select caller_number from tbl_cdr limit 1");
    EXPECT_EQ(firstValue(store, ("select count(*) from tbl_cdr indexed by tbl_cdr_index_clr where caller_number = '" +
                                 number + "'").c_str()),
              firstValue(*s_memory, ("select count(*) from tbl_cdr where rowid <= " +
                                     std::to_string(stopped.records) + " and caller_number = '" + number + "'")
                                        .c_str()));

    EXPECT_EQ(CdrImportFiles(store, s_sources, true, nullptr).records, 20000);
    EXPECT_EQ(store.count(), 20000);
    EXPECT_EQ(viewLines(store, CdrCallerView(number)), viewLines(*s_memory, CdrCallerView(number)));
}

TEST_F(StoreSpill, TheFileGoesWithItsStore)
{
    const size_t before = namelessFilesIn(s_engineDir).size();
    {
        Ccdr_store store;
        store.setMemoryBudget(256 << 10);
        ASSERT_EQ(CdrImportFiles(store, s_sources, true, nullptr).records, 20000);
        ASSERT_GT(store.bytesOnDisk(), 0);
        // The database's file, and its journal's there may be.
        EXPECT_GT(namelessFilesIn(s_engineDir).size(), before);
        // Starting over gives the file up with the old database.
        store.reopen();
        EXPECT_EQ(store.bytesOnDisk(), 0);
        EXPECT_EQ(namelessFilesIn(s_engineDir).size(), before);
        EXPECT_EQ(store.memoryBudget(), 256 << 10) << "the budget holds for the new database";
        ASSERT_EQ(CdrImportFiles(store, s_sources, true, nullptr).records, 20000);
        EXPECT_GT(namelessFilesIn(s_engineDir).size(), before);
    }
    EXPECT_EQ(namelessFilesIn(s_engineDir).size(), before);
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(s_engineDir, ec));
}

// What a process that died in the moment between the engine's making a
// file and taking its name away left is removed by the next start; a file
// just made may be another viewer's in that moment, and anything not the
// engine's is not ours to remove.
// A quarter of the machine's memory, but no more than a month needs to go
// at full speed: a large machine's quarter would hold a month all in
// memory, and take gigabytes from the desk for it.
TEST(StoreBudget, AQuarterOfTheMachinesMemoryAtMost1536MiB)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    ASSERT_GT(pages, 0);
    ASSERT_GT(pageSize, 0);
    const int64_t quarter = int64_t(pages) * pageSize / 4;
    const int64_t expected = quarter < (int64_t(1536) << 20) ? quarter : int64_t(1536) << 20;
    EXPECT_EQ(Ccdr_store::defaultMemoryBudget(), expected);
    EXPECT_EQ(Ccdr_store().memoryBudget(), expected);
}

TEST(StoreTempDir, ANewStartRemovesOnlyWhatADeadProcessLeft)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const auto write = [&dir](const char *name, std::chrono::seconds age) {
        std::ofstream(dir.file(name)) << "x";
        fs::last_write_time(dir.file(name), fs::file_time_type::clock::now() - age);
    };
    write("etilqs_5d3a0c9e11f2b7a4", std::chrono::seconds(3600));
    write("etilqs_00aa11bb22cc33dd", std::chrono::seconds(61 + 5));
    write("etilqs_9f8e7d6c5b4a3928", std::chrono::seconds(0));
    write("notes.txt", std::chrono::seconds(3600));
    fs::create_directory(dir.file("etilqs_dir"));
    fs::last_write_time(dir.file("etilqs_dir"), fs::file_time_type::clock::now() - std::chrono::seconds(3600));

    ASSERT_TRUE(CdrUseStoreTempDir(dir.path()));
    EXPECT_EQ(dir.names(), (std::set<std::string>{"etilqs_9f8e7d6c5b4a3928", "notes.txt", "etilqs_dir"}));
    EXPECT_FALSE(CdrUseStoreTempDir(dir.file("missing")));
    ASSERT_TRUE(CdrUseStoreTempDir(std::string()));
}

// The cache directory as the base directory rules have it, made for the
// user alone.
TEST(StoreTempDir, TheUsersCacheDirectory)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const char *cache = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    const std::string oldCache = cache ? cache : "", oldHome = home ? home : "";
    const struct {
        const char *name;
        bool set;
        std::string value;
        std::string expected;
    } kCases[] = {
        {"absolute XDG_CACHE_HOME", true, dir.file("xdg"), dir.file("xdg/tallix")},
        {"relative XDG_CACHE_HOME", true, "cache", dir.file("home/.cache/tallix")},
        {"empty XDG_CACHE_HOME", true, "", dir.file("home/.cache/tallix")},
        {"no XDG_CACHE_HOME", false, "", dir.file("home/.cache/tallix")},
    };
    setenv("HOME", dir.file("home").c_str(), 1);
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.set)
            setenv("XDG_CACHE_HOME", c.value.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(CdrStoreTempDir(), c.expected);
        EXPECT_EQ(fs::status(c.expected).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    unsetenv("XDG_CACHE_HOME");
    std::ofstream(dir.file("a-file")) << "not a directory";
    setenv("HOME", dir.file("a-file").c_str(), 1);
    EXPECT_EQ(CdrStoreTempDir(), "") << "no directory to be had";

    if (cache)
        setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
