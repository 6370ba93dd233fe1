// One CSV data line: parsed alone, formatted again, and taken into the
// table and the store as the CSV reader takes each line.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tallix/cdr_csv.h"

namespace {

Cfrm_main *window = nullptr;
Cfuzz_reset *reset = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzStartQt();
    window = new Cfrm_main;
    reset = new Cfuzz_reset(window);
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

    const int shownBefore = reset->shownRows();
    const int storedBefore = fuzzStoredRows();
    window->parseCsvCdrLine(line);
    const int shown = reset->shownRows() - shownBefore;
    FUZZ_CHECK(shown == (usable ? 1 : 0));
    FUZZ_CHECK(fuzzStoredRows() - storedBefore == shown);

    reset->afterInput();
    return 0;
}
