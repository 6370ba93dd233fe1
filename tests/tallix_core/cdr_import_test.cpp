// Stores of their own, reading files into them and writing them out again,
// without a window; the one table of the columns against what it describes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cdr_gen.h"
#include "cdr_write.h"
#include "scratch_dir.h"
#include "stowix2/db_query.h"
#include "tallix/core/cdr_columns.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_export.h"
#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_stats.h"
#include "tallix/core/cdr_stats_compare.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/sql_console.h"
#include "tallix/core/status_text.h"
#include "zub3/zub_str.h"

#include <zlib.h>

namespace {

// The bytes come back untranslated, so the "\r\n" line ends of a saved CSV take part in the
// comparisons. A path that cannot be opened gives an empty string and no failure here; it is the
// caller's comparison with text that is not empty that shows it.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// An existing file is replaced. The stream is a temporary, so it is flushed and closed at the end
// of the statement and the file can be read as soon as this returns.
void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives the first column of each row as text, in the order the statement yields them. It goes
// through store.database(), which counts as a use of the store: indexes still outstanding are
// waited for or built first. A test that must see the indexes as they stand therefore runs a
// Cdb_query of its own on the handle.
std::vector<std::string> column(Ccdr_store &store, const char *sql)
{
    std::vector<std::string> values;
    Cdb_query query(store.database());
    EXPECT_EQ(query.prepare(sql), ERR_OK) << sql;
    while (query.step() == ERR_ROW)
        values.push_back(query.getRow(0));
    return values;
}

// count generator records from seed: the binary file's bytes, and the CSV
// that saving them from the store must give (the store keeps no fee).
struct Cgenerated {
    std::string binary;
    std::string savedCsv;
};

// Both encodings are made from the same record in one pass, so the nth record of the binary file
// and the nth line of the CSV after its header belong together. The expected CSV comes from the
// generator's encoder, not from the exporter it is compared with.
Cgenerated generate(uint32_t count, uint64_t seed)
{
    Ccdr_gen_options options;
    options.seed = seed;
    options.count = count;
    options.versions = {0, 1, 2, 3, 4, 5};
    Cgenerated out;
    out.savedCsv = CDRGEN_CSV_HEADER;
    Czub_tmp_str timeText;
    for (uint32_t i = 0; i < count; ++i) {
        Ccdr_gen_record rec;
        cdrGenRecord(options, i, rec);
        unsigned char bin[CDRGEN_BIN_MAX_RECORD];
        out.binary.append(reinterpret_cast<const char *>(bin), cdrEncodeBin(rec, false, bin));
        // Cleared only after the binary encoding, so that the binary bytes are made from the
        // record as generated while the CSV line has the zero fee a save from the store gives. The
        // two steps cannot change places.
        rec.fee = 0;
        char line[CDRGEN_CSV_MAX_LINE];
        bool tooLong = false;
        out.savedCsv.append(line, cdrEncodeCsv(rec, timeText, line, &tooLong));
    }
    return out;
}

// The name shown for a source is what follows the last slash: "/tmp/x/day.cdr" gives "day.cdr".
// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::vector<Ccdr_import_source> sources(const std::vector<std::string> &paths)
{
    std::vector<Ccdr_import_source> all;
    for (const std::string &path : paths)
        all.push_back({path, path.substr(path.find_last_of('/') + 1)});
    return all;
}

// Stops the import after `after` looks at its progress.
class Cstop_after : public Ccdr_import_progress {
public:
    explicit Cstop_after(int after) : m_left(after) {}
    // True means go on. A look with a total of 0 passes without being counted, since the || leaves
    // the countdown alone. With `after` 3 the first two counted looks pass and the third stops;
    // with 2 the second does. The count is not set back, so each run that is to be stopped needs
    // an object of its own.
    bool reach(int64_t, int64_t total) override { return total == 0 || --m_left > 0; }

private:
    int m_left;
};

// ASSERT_NE needs a function returning void and leaves only this helper, not the test that called
// it. gzwrite returns the number of uncompressed bytes taken, hence the comparison with
// bytes.size(). The rest of the compressed data is written by gzclose, so its result counts too.
void writeGzip(const std::string &path, const std::string &bytes)
{
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr) << path;
    EXPECT_EQ(gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    EXPECT_EQ(gzclose(gz), Z_OK);
}

// GoogleTest makes a new fixture object for each test, and with it a ScratchDir, so names like
// "day.cdr" can be used again in every test. The store from CdrViewerStore() is not part of the
// fixture; tests that need a store to themselves make a local Ccdr_store.
class CdrImport : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string path(const char *name) const { return dir.path() + "/" + name; }
};

