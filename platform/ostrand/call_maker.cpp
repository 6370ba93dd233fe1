#include "call_maker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

// The company: its public number block ahead of the three-digit
// extensions, and the trunks its outside calls use.
const char kPublicBlock[] = "0894520";
const char *const kTrunks[] = {"SIP-Trunk-1", "SIP-Trunk-1", "SIP-Trunk-2", "ISDN-PRI-1"};
const char *const kAreaCodes[] = {"30", "40", "69", "89", "221", "351", "711", "911"};
const char *const kMobilePrefixes[] = {"151", "160", "170", "171", "176"};
const char *const kCountryCodes[] = {"1", "31", "33", "39", "41", "43", "44", "48"};
const char *const kCodecs[] = {"PCMA", "PCMA", "G722", "PCMU"};

// Release causes: the call was answered and ended, nobody answered, the
// called party was busy, no channel was free for it.
const int kCauseNormal = 16;
const int kCauseNoAnswer = 19;
const int kCauseBusy = 17;
const int kCauseNoChannel = 34;

// Service codes: speech, fax, video.
const uint32_t kServiceSpeech = 1;
const uint32_t kServiceFax = 2;
const uint32_t kServiceVideo = 3;

// Appends to a field, never past its last byte.
template <size_t N>
void add(char (&field)[N], const char *text)
{
    const size_t used = strnlen(field, N - 1);
    snprintf(field + used, N - used, "%s", text);
}

} // namespace

void Ccall_maker::endAt(uint32_t end, Ccall_record &call)
{
    if (end >= call.release_time || end < call.setup_time)
        return;
    // The charge per started minute of talk: a unit, or five abroad.
    const uint32_t minutes = (call.duration + 59) / 60;
    const int32_t perMinute = minutes > 0 ? call.fee / static_cast<int32_t>(minutes) : 0;
    call.release_time = end;
    if (call.alert_time > end)
        call.alert_time = 0;
    if (call.connect_time > end)
        call.connect_time = 0;
    call.duration = call.connect_time ? end - call.connect_time : 0;
    call.fee = static_cast<int32_t>((call.duration + 59) / 60) * perMinute;
    // Cleared by the server, whatever the call would have come to.
    const char *rest = strchr(call.fci, ';');
    char fci[sizeof call.fci];
    snprintf(fci, sizeof fci, "cause=%d%s", kCauseNormal, rest ? rest : "");
    std::memcpy(call.fci, fci, sizeof fci);
}

uint32_t Ccall_channels::take(uint32_t setup, uint32_t release)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Hunting from the first channel up, as a trunk group is hunted. A
    // channel is free from the release of the last call it carried, so
    // the calls of one channel never overlap, whatever order they come in.
    for (size_t c = 0; c < m_freeFrom.size(); ++c) {
        if (m_freeFrom[c] <= setup) {
            m_freeFrom[c] = release;
            return static_cast<uint32_t>(c + 1);
        }
    }
    return 0;
}

