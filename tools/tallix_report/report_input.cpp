/*
 * Turns the file names given to a command into readable inputs: a check of each name and file
 * before the work starts, then a reading in order that hands on the records through callbacks. The
 * name "-" passes the check untested, is read from stdin and shows as "standard input" in
 * messages. No result of a check is kept, so a file can pass check() and still fail in read(),
 * which therefore asks readable() again for the reason.
 */
#include "report_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "report_progress.h"
#include "tallix/core/cdr_binary.h"
#include "tallix/core/cdr_file_read.h"
#include "tallix/core/regular_file.h"

namespace {

const char kStandardInput[] = "standard input";

std::string errorLine(const std::string &path, const std::string &why)
{
    return "tallix-report: " + Creport_input::nameOf(path) + ": " + why + "\n";
}

} // namespace

std::string Creport_input::nameOf(const std::string &path)
{
    return path == "-" ? std::string(kStandardInput) : path;
}

// why is written only on false. The kind comes first, so WhyNotReadable() is asked only about
// files of a kind that can be read.
bool Creport_input::readable(const std::string &path, std::string &why)
{
    if (path == "-")
        return true;
    if (CdrFileKind(path.c_str()) == CDR_FILE_OTHER) {
        why = "neither a .cdr nor a .csv file (gzipped: .cdr.gz, .csv.gz)";
        return false;
    }
    const std::string reason = WhyNotReadable(path.c_str());
    if (reason.empty())
        return true;
    why = reason;
    return false;
}

bool Creport_input::check(std::string &message) const
{
    message.clear();
    // Goes on after a bad file, so that one run names every file to mend.
    for (const std::string &path : m_files) {
        std::string why;
        if (!readable(path, why))
            message += errorLine(path, why);
    }
    return message.empty();
}

bool Creport_input::read(const std::function<void(const Ccdr_record &)> &onRecord, Creport_progress &progress,
                         const std::function<void(const Ccdr_read_report &)> &onReport, std::string &message) const
{
    // Runs on over all files, so the count given to progress does not fall back when the next file
    // starts.
    int64_t records = 0;
    for (const std::string &path : m_files) {
        Ccdr_read_hooks hooks;
        hooks.onRecord = [&](const Ccdr_record &record) {
            ++records;
            onRecord(record);
        };
        hooks.onProgress = [&](uint64_t done, uint64_t total) {
            progress.reach(done, total, records);
            return true;
        };
        progress.file(nameOf(path));
        Ccdr_read_report report;
        const ECdrFileRead read = path == "-" ? CdrReadStream(stdin, kStandardInput, hooks, report)
                                              : CdrReadFile(path.c_str(), hooks, report);
        if (read != CDR_READ_DONE) {
            // The fallback: readable() replaces it when it finds a reason, and leaves it when the
            // file now passes or is standard input.
            std::string why = read == CDR_READ_NOT_CDR ? "neither a .cdr nor a .csv file" : "cannot be read";
            readable(path, why);
            message = errorLine(path, why);
            return false;
        }
        if (onReport)
            onReport(report);
    }
    return true;
}

size_t Creport_input::recordsAtMost() const
{
    // The shortest binary record, the shortest CSV line with a number (its
    // quotes, commas and end), and what gzip makes of CDR files at best;
    // at most a busy quarter's records, so that the room asked for stays
    // well within what a system lends.
    const uint64_t shortestRecord = CdrBinaryRecordLength(0), shortestLine = 40, gzipRatio = 12;
    const uint64_t most = 1ull << 26;
    uint64_t records = 0;
    for (const std::string &path : m_files) {
        struct stat st;
        if (path == "-" || ::stat(path.c_str(), &st) != 0 || st.st_size <= 0)
            continue;
        uint64_t bytes = static_cast<uint64_t>(st.st_size);
        const size_t length = path.size();
        if (length > 3 && path.compare(length - 3, 3, ".gz") == 0)
            bytes *= gzipRatio;
        // Example: a .csv file of 4000 bytes counts as 4000 / 40 = 100 records, a .csv.gz file of
        // that size as 48000 / 40 = 1200.
        records += bytes / (CdrFileKind(path.c_str()) == CDR_FILE_CSV ? shortestLine : shortestRecord);
    }
    // The cap is on the sum, not on each file.
    return static_cast<size_t>(std::min(records, most));
}

std::vector<Ccdr_import_source> Creport_input::sources() const
{
    std::vector<Ccdr_import_source> sources;
    for (const std::string &path : m_files) {
        Ccdr_import_source source;
        source.path = path;
        source.name = nameOf(path);
        if (path == "-")
            source.stream = stdin;
        sources.push_back(source);
    }
    return sources;
}