TEST_F(CdrImport, TwoStoresKeepTheirOwnRecords)
{
    // Different seeds and different counts, so records that landed in the wrong store would show
    // both in the counts and in the saved files.
    const Cgenerated a = generate(300, 1), b = generate(120, 2);
    writeFile(path("a.cdr"), a.binary);
    writeFile(path("b.cdr"), b.binary);

    Ccdr_store first, second;
    EXPECT_EQ(CdrImportFiles(first, sources({path("a.cdr")}), true, nullptr).records, 300);
    EXPECT_EQ(CdrImportFiles(second, sources({path("b.cdr")}), true, nullptr).records, 120);
    EXPECT_EQ(first.count(), 300);
    EXPECT_EQ(second.count(), 120);

    // A query on one sees nothing of the other, and changing one leaves
    // the other alone.
    std::vector<std::string> lines[2];
    std::vector<int64_t> directions;
    CdrFilterChoices(first, lines[0], directions);
    CdrFilterChoices(second, lines[1], directions);
    // Taken before the first store is emptied, to be compared with the same query afterwards.
    const std::vector<std::string> secondCallers = column(second, "select caller_number from tbl_cdr");
    first.deleteAll();
    EXPECT_EQ(first.count(), 0);
    EXPECT_EQ(column(second, "select caller_number from tbl_cdr"), secondCallers);

    std::string saved[2];
    // The first store is empty by now, so a.cdr is loaded into a third one to have its export
    // compared byte for byte.
    Ccdr_store again;
    CdrImportFiles(again, sources({path("a.cdr")}), true, nullptr);
    EXPECT_TRUE(CdrExportCsv(again, CdrAllRecordsView(), path("a.csv").c_str()).saved);
    EXPECT_TRUE(CdrExportCsv(second, CdrAllRecordsView(), path("b.csv").c_str()).saved);
    EXPECT_EQ(readFile(path("a.csv")), a.savedCsv);
    EXPECT_EQ(readFile(path("b.csv")), b.savedCsv);
}

// Archives are kept gzipped, and a file may come on standard input: each
// such source gives the store what the plain file gives it.
TEST_F(CdrImport, GzippedFilesAndStreamsReadAsThePlainFile)
{
    const Cgenerated day = generate(700, 3);
    // The generator's header line is cut off up to and including its '\n' and the core's own
    // header put in its place; the record lines stay as they are.
    const std::string csv = std::string(kCdrCsvHeader) + day.savedCsv.substr(day.savedCsv.find('\n') + 1);
    writeFile(path("day.cdr"), day.binary);
    writeGzip(path("day.cdr.gz"), day.binary);
    writeFile(path("day.csv"), csv);
    writeGzip(path("day.csv.gz"), csv);
    writeFile(path("empty.cdr"), "");

    struct Case {
        const char *file;
        bool asStream;
        ECdrFileFormat format;
        int64_t records;
    };
    const Case cases[] = {
        {"day.cdr.gz", false, CDR_FORMAT_BINARY, 700}, {"day.csv.gz", false, CDR_FORMAT_CSV, 700},
        {"day.cdr", true, CDR_FORMAT_BINARY, 700},     {"day.cdr.gz", true, CDR_FORMAT_BINARY, 700},
        {"day.csv", true, CDR_FORMAT_CSV, 700},        {"day.csv.gz", true, CDR_FORMAT_CSV, 700},
        {"empty.cdr", true, CDR_FORMAT_BINARY, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.asStream ? " as a stream" : ""));
        // The name made here stays with the source when its path is cleared below, so the report
        // of a stream still has a name.
        std::vector<Ccdr_import_source> source = sources({path(c.file)});
        FILE *stream = c.asStream ? std::fopen(path(c.file).c_str(), "rb") : nullptr;
        if (c.asStream) {
            ASSERT_NE(stream, nullptr);
            source[0].stream = stream;
            source[0].path.clear(); // a stream has no path to go by
        }
        Ccdr_store store;
        const Ccdr_import_result result = CdrImportFiles(store, source, true, nullptr);
        // The test opened the stream and closes it itself, after the import has returned. The
        // import must not close it, or this would be a second close.
        if (stream)
            std::fclose(stream);
        ASSERT_EQ(result.files.size(), 1u);
        EXPECT_EQ(result.files[0].outcome.result, Ccdr_file_outcome::READ);
        EXPECT_EQ(result.records, c.records);
        EXPECT_EQ(result.files[0].report.format(), c.format);
        // The same report as the plain file's, but for its name.
        std::string plain = c.file;
        // Gives the plain file to check against: "day.cdr.gz" has 10 characters, the last 3 are
        // ".gz", and the 7 left are "day.cdr". Other names stay whole.
        if (plain.size() > 3 && plain.compare(plain.size() - 3, 3, ".gz") == 0)
            plain.resize(plain.size() - 3);
        Ccdr_read_report expected;
        CdrCheckFile(path(plain.c_str()).c_str(), expected);
        expected.setName(result.files[0].report.name());
        EXPECT_EQ(result.files[0].report.text(), expected.text());
        // The empty source is left out here, because day.savedCsv holds 700 records and could not
        // match its export.
        if (c.records > 0) {
            ASSERT_TRUE(CdrExportCsv(store, CdrAllRecordsView(), path("saved.csv").c_str()).saved);
            EXPECT_EQ(readFile(path("saved.csv")), day.savedCsv);
        }
    }

    // An archive cut short reads what it holds and says it was cut.
    const std::string whole = readFile(path("day.cdr.gz"));
    // Half of the compressed bytes is no fixed number of records, so the limits below are wide.
    // The read still ends with CDR_READ_DONE; that the archive was cut shows only in the report,
    // which is not clean.
    writeFile(path("cut.cdr.gz"), whole.substr(0, whole.size() / 2));
    Ccdr_read_report report;
    int64_t records = 0;
    Ccdr_read_hooks hooks;
    hooks.onRecord = [&records](const Ccdr_record &) { ++records; };
    EXPECT_EQ(CdrReadFile(path("cut.cdr.gz").c_str(), hooks, report), CDR_READ_DONE);
    EXPECT_GT(records, 100);
    EXPECT_LT(records, 700);
    EXPECT_FALSE(report.isClean());
}

