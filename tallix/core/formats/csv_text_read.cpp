#include "csv_text_read.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_read_report.h"
#include "tallix/core/cdr_record.h"
#include "zub3/zub_str.h"

namespace {

// A CSV file is read this much at a time, so that a day's file needs no
// memory of its size (a line longer than this still fits).
const size_t kCsvPiece = 4 << 20;

// One data line of a CSV text, at byte `at` of total; false when the
// reading is to stop.
bool readCsvLine(const Ccdr_csv_layout &layout, Czub_buf_str line, uint64_t at, uint64_t total,
                 const Ccdr_read_hooks &hooks, Ccdr_read_report &report, Ccdr_record &record, Ccdr_csv_line &how)
{
    const bool row = layout.parse(line, &record, &how);
    report.csvLine(line, record, how);
    if (hooks.onRecord && row)
        hooks.onRecord(record);
    return report.records() % kCdrProgressEvery != 0 || CdrReadProgress(hooks, at, total);
}

// Whether the first size bytes of file end their lines at LF alone, read
// through window; the file is back at its start after.
bool lfLineEnds(FILE *file, uint64_t size, std::vector<char> &window)
{
    Ccdr_csv_line_ends ends;
    for (uint64_t read = 0; read < size && !ends.crLfSeen();) {
        const size_t got =
            std::fread(window.data(), 1, static_cast<size_t>(std::min<uint64_t>(window.size(), size - read)), file);
        if (got == 0)
            break;
        read += got;
        ends.look(window.data(), got);
    }
    std::rewind(file);
    return ends.lf();
}

// Room for n bytes in window; false when there is no memory for it.
bool makeRoom(std::vector<char> &window, size_t n)
{
    try {
        window.resize(n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

} // namespace

void CdrReadCsvText(const char *buffer, size_t got, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    Ccdr_csv_lines lines(buffer, got);
    const Ccdr_csv_layout layout(lines.header());
    if (got > 0)
        report.csvHeader(layout, lines.lfLineEnds());
    Czub_buf_str line;
    Ccdr_record record;
    Ccdr_csv_line how;
    while (lines.next(line)) {
        if (!readCsvLine(layout, line, static_cast<uint64_t>(line.data() - buffer), got, hooks, report, record, how))
            return;
    }
    report.csvTail(lines.tail());
    CdrReadProgress(hooks, got, got);
}

bool CdrReadCsvPieces(FILE *file, uint64_t size, const Ccdr_read_hooks &hooks, Ccdr_read_report &report)
{
    std::vector<char> window;
    if (!makeRoom(window, kCsvPiece))
        return false;
    const bool lf = lfLineEnds(file, size, window);

    bool header = true;
    size_t held = 0;    // bytes in window, from a line's start
    uint64_t start = 0; // where window starts in the file
    uint64_t read = 0;
    Czub_buf_str line;
    Ccdr_record record;
    Ccdr_csv_line how;
    Ccdr_csv_layout layout;
    for (;;) {
        if (held == window.size() && !makeRoom(window, window.size() * 2)) {
            report.markReadFailed(); // a line too long for the memory there is
            return true;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(window.size() - held, size - read));
        const size_t got = want > 0 ? std::fread(window.data() + held, 1, want, file) : 0;
        held += got;
        read += got;
        const bool last = got == 0 || read == size;

        Ccdr_csv_lines lines(window.data(), held, lf, header);
        if (header) {
            if (!lines.headerEnded() && !last)
                continue; // the header goes on in the next piece
            layout = Ccdr_csv_layout(lines.header());
            if (held > 0)
                report.csvHeader(layout, lf);
            header = false;
        }
        while (lines.next(line)) {
            if (!readCsvLine(layout, line, start + static_cast<uint64_t>(line.data() - window.data()), size, hooks,
                             report, record, how))
                return true;
        }
        const Czub_buf_str tail = lines.tail();
        if (last) {
            report.csvTail(tail);
            break;
        }
        // The part of a line that the next piece ends.
        const size_t kept = tail.length();
        std::memmove(window.data(), tail.data(), kept);
        start += held - kept;
        held = kept;
    }
    CdrReadProgress(hooks, read, read);
    return true;
}

