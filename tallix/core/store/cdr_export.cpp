/*
 * Writes the records of a view to a CSV file and suggests a name for it. The header and lines go
 * to a stream of the safe file, which is committed only after the whole view was read and written;
 * a failure or a stop returns before that, with the reason or the stopped mark in the result.
 */
#include "tallix/core/cdr_export.h"

#include <cctype>
#include <cstring>

#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_record.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/cdr_view.h"
#include "tallix/core/safe_file.h"

namespace {

const int kRecordsPerLook = 1024;

} // namespace

Ccdr_export_result CdrExportCsv(Ccdr_store &store, const Ccdr_view &view, const char *path,
                                const std::function<bool(int64_t written)> &progress)
{
    Ccdr_export_result result;
    Csafe_file file;
    if (!file.open(path)) {
        result.reason = file.error();
        return result;
    }
    FILE *out = file.stream();
    std::fwrite(kCdrCsvHeader, 1, kCdrCsvHeaderLength, out);
    bool written = file.checkWrites();

    Czub_tmp_str line;
    int sinceLook = 0;
    std::string error;
    const bool read = store.forEachRecord(view, [&](const Ccdr_record &record) {
        // The first look comes at record 1024, before it is written, so progress is told 1023.
        if (++sinceLook >= kRecordsPerLook) {
            sinceLook = 0;
            if (progress && !progress(result.records)) {
                result.stopped = true;
                return false;
            }
        }
        if (CdrFormatCsvLine(&record, line))
            std::fwrite(line.c_str(), 1, static_cast<size_t>(line.getStrLen()), out);
        ++result.records;
        written = file.checkWrites();
        return written;
    }, &error);

    // A failed write also ends the reading early, so it is checked first; otherwise it would be
    // reported as a reading error.
    if (!written) {
        result.reason = file.error();
        return result;
    }
    if (result.stopped || store.stopped()) {
        result.stopped = true;
        return result;
    }
    if (!read) {
        // Half the records is not a saved file.
        result.reason = "the records could not be read (" + error + ")";
        return result;
    }
    if (!file.commit()) {
        result.reason = file.error();
        return result;
    }
    result.saved = true;
    return result;
}

std::string CdrExportFileName(const Ccdr_view &view)
{
    // Letters, digits and a few marks of ASCII stay; every run of anything
    // else, UTF-8 included, is one blank, and blanks never begin, end or
    // double.
    std::string words;
    bool blank = false;
    for (const char c : view.description) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The test for 0 is needed because strchr also finds the terminator of its list.
        const bool kept = u < 0x80 && ((std::isalnum(u) || (c != 0 && std::strchr("_+=.-", c))));
        if (!kept) {
            blank = true;
            continue;
        }
        // A blank is written only when a kept character follows, so "Ext. 12/ " becomes "calls,
        // Ext. 12.csv".
        if (blank && !words.empty())
            words += ' ';
        blank = false;
        words += c;
    }
    return words.empty() ? "calls.csv" : "calls, " + words + ".csv";
}