// One import is given every kind of source at once: files that read, an empty one, one of another
// type, two that do not exist, a folder and a blank path. A source that fails must not keep the
// later ones from being read, so day.csv comes after three of them and its 50 rows are still
// expected.
TEST_F(CdrImport, ResultPerFile)
{
    const Cgenerated day = generate(50, 3);
    writeFile(path("day.cdr"), day.binary);
    writeFile(path("day.csv"), day.savedCsv);
    writeFile(path("empty.csv"), "");
    writeFile(path("notes.txt"), "hello");
    std::filesystem::create_directory(path("folder.cdr"));
    // Without the folder the last source would merely be a missing file, and its expected "not a
    // regular file" text would fail for the wrong reason.
    ASSERT_TRUE(std::filesystem::is_directory(path("folder.cdr")));

    std::vector<std::string> shown;
    const Ccdr_import_result result = CdrImportFiles(
        CdrViewerStore(),
        sources({path("day.cdr"), "  ", path("missing.cdr"), path("notes.txt"), path("empty.csv"), path("day.csv"),
                 dir.path() + "/dir.csv", path("folder.cdr")}),
        true, [&](const Ccdr_record &record, const Ccdr_texts &texts) {
            EXPECT_STREQ(texts.cell[CDRC_CALLER_NUMBER], record.caller_number);
            shown.push_back(texts.cell[CDRC_SETUP_TIME]);
        });

    struct Cexpected {
        const char *name;
        Ccdr_file_outcome::Result result;
        int64_t rows;
        // 1 for the files that gave records and 0 for the one skipped for its type. It is -1 for
        // those not opened, but also for empty.csv, whose outcome is READ: neither value can be
        // worked out from the other alone.
        int read;
        const char *reportText; // of a file not read; a file read has its report's
    };
    const Cexpected expected[] = {
        {"day.cdr", Ccdr_file_outcome::READ, 50, 1, nullptr},
        {"missing.cdr", Ccdr_file_outcome::NOT_OPENED, 0, -1,
         "missing.cdr: could not be opened: No such file or directory\n"},
        {"notes.txt", Ccdr_file_outcome::NOT_CDR, 0, 0, "notes.txt: not a .cdr or .csv file, skipped\n"},
        {"empty.csv", Ccdr_file_outcome::READ, 0, -1, nullptr},
        {"day.csv", Ccdr_file_outcome::READ, 50, 1, nullptr},
        {"dir.csv", Ccdr_file_outcome::NOT_OPENED, 0, -1, "dir.csv: could not be opened: No such file or directory\n"},
        {"folder.cdr", Ccdr_file_outcome::NOT_OPENED, 0, -1, "folder.cdr: could not be opened: not a regular file\n"},
    };
    // Has to be an ASSERT: the loop below indexes result.files by the length of the expected
    // table.
    ASSERT_EQ(result.files.size(), std::size(expected)) << "the blank path is left out";
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(result.files[i].outcome.name, expected[i].name);
        EXPECT_EQ(result.files[i].outcome.result, expected[i].result);
        EXPECT_EQ(result.files[i].outcome.rows, expected[i].rows);
        EXPECT_EQ(result.files[i].read, expected[i].read);
        if (expected[i].reportText)
            EXPECT_EQ(result.files[i].reportText(), expected[i].reportText);
        else
            EXPECT_EQ(result.files[i].reportText(), result.files[i].report.text());
    }
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.records, 100);
    EXPECT_EQ(CdrViewerStore().count(), 100);
    // In file order, the binary file's records first.
    ASSERT_EQ(shown.size(), 100u);
    // day.cdr and day.csv hold the same 50 records, so the setup times of the first half must come
    // again in the second.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 50),
              std::vector<std::string>(shown.begin() + 50, shown.end()));
    EXPECT_EQ(column(CdrViewerStore(), "select setup_time from tbl_cdr"), shown);
    EXPECT_EQ(column(CdrViewerStore(), "select count(*) from sqlite_master where type = 'index'"),
              std::vector<std::string>{"3"});
}

