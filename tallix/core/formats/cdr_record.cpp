/*
 * Clears a record, tells whether it names a party, picks its address, and turns times into text
 * and back. Reading a time takes up to two tries: CdrReadTimeText() gives the text to
 * ZubStrToDateTime() as it stands, and if that fails has ownForm() reshape it and tries again.
 * ownForm() checks digits and separators, and leaves the ranges to the parser.
 */
#include "tallix/core/cdr_record.h"

#include <cstring>

#include "zub3/zub_str.h"
#include "zub3/zub_time.h"

void Ccdr_record::reset()
{
    // Writes over the whole object, so Ccdr_record must stay plain data: a std::string member
    // would be ruined by it.
    std::memset(this, 0, sizeof(*this));
    version = 5;
}

// One number is enough: a record is invalid when caller and called are both blank.
bool Ccdr_record::isValid() const
{
    return !(ZubStrIsBlank(caller_number) == ZUB_TRUE && ZubStrIsBlank(called_number) == ZUB_TRUE);
}

void CdrTimeText(const Ccdr_record &record, uint32_t timeFlag, char (&out)[CDR_TIME_TEXT_SIZE])
{
    // Set before any return, so an unflagged time or a flag of no time gives an empty text.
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

std::string CdrDateTimeText(int64_t time)
{
    char text[ZUB_DATE_TIME_SIZE];
    ZubFormatDateTime(time, text);
    return text;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Copies n digits from p to out; false when one is no digit.
bool copyDigits(const char *&p, const char *end, char *&out, int n)
{
    for (int i = 0; i < n; ++i) {
        if (p == end || !isDigit(*p))
            return false;
        *out++ = *p++;
    }
    return true;
}

// The form ZubStrToDateTime reads ("YYYY-MM-DD HH:MM:SS", with "+hhmm"
// after it when an offset is given) of one of the other forms, into out;
// false for a text of no form known here. It only reshapes: the numbers
// are judged by ZubStrToDateTime.
bool ownForm(const char *text, char (&out)[25])
{
    const char *p = text;
    const char *end = text + std::strlen(text);
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    // The longest result fills out exactly: 19 characters, 5 for the offset and the zero.
    // "2024/05/06 07:08:09.25 +02:00" becomes "2024-05-06 07:08:09+0200".
    char *o = out;
    if (!copyDigits(p, end, o, 4) || p == end || (*p != '-' && *p != '/'))
        return false;
    const char separator = *p++;
    *o++ = '-';
    if (!copyDigits(p, end, o, 2) || p == end || *p++ != separator)
        return false;
    *o++ = '-';
    if (!copyDigits(p, end, o, 2) || p == end || (*p != ' ' && *p != 'T'))
        return false;
    ++p;
    *o++ = ' ';
    if (!copyDigits(p, end, o, 2) || p == end || *p++ != ':')
        return false;
    *o++ = ':';
    if (!copyDigits(p, end, o, 2))
        return false;
    *o++ = ':';
    if (p < end && *p == ':') {
        ++p;
        if (!copyDigits(p, end, o, 2))
            return false;
        if (p < end && (*p == '.' || *p == ',')) { // a fraction of a second, dropped
            const char *digits = ++p;
            while (p < end && isDigit(*p))
                ++p;
            if (p == digits)
                return false;
        }
    } else {
        *o++ = '0';
        *o++ = '0';
    }
    if (p < end && *p == ' ')
        ++p;
    if (p < end && *p == 'Z') {
        ++p;
        std::memcpy(o, "+0000", 5);
        o += 5;
    } else if (p < end && (*p == '+' || *p == '-')) {
        *o++ = *p++;
        if (!copyDigits(p, end, o, 2))
            return false;
        if (p < end && *p == ':')
            ++p;
        if (p == end) {
            *o++ = '0';
            *o++ = '0';
        } else if (!copyDigits(p, end, o, 2)) {
            return false;
        }
    }
    *o = '\0';
    return p == end;
}

} // namespace

ECdrTimeText CdrReadTimeText(const char *text, int64_t &time)
{
    time = 0;
    if (ZubStrIsBlank(text))
        return CDR_TIME_BLANK;
    ZubTimestamp parsed = 0;
    char own[25];
    // own is read only once ownForm() has returned true, as a refused text can leave it half
    // written. parsed keeps a failed try's value out of time, which stays 0.
    if (ZubStrToDateTime(text, parsed) != ERR_OK && (!ownForm(text, own) || ZubStrToDateTime(own, parsed) != ERR_OK))
        return CDR_TIME_NOT_READ;
    time = parsed;
    return CDR_TIME_READ;
}

// True also for a text that could not be read, with time at 0; a caller that must tell this from
// 1970 needs CdrReadTimeText().
bool CdrTimeFromText(const char *text, int64_t &time)
{
    return CdrReadTimeText(text, time) != CDR_TIME_BLANK;
}

// Address A wins when both flags are set. The pointer leads into record and lasts no longer than
// it does.
const char *CdrAddress(const Ccdr_record &record)
{
    if (record.flags & CDRF_ADDRESS_A)
        return record.address_a;
    if (record.flags & CDRF_ADDRESS_B)
        return record.address_b;
    return "";
}
