// The binary reader as File / Open uses it, on a file holding the input.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tallix/core/cdr_binary.h"

namespace {

Cfuzz_open *reader = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzStartQt();
    // Static, so that the scratch file goes when the process ends.
    static Cfuzz_open open(".cdr");
    reader = &open;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader->open(data, size);

    // Every record shown is stored, and a record takes at least the bytes
    // every version has (the last one may be cut short).
    FUZZ_CHECK(reader->shown() == reader->stored());
    const size_t shortest = CdrBinaryRecordLength(0);
    FUZZ_CHECK(static_cast<size_t>(reader->shown()) <= (size + shortest - 1) / shortest);

    return 0;
}