// The same sources are read twice, once through a store and once by CdrReadSources alone, and the
// two results compared field by field. The second callback gets only the record, so it makes the
// texts itself to have the same "caller|setup time" strings to compare.
TEST_F(CdrImport, ReadingWithoutAStoreGivesTheImportsResults)
{
    const Cgenerated day = generate(40, 8);
    writeFile(path("day.cdr"), day.binary);
    writeFile(path("day.csv"), day.savedCsv);
    writeFile(path("empty.csv"), "");
    const std::vector<Ccdr_import_source> all =
        sources({path("day.cdr"), path("missing.cdr"), path("empty.csv"), path("day.csv")});

    Ccdr_store store;
    std::vector<std::string> imported, read;
    const Ccdr_import_result viaStore = CdrImportFiles(
        store, all, true, [&](const Ccdr_record &, const Ccdr_texts &texts) {
            imported.push_back(std::string(texts.cell[CDRC_CALLER_NUMBER]) + "|" + texts.cell[CDRC_SETUP_TIME]);
        });
    const Ccdr_import_result alone = CdrReadSources(all, [&](const Ccdr_record &record) {
        Ccdr_texts texts;
        texts.make(record);
        read.push_back(std::string(texts.cell[CDRC_CALLER_NUMBER]) + "|" + texts.cell[CDRC_SETUP_TIME]);
    });
    EXPECT_EQ(read, imported);
    // 40 records from each of day.cdr and day.csv; the missing and the empty file add none.
    EXPECT_EQ(alone.records, 80);
    EXPECT_EQ(alone.records, viaStore.records);
    EXPECT_EQ(alone.withFee, viaStore.withFee);
    ASSERT_EQ(alone.files.size(), viaStore.files.size());
    for (size_t i = 0; i < alone.files.size(); ++i) {
        SCOPED_TRACE(alone.files[i].outcome.name);
        EXPECT_EQ(alone.files[i].outcome.name, viaStore.files[i].outcome.name);
        EXPECT_EQ(alone.files[i].outcome.result, viaStore.files[i].outcome.result);
        EXPECT_EQ(alone.files[i].outcome.rows, viaStore.files[i].outcome.rows);
        EXPECT_EQ(alone.files[i].read, viaStore.files[i].read);
    }

    // A stop ends the reading where it is, as it ends an import.
    const Cgenerated big = generate(20000, 9);
    writeFile(path("big.cdr"), big.binary);
    // The second counted look stops the reading. That falls inside big.cdr, which comes first and
    // has 20000 records so that it is not read to its end before then; day.cdr must then have no
    // entry in the result.
    Cstop_after stop(2);
    int64_t given = 0;
    const Ccdr_import_result stopped =
        CdrReadSources(sources({path("big.cdr"), path("day.cdr")}), [&](const Ccdr_record &) { ++given; }, &stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.records, given);
    EXPECT_LT(given, 20000);
    EXPECT_EQ(stopped.files.size(), 1u) << "no file is begun after the stop";
}

