// The binary reader as File / Open uses it, on a file holding the input.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tallix/cdr_binary.h"

namespace {

Cfrm_main *window = nullptr;
Cfuzz_file *file = nullptr;
Cfuzz_reset *reset = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzStartQt();
    window = new Cfrm_main;
    static Cfuzz_file scratch(".cdr");
    file = &scratch;
    reset = new Cfuzz_reset(window);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int shownBefore = reset->shownRows();
    const int storedBefore = fuzzStoredRows();
    file->write(data, size);
    FUZZ_CHECK(fuzzLoadAsOpen(window, *reset, [] { return window->loadBinaryCdrFile(file->path()); }) == 1);

    // Every record shown is stored, and a record takes at least the bytes
    // every version has (the last one may be cut short).
    const int shown = reset->shownRows() - shownBefore;
    FUZZ_CHECK(shown == fuzzStoredRows() - storedBefore);
    FUZZ_CHECK(static_cast<size_t>(shown) <= (size + CdrBinaryRecordLength(0) - 1) / CdrBinaryRecordLength(0));

    reset->afterInput();
    return 0;
}
