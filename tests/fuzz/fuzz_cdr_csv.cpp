// The CSV reader as File / Open uses it, on a file holding the input.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

namespace {

Cfuzz_open *reader = nullptr;

// CR LF, or in a text without any, LF alone.
size_t lineEnds(const uint8_t *data, size_t size)
{
    size_t crlf = 0, lf = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n')
            continue;
        ++lf;
        if (i > 0 && data[i - 1] == '\r')
            ++crlf;
    }
    return crlf > 0 ? crlf : lf;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzStartQt();
    // Static, so that the scratch file goes when the process ends.
    static Cfuzz_open open(".csv");
    reader = &open;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader->open(data, size);

    // Every record shown is stored; the header line and what follows the
    // last line end are no records.
    FUZZ_CHECK(reader->shown() == reader->stored());
    const size_t ends = lineEnds(data, size);
    FUZZ_CHECK(static_cast<size_t>(reader->shown()) <= (ends == 0 ? 0 : ends - 1));

    return 0;
}