// Other files compared with the records in view are counted as they are
// read: the same figures as those of a store they were opened into.
TEST_F(CdrImport, StatisticsOfFilesAreThoseOfTheirStore)
{
    const Cgenerated day = generate(300, 12);
    writeFile(path("day.cdr"), day.binary);
    writeFile(path("day.csv"), day.savedCsv);
    const std::vector<Ccdr_import_source> both = sources({path("day.cdr"), path("missing.cdr"), path("day.csv")});
    Ccdr_store store;
    CdrImportFiles(store, both, true, nullptr);
    Ccdr_stats stored;
    std::string error;
    ASSERT_TRUE(CdrStatsOfView(store, CdrAllRecordsView(), stored, &error)) << error;

    Ccdr_stats read;
    const Ccdr_import_result result = CdrStatsOfFiles(both, read);
    // 300 records twice over, from the binary file and from the CSV. The missing file between them
    // has its entry in the result but adds nothing to the figures.
    EXPECT_EQ(result.records, 600);
    ASSERT_EQ(result.files.size(), 3u);
    EXPECT_EQ(result.files[1].outcome.result, Ccdr_file_outcome::NOT_OPENED);
    EXPECT_EQ(read.total.calls, stored.total.calls);
    EXPECT_EQ(read.total.answered, stored.total.answered);
    EXPECT_EQ(read.total.talkSeconds, stored.total.talkSeconds);
    EXPECT_EQ(read.hours.size(), stored.hours.size());
    // The sizes must agree before the loop indexes both lists. It compares the number of calls at
    // each rank, not which caller holds it.
    ASSERT_EQ(read.topCallers.size(), stored.topCallers.size());
    for (size_t i = 0; i < read.topCallers.size(); ++i)
        EXPECT_EQ(read.topCallers[i].counts.calls, stored.topCallers[i].counts.calls);

    // Stopped, or with nothing read, the figures are left as they were.
    const Cgenerated big = generate(20000, 13);
    writeFile(path("big.cdr"), big.binary);
    Cstop_after stop(2);
    // Starts from real figures rather than an empty object, so a run that wrote a partial count or
    // a zero into it would be noticed.
    Ccdr_stats kept = stored;
    EXPECT_TRUE(CdrStatsOfFiles(sources({path("big.cdr")}), kept, &stop).stopped);
    EXPECT_EQ(kept.total.calls, stored.total.calls);
    EXPECT_EQ(CdrStatsOfFiles(sources({path("missing.cdr")}), kept).records, 0);
    EXPECT_EQ(kept.total.calls, stored.total.calls);
}

