// One CSV data line: parsed alone, formatted again, and taken into the
// table and the store as the CSV reader takes each line.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tallix/core/cdr_csv.h"

namespace {

Cfrm_main *window = nullptr;
unsigned inputs = 0;

int shownRows()
{
    return fuzzTableModel(window)->rowCount();
}

// The table and the store start empty again every so many inputs. Not
// after each one: the table's first row takes a large block, and getting and
// giving back such a block under the address sanitizer costs ten times what
// the input does. What is kept in between also makes later records cross
// the table's block boundaries.
void afterInput()
{
    if (++inputs % 64 != 0)
        return;
    CdrDbDeleteAll();
    window->clearCdrRows();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzStartQt();
    window = new Cfrm_main;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The view covers the input's bytes exactly: a read past them is caught.
    const Czub_buf_str line(reinterpret_cast<const char *>(data), size);

    Ccdr_record record;
    const bool usable = CdrParseCsvLine(line, &record);
    FUZZ_CHECK(usable == record.isValid());

    static Czub_tmp_str formatted;
    FUZZ_CHECK(CdrFormatCsvLine(&record, formatted) == usable);
    if (usable) {
        // A record's line is never longer than its fields allow.
        FUZZ_CHECK(formatted.getStrLen() > 0 && !formatted.isCut());
        FUZZ_CHECK(formatted.getStrLen() < 1024);
    }

    const int shownBefore = shownRows();
    const int storedBefore = fuzzStoredRows();
    window->parseCsvCdrLine(line);
    const int shown = shownRows() - shownBefore;
    FUZZ_CHECK(shown == (usable ? 1 : 0));
    FUZZ_CHECK(fuzzStoredRows() - storedBefore == shown);

    afterInput();
    return 0;
}
