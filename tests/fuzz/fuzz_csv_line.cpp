// One CSV data line: parsed alone, formatted again, read in a file after
// the header as Open reads each line of a CSV file, and stored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "cdr_csv_text.h"
#include "fuzz_store.h"
#include "tallix/core/cdr_csv.h"
#include "tallix/core/cdr_import.h"

namespace {

std::string g_path;
Ccdr_store *g_store = nullptr;
unsigned g_inputs = 0;

// The line after the header in a file of its own: the reader takes it as
// a record exactly when parsing it alone does.
void expectReadAsParsed(const uint8_t *data, size_t size, bool usable)
{
    FILE *file = std::fopen(g_path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    // After the header, the line is read as a record whatever it holds.
    FUZZ_CHECK(std::fwrite(kCsvHeaderLine, 1, sizeof kCsvHeaderLine - 1, file) == sizeof kCsvHeaderLine - 1);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    FUZZ_CHECK(std::fwrite("\r\n", 1, 2, file) == 2);
    FUZZ_CHECK(std::fclose(file) == 0);
    int64_t read = 0;
    const Ccdr_import_result result =
        CdrReadSources({{g_path, "line.csv", CDR_FILE_CSV}}, [&read](const Ccdr_record &) { ++read; });
    FUZZ_CHECK(result.files.size() == 1 && result.files.front().read == 1);
    // A line that holds a line break is more than one line to the reader.
    bool oneLine = true;
    for (size_t i = 0; i < size; ++i)
        oneLine = oneLine && data[i] != '\n' && data[i] != '\r';
    if (oneLine)
        FUZZ_CHECK(read == (usable ? 1 : 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char dir[] = "/tmp/tallix-csv-line-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    g_path = std::string(dir) + "/line.csv";
    g_store = new Ccdr_store;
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

    // Read as a file only one input in 16, as reading a file costs fifty
    // times what parsing its line does; the first input of a run is one of
    // them, so that an input that fails here fails again when run alone.
    if (g_inputs % 16 == 0)
        expectReadAsParsed(data, size, usable);

    // The store takes what the reader takes. It starts empty again every so
    // many inputs: not after each one, emptying costs more than the input.
    const int64_t storedBefore = g_store->count();
    FUZZ_CHECK(g_store->insert(&record) == (usable ? 0 : 4));
    FUZZ_CHECK(g_store->count() - storedBefore == (usable ? 1 : 0));
    if (++g_inputs % 64 == 0)
        g_store->deleteAll();
    return 0;
}