// Three counts have to agree after the stop: the records given to the callback, those in the
// result and the rows in the store. A record shown in the table but not stored, or stored but not
// shown, breaks one of the equalities.
TEST_F(CdrImport, AStopKeepsWhatWasReadInTheStoreAndTheTable)
{
    const Cgenerated day = generate(20000, 4);
    writeFile(path("big.cdr"), day.binary);
    Ccdr_store store;
    int64_t given = 0;
    Cstop_after stop(3);
    const Ccdr_import_result result = CdrImportFiles(
        store, sources({path("big.cdr")}), true, [&](const Ccdr_record &, const Ccdr_texts &) { ++given; }, &stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_GT(given, 0);
    EXPECT_LT(given, 20000);
    EXPECT_EQ(result.records, given);
    EXPECT_EQ(store.count(), given) << "every record shown is stored";
    // This query goes through the store, which is itself the next use that builds the indexes. It
    // shows that they can be had after a stop, not that they were there when the import returned.
    EXPECT_EQ(column(store, "select count(*) from sqlite_master where type = 'index'"),
              std::vector<std::string>{"3"});
}

// Records a trigger of the console's refuses are counted, the others stored.
TEST_F(CdrImport, RecordsTheStoreRefusesAreCounted)
{
    const Cgenerated day = generate(3000, 6);
    writeFile(path("day.cdr"), day.binary);
    Ccdr_store store;
    Cdb_query console(store.database());
    // Made before the import, so that it is in force for every insert. A duration of 7 leaves 1
    // and is refused, 8 leaves 0 and is stored; the abort undoes only the one insert.
    ASSERT_EQ(console.query("create trigger t before insert on tbl_cdr when new.duration % 2 = 1 "
                            "begin select raise(abort, 'no'); end"),
              ERR_OK);
    // Counted from the records given to the callback, which gets the refused ones too.
    // result.records also includes them, so the store must hold that number less the odd ones.
    int64_t odd = 0;
    const Ccdr_import_result result = CdrImportFiles(
        store, sources({path("day.cdr")}), true,
        [&odd](const Ccdr_record &record, const Ccdr_texts &) { odd += record.duration % 2; }, nullptr);
    // With no odd duration the trigger would never act and the equalities below would hold without
    // showing anything.
    ASSERT_GT(odd, 0);
    EXPECT_EQ(result.refused, odd);
    EXPECT_EQ(store.count(), result.records - odd);
}

// A stop is over without building the indexes over what was read; the
// store's next use builds them, and that is no change of what it holds.
TEST_F(CdrImport, AStoppedLoadsIndexesComeWithTheNextUse)
{
    const Cgenerated day = generate(20000, 6);
    writeFile(path("big.cdr"), day.binary);
    // The viewer's store and not a local one, because the raw look below goes through the global
    // handle cdr_db. CdrDbOpen comes first so that the handle is open by then.
    Ccdr_store &store = CdrViewerStore();
    CdrDbOpen();
    const char *const kIndexes = "select count(*) from sqlite_master where type = 'index'";
    // A failed query gives "failed" rather than an empty or zero count, so it cannot pass for the
    // "0" expected after the stop.
    const auto rawIndexes = [kIndexes] {
        Cdb_query query(cdr_db); // as it is, without the store's own look
        return query.prepare(kIndexes) == ERR_OK && query.step() == ERR_ROW ? std::string(query.getRow(0))
                                                                           : std::string("failed");
    };

    Cstop_after stop(3);
    const Ccdr_import_result result = CdrImportFiles(store, sources({path("big.cdr")}), true, nullptr, &stop);
    ASSERT_TRUE(result.stopped);
    // Taken before the indexes are built, so that the comparison further down spans the building.
    const Ccdr_store_state filled = store.state();
    EXPECT_EQ(rawIndexes(), "0");

    int64_t rows = 0;
    // This is the next use that builds the indexes, which the raw count after it confirms. The
    // callback returns true to be given the next record.
    ASSERT_TRUE(store.forEachRecord(CdrAllRecordsView(), [&rows](const Ccdr_record &) {
        ++rows;
        return true;
    }));
    EXPECT_EQ(rows, result.records);
    EXPECT_EQ(rawIndexes(), "3");
    EXPECT_EQ(CdrStoreChangedText(filled, store.state()), "") << "the store's own indexes change nothing it holds";

    // A whole load after it builds its indexes at its end, as always.
    CdrImportFiles(store, sources({path("big.cdr")}), true, nullptr);
    EXPECT_EQ(rawIndexes(), "3");
    // Exactly one file's worth: the load replaces the records the stopped one left instead of
    // adding to them.
    EXPECT_EQ(store.count(), 20000);
}

TEST_F(CdrImport, AStoppedOrFailedExportLeavesTheOldFile)
{
    const Cgenerated day = generate(5000, 5);
    writeFile(path("day.cdr"), day.binary);
    Ccdr_store store;
    CdrImportFiles(store, sources({path("day.cdr")}), true, nullptr);
    writeFile(path("old.csv"), "old");

    // The callback returns true to go on. With 5000 records to write, the count it is given
    // reaches 2000 well before the end. A stop is no error, so `reason` stays empty, whereas the
    // failed export below has to give one.
    const Ccdr_export_result stopped =
        CdrExportCsv(store, CdrAllRecordsView(), path("old.csv").c_str(), [](int64_t written) { return written < 2000; });
    EXPECT_FALSE(stopped.saved);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.reason.empty());
    EXPECT_EQ(readFile(path("old.csv")), "old");

    Ccdr_view broken;
    // SQLite names the missing table in its error message, so finding that name in `reason` shows
    // that the database's own words are passed on.
    broken.sql = "select * from no_such_table";
    const Ccdr_export_result failed = CdrExportCsv(store, broken, path("old.csv").c_str());
    EXPECT_FALSE(failed.saved);
    EXPECT_NE(failed.reason.find("no_such_table"), std::string::npos) << failed.reason;
    EXPECT_EQ(readFile(path("old.csv")), "old");

    // A view's records alone.
    Ccdr_filter talk;
    talk.answered = Ccdr_filter::ANSWERED;
    Ccdr_view view;
    ASSERT_TRUE(CdrFilterView(talk, view));
    const Ccdr_export_result some = CdrExportCsv(store, view, path("talk.csv").c_str());
    EXPECT_TRUE(some.saved);
    // The expected number comes from plain SQL, not from the filter: answered means a duration
    // above 0. at(0) throws if the query gave no row, where [0] would read past the end.
    EXPECT_EQ(some.records, std::stoll(column(store, "select count(*) from tbl_cdr where duration > 0").at(0)));
}