uint64_t Ccall_maker::random()
{
    // splitmix64: small, and the same on every compiler and C library.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t Ccall_maker::below(uint32_t n)
{
    return static_cast<uint32_t>(((random() >> 32) * n) >> 32);
}

void Ccall_maker::digits(char *out, size_t size, uint32_t count)
{
    const size_t used = strnlen(out, size - 1);
    size_t i = used;
    for (; i < used + count && i + 1 < size; ++i)
        out[i] = static_cast<char>('0' + below(10));
    out[i] = '\0';
}

void Ccall_maker::extension(char (&out)[33])
{
    snprintf(out, sizeof out, "%u", range(100, 399));
}

// An outside number as the server stores it after normalising: national
// with its trunk prefix, mobile, or international with "+" or "00".
void Ccall_maker::externalNumber(char (&out)[33], bool &international)
{
    out[0] = '\0';
    international = false;
    const uint32_t p = below(100);
    if (p < 50) {
        const char *area = kAreaCodes[below(std::size(kAreaCodes))];
        add(out, "0");
        add(out, area);
        snprintf(out + strlen(out), sizeof out - strlen(out), "%u", range(2, 9));
        digits(out, sizeof out, strlen(area) == 2 ? range(5, 7) : range(4, 6));
    } else if (p < 80) {
        add(out, "0");
        add(out, kMobilePrefixes[below(std::size(kMobilePrefixes))]);
        digits(out, sizeof out, range(7, 8));
    } else {
        international = true;
        add(out, percent(60) ? "+" : "00");
        add(out, kCountryCodes[below(std::size(kCountryCodes))]);
        snprintf(out + strlen(out), sizeof out - strlen(out), "%u", range(2, 9));
        digits(out, sizeof out, range(7, 9));
    }
}

void Ccall_maker::next(uint32_t setup, Ccall_record &call)
{
    call = Ccall_record();
    ++m_calls;

    const uint32_t p = below(100);
    call.direction = p < 40   ? CALL_DIR_OUTGOING
                     : p < 80 ? CALL_DIR_INCOMING
                     : p < 95 ? CALL_DIR_INTERNAL
                              : CALL_DIR_TRANSIT;

    // How far it got: answered, rang out, or never rang (busy, unreachable).
    const uint32_t outcome = below(100);
    bool alerted = outcome >= 12;
    bool answered = outcome >= 35;
    uint32_t toAlert = range(0, 3);
    uint32_t ringing = answered ? range(2, 25) : range(15, 45);
    uint32_t talk = percent(10) ? range(300, 1800) : range(8, 300);
    if (!alerted)
        toAlert = range(1, 6);
    if (!alerted || !answered)
        talk = 0;
    if (!alerted)
        ringing = 0;

    call.setup_time = setup;
    call.release_time = setup + toAlert + ringing + talk;
    const uint32_t channel = m_channels.take(setup, call.release_time);
    if (channel == 0) {
        alerted = answered = false;
        call.release_time = setup;
    }
    const uint32_t release = call.release_time;
    if (alerted)
        call.alert_time = call.setup_time + toAlert;
    if (answered) {
        call.connect_time = call.alert_time + ringing;
        call.duration = release - call.connect_time;
    }

    bool international = false;
    char extensionNumber[33];
    extension(extensionNumber);
    switch (call.direction) {
    case CALL_DIR_OUTGOING:
        add(call.caller_number, kPublicBlock);
        add(call.caller_number, extensionNumber);
        externalNumber(call.called_number, international);
        // The exchange line prefix "0" ahead of what the user keyed in.
        add(call.dialed_number, "0");
        if (call.called_number[0] == '+')
            add(call.dialed_number, "00");
        add(call.dialed_number, call.called_number + (call.called_number[0] == '+'));
        snprintf(call.address, sizeof call.address, "10.20.%u.%u:5060", range(1, 4), range(10, 250));
        break;
    case CALL_DIR_INCOMING:
        // Now and then the caller withholds the number.
        if (!percent(6))
            externalNumber(call.caller_number, international);
        add(call.called_number, kPublicBlock);
        add(call.called_number, extensionNumber);
        add(call.dialed_number, extensionNumber);
        snprintf(call.address, sizeof call.address, "203.0.113.%u:5060", range(1, 254));
        break;
    case CALL_DIR_INTERNAL:
        extension(call.caller_number);
        add(call.called_number, extensionNumber);
        add(call.dialed_number, extensionNumber);
        snprintf(call.address, sizeof call.address, "10.20.%u.%u:%u", range(1, 4), range(10, 250),
                 percent(70) ? 5060u : range(5062, 5090));
        break;
    default: // transit: from one outside party to another through the server
        externalNumber(call.caller_number, international);
        externalNumber(call.called_number, international);
        add(call.dialed_number, call.called_number);
        snprintf(call.address, sizeof call.address, "198.51.100.%u:5061", range(1, 254));
        break;
    }
    if (call.direction != CALL_DIR_INTERNAL)
        add(call.external_line, kTrunks[below(std::size(kTrunks))]);

    const uint32_t s = below(100);
    call.service = s < 94 ? kServiceSpeech : s < 97 ? kServiceFax : kServiceVideo;
    // Charge units of outgoing calls: a unit a started minute, five abroad.
    if (call.direction == CALL_DIR_OUTGOING && call.duration > 0)
        call.fee = static_cast<int32_t>((call.duration + 59) / 60 * (international ? 5 : 1));

    const int cause = channel == 0 ? kCauseNoChannel : answered ? kCauseNormal : alerted ? kCauseNoAnswer : kCauseBusy;
    const char *codec = kCodecs[below(std::size(kCodecs))];
    const unsigned ref = static_cast<unsigned>(random());
    if (channel == 0)
        snprintf(call.fci, sizeof call.fci, "cause=%d;ref=%08X-%llu", cause, ref,
                 static_cast<unsigned long long>(m_calls));
    else
        snprintf(call.fci, sizeof call.fci, "cause=%d;codec=%s;channel=%u;ref=%08X-%llu", cause, codec, channel, ref,
                 static_cast<unsigned long long>(m_calls));
}
