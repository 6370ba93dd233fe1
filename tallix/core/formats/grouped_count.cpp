/*
 * Writes a count with its digits in groups of three: 1234567 becomes "1 234 567" and -1234 becomes
 * "-1 234".
 */
#include "tallix/core/grouped_count.h"

std::string CdrGroupedCount(int64_t count)
{
    const std::string digits = std::to_string(count < 0 ? -count : count);
    std::string out = count < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            out += ' ';
        out += digits[i];
    }
    return out;
}