TEST(CdrExport, SuggestedNameSaysWhatTheViewIs)
{
    struct Case {
        std::string description;
        std::string name;
    };
    // Runs of characters that are not kept become one space and the ends are trimmed, so "14:00"
    // gives "14 00" and ", duration > 0" gives " duration 0". '+', '=', '_' and '.' are kept,
    // which is why "ok_1." ends in two dots. If nothing is left the name is plain "calls.csv". The
    // literal with \xBC is split before the "2", as a hex escape would otherwise take that digit
    // as its own.
    const Case cases[] = {
        {"", "calls.csv"},
        {"caller is 0911", "calls, caller is 0911.csv"},
        {"in talk stage, duration > 0", "calls, in talk stage duration 0.csv"},
        // A folder, quotes and UTF-8 are no part of a name.
        {"caller begins with \"09/1\"", "calls, caller begins with 09 1.csv"},
        {"line \xC3\xBC" "2 \xE2\x80\x94 set up 2026-03-29 14:00", "calls, line 2 set up 2026-03-29 14 00.csv"},
        {"  +49 = ok_1.  ", "calls, +49 = ok_1..csv"},
        {"\xE2\x80\x94 / :", "calls.csv"},
    };
    for (const Case &c : cases) {
        Ccdr_view view;
        view.description = c.description;
        EXPECT_EQ(CdrExportFileName(view), c.name) << c.description;
    }
}

TEST(CdrColumns, TheTableMatchesTheSchemaTheHeaderAndTheCsvHeader)
{
    // Nothing is imported: the table has to be there in a store that was only just made.
    Ccdr_store store;
    // The create statement the store runs, word for word.
    EXPECT_EQ(column(store, "select sql from sqlite_master where name = 'tbl_cdr'"),
              std::vector<std::string>{
                  "CREATE TABLE tbl_cdr ( direction int default 0, caller_number char(33) default '', "
                  "dialed_number char(33) default '', called_number char(33) default '', duration int default 0, "
                  "setup_time datetime, alert_time datetime, connect_time datetime, release_time datetime, "
                  "external_line char(33) default '', service int default 0, address char(48) default '', "
                  "FCI char(128) default '')"});
    std::vector<std::string> names;
    for (const Ccdr_column &c : kCdrColumns)
        names.push_back(c.name);
    EXPECT_EQ(column(store, "select name from pragma_table_info('tbl_cdr') order by cid"), names);

    // The CSV header: the names in CSV order, the fee in its place.
    std::vector<std::string> csv(CDR_CSV_FIELDS);
    csv[CDR_CSV_FEE_POS] = "fee";
    for (const Ccdr_column &c : kCdrColumns)
        csv[static_cast<size_t>(c.csvPos)] = c.name;
    std::string header;
    for (size_t i = 0; i < csv.size(); ++i)
        header += (i ? "," : "") + csv[i];
    EXPECT_EQ(header + "\r\n", std::string(kCdrCsvHeader, kCdrCsvHeaderLength));
    // The header is made from the table, so the file's own order comes from
    // the test-file generator, which writes it without the table.
    EXPECT_EQ(std::string(kCdrCsvHeader, kCdrCsvHeaderLength), CDRGEN_CSV_HEADER);

    // The table shows every column once, in the order its header reads.
    const char *const labels[CDR_COLUMNS] = {
        "direction",  "caller_number", "dialed_number", "called_number", "external_line", "duration (s)", "setup_time",
        "alert_time", "connect_time",  "release_time",  "service",       "address",       "FCI"};
    // The order shown is not the order of the schema: external_line is at position 4 here but at 9
    // in the create statement, where 4 is duration. The labels may differ from the column names
    // too, as "duration (s)" does.
    for (int pos = 0; pos < CDR_COLUMNS; ++pos)
        EXPECT_STREQ(kCdrColumns[CdrColumnAtTablePos(pos)].label, labels[pos]) << pos;
}

} // namespace

