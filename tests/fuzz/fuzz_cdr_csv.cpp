// The CSV reader as File / Open uses it, on a file holding the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"

namespace {

Cfrm_main *window = nullptr;
Cfuzz_file *file = nullptr;
Cfuzz_reset *reset = nullptr;

size_t lineEnds(const uint8_t *data, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == '\r' && data[i + 1] == '\n')
            ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzStartQt();
    window = new Cfrm_main;
    static Cfuzz_file scratch(".csv");
    file = &scratch;
    reset = new Cfuzz_reset(window);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int shownBefore = reset->shownRows();
    const int storedBefore = fuzzStoredRows();
    file->write(data, size);
    const int loaded = fuzzLoadAsOpen(window, *reset, [] { return window->loadCsvCdrFile(file->path()); });
    FUZZ_CHECK(loaded == (size == 0 ? -1 : 1));

    // Every record shown is stored; the header line and what follows the
    // last CR LF are no records.
    const int shown = reset->shownRows() - shownBefore;
    FUZZ_CHECK(shown == fuzzStoredRows() - storedBefore);
    const size_t ends = lineEnds(data, size);
    FUZZ_CHECK(static_cast<size_t>(shown) <= (ends == 0 ? 0 : ends - 1));

    reset->afterInput();
    return 0;
}
