// The base library's text conversions: ZubStrToDateTime and ZubStrToInt on
// any text, and the date-time round trip as a property.
//
// Input: one byte choosing the local zone, then the text. The text's first
// eight bytes are also taken as a time stamp and its first four as an int.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

namespace {

// Zones with what local time can do: summer time either way round, half
// and quarter hours, a skipped day, local mean time, none at all.
const char *const kZones[] = {
    "Europe/Berlin", "Europe/Dublin", "America/St_Johns", "Australia/Lord_Howe", "Pacific/Apia",
    "Africa/Casablanca", "Europe/Amsterdam", "Asia/Kolkata", "America/Santiago", "Antarctica/Troll", "UTC",
};
const size_t kZoneCount = sizeof kZones / sizeof kZones[0];
size_t g_zone = kZoneCount;

void useZone(size_t zone)
{
    if (zone == g_zone)
        return;
    setenv("TZ", kZones[zone], 1);
    ZubResetTimeZoneCache();
    g_zone = zone;
}

[[noreturn]] void fail(const char *what, int64_t ts, const char *text, int64_t back)
{
    std::fprintf(stderr, "%s in %s: %lld -> \"%s\" -> %lld\n", what, kZones[g_zone], static_cast<long long>(ts),
                 text, static_cast<long long>(back));
    std::abort();
}

// Every time written must read back as itself.
void checkRoundTrip(int64_t ts)
{
    static Czub_tmp_str text;
    if (ZubGetDateTimeStr(ts, text) != ERR_OK || text.getStrLen() == 0 || text.getStrLen() > 24)
        fail("not written", ts, text.c_str(), 0);
    if (std::strpbrk(text.c_str(), ",\"") != nullptr)
        fail("comma or quote written", ts, text.c_str(), 0);
    ZubTimestamp back = 0;
    if (ZubStrToDateTime(text.c_str(), back) != ERR_OK)
        fail("not read back", ts, text.c_str(), 0);
    if (back != ts)
        fail("read back as another time", ts, text.c_str(), back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    useZone(data[0] % kZoneCount);
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const size_t length = size - 1;

    // A zero-terminated copy, exactly as long as the text (the parser looks
    // at no more than 25 bytes, and must not look past the zero).
    const std::string text(bytes, length);
    ZubTimestamp ts = 12345;
    if (ZubStrToDateTime(text.c_str(), ts) == ERR_OK)
        checkRoundTrip(ts);
    else if (ts != 12345)
        fail("changed on failure", 12345, text.c_str(), ts);

    // The exact bytes, no zero after them.
    const int value = ZubStrToInt(Czub_buf_str(bytes, length));
    (void)value;

    if (length >= 8) {
        int64_t stamp;
        std::memcpy(&stamp, bytes, sizeof stamp);
        checkRoundTrip(stamp);
    }
    if (length >= 4) {
        int32_t number;
        std::memcpy(&number, bytes, sizeof number);
        char digits[16];
        if (ZubIntToStr(number, digits, sizeof digits) != ERR_OK ||
            ZubStrToInt(Czub_buf_str(digits, std::strlen(digits))) != number) {
            std::fprintf(stderr, "int %d does not read back from \"%s\"\n", number, digits);
            std::abort();
        }
    }
    return 0;
}