// The indexes of a load left for later and built behind: whatever needs
// the store waits for them with its progress handler called, and a stop
// through that handler ends the building, the indexes then coming with the
// next use. Rows are read by id meanwhile all the same.
TEST_F(CdrImport, IndexesBuiltBehindAreWaitedForAndAStopLeavesThemToTheNextUse)
{
    const uint32_t kRecords = 120000; // enough for the build to take a while
    writeFile(path("day.cdr"), generate(kRecords, 9).binary);
    const auto indexes = [](Ccdr_store &store) {
        return column(store, "select count(*) from sqlite_master where type = 'index'").at(0);
    };
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "waited for");
        Ccdr_store store;
        // Holds for the next load only, so it must come before the import. Without it the load
        // would build its indexes at its end and leave nothing to build behind.
        store.deferNextLoadsIndexes();
        const Ccdr_import_result result = CdrImportFiles(store, sources({path("day.cdr")}), true, nullptr);
        ASSERT_EQ(result.records, kRecords);
        const Ccdr_store_state filled = store.state();

        // Row ids rise from 1 in a table emptied before the load.
        const int64_t ids[3] = {kRecords, 1, kRecords + 1};
        std::vector<std::string> callers(3, "none");
        ASSERT_TRUE(store.readRows(ids, 3, [&](size_t at, const Ccdr_record &record) {
            callers[at] = record.caller_number;
        }));
        EXPECT_NE(callers[0], "none");
        EXPECT_NE(callers[1], "none");
        EXPECT_EQ(callers[2], "none") << "no such row";

        store.buildIndexesBehind();
        ASSERT_TRUE(store.indexing());
        // Asking for the state does not wait for the build; the handler set next still has to find
        // it running.
        EXPECT_EQ(store.state().changes, filled.changes);
        int calls = 0;
        bool calledWhileIndexing = false;
        // Must be set before database() is called, since that is the call that waits. Returning
        // true goes on waiting, false stops the build.
        store.setProgressHandler(1000, [&] {
            ++calls;
            calledWhileIndexing |= store.indexing();
            return !stop;
        });
        // Returns with the build over either way: finished in the first round, broken off in the
        // second. Only stopped() tells the two apart.
        Clocal_db *db = store.database();
        EXPECT_FALSE(store.indexing());
        EXPECT_TRUE(calledWhileIndexing);
        EXPECT_EQ(store.stopped(), stop);
        Cdb_query raw(db); // as it is, without the store's own look
        ASSERT_EQ(raw.prepare("select count(*) from sqlite_master where type = 'index'"), ERR_OK);
        ASSERT_EQ(raw.step(), ERR_ROW);
        // A stop may come after some of the indexes are made, so fewer than 3 is expected, not
        // none.
        EXPECT_EQ(raw.getRowInt64(0) < 3, stop);
        // The stop was the command's: the next one finds them built.
        store.setProgressHandler(0, nullptr);
        EXPECT_EQ(indexes(store), "3");
        EXPECT_EQ(CdrStoreChangedText(filled, store.state()), "") << "the store's own indexes change nothing it holds";
        EXPECT_EQ(store.count(), kRecords);
        EXPECT_GE(calls, 1);
    }
}

// A statement of the SQL console waits for the indexes built behind as
// every use of the store does; its Stop ends that wait at once, and the
// build goes on to its end.
TEST_F(CdrImport, TheConsolesStopEndsItsWaitForTheIndexesWhichGoOn)
{
    const uint32_t kRecords = 120000;
    writeFile(path("day.cdr"), generate(kRecords, 9).binary);
    Ccdr_store store;
    store.deferNextLoadsIndexes();
    ASSERT_EQ(CdrImportFiles(store, sources({path("day.cdr")}), true, nullptr).records, kRecords);
    store.buildIndexesBehind();
    // The build must still be running here, or there would be no wait for the statement's stop to
    // end.
    ASSERT_TRUE(store.indexing());

    Csql_console console(store);
    std::vector<std::string> lines;
    // The flag is read through a pointer during the run and has to outlive it. Lines of an earlier
    // run are cleared first, so what is left belongs to this run alone.
    const auto run = [&](const std::atomic<bool> &stop) {
        lines.clear();
        return console.run("select count(*) from tbl_cdr", Csql_shown_limits(), &stop,
                           [](std::vector<std::string> &&) {},
                           [&lines](Csql_shown_row &&row) { lines.push_back(row.line); });
    };
    // Set before the run starts, so the statement stops while waiting and gives no row. Unlike the
    // progress handler's stop in the test above, this one leaves the build running.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(run(stop).end, SQL_RUN_STOPPED);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(store.indexing()) << "the stop was the statement's, not the build's";

    const std::atomic<bool> goOn{false};
    // The same statement now waits the build out and then runs, so its one line is "120000\r\n"
    // and indexing() is false afterwards.
    EXPECT_EQ(run(goOn).end, SQL_RUN_DONE);
    EXPECT_EQ(lines, std::vector<std::string>{std::to_string(kRecords) + "\r\n"});
    EXPECT_FALSE(store.indexing());
    EXPECT_EQ(column(store, "select count(*) from sqlite_master where type = 'index'"), std::vector<std::string>{"3"});
}
