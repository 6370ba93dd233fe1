/*
 * Holds the basic operations on a CDR record: clearing it, testing for a number, and turning its
 * times to and from text. The flags decide which times and addresses are present. An absent one
 * gives empty text, whatever its field holds.
 */
#include "tallix/core/cdr_record.h"

#include <cstring>

#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

void Ccdr_record::reset()
{
    std::memset(this, 0, sizeof(*this));
    version = 5;
}

bool Ccdr_record::isValid() const
{
    return !(ZubStrIsBlank(caller_number) == ZUB_TRUE && ZubStrIsBlank(called_number) == ZUB_TRUE);
}

void CdrTimeText(const Ccdr_record &record, uint32_t timeFlag, char (&out)[CDR_TIME_TEXT_SIZE])
{
    out[0] = '\0';
    if (!(record.flags & timeFlag))
        return;
    int64_t time = 0;
    switch (timeFlag) {
    case CDRF_SETUP_TIME: time = record.setup_time; break;
    case CDRF_ALERT_TIME: time = record.alert_time; break;
    case CDRF_CONNECT_TIME: time = record.connect_time; break;
    case CDRF_RELEASE_TIME: time = record.release_time; break;
    default: return;
    }
    ZubFormatDateTime(time, out);
}

bool CdrTimeFromText(const char *text, int64_t &time)
{
    time = 0;
    if (ZubStrIsBlank(text))
        return false;
    ZubTimestamp parsed = 0;
    if (ZubStrToDateTime(text, parsed) == ERR_OK)
        time = parsed;
    // True means the text was not blank, even when it could not be parsed; time is then 0.
    return true;
}

const char *CdrAddress(const Ccdr_record &record)
{
    if (record.flags & CDRF_ADDRESS_A)
        return record.address_a;
    if (record.flags & CDRF_ADDRESS_B)
        return record.address_b;
    return "";
}
