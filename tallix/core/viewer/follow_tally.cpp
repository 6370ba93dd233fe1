#include "tallix/core/follow_tally.h"

#include "tallix/core/cdr_columns.h"

Cfollow_tally::Cfollow_tally(const std::string &name)
{
    m_status.name = name;
}

void Cfollow_tally::record(const Ccdr_texts &texts)
{
    m_newest.assign(texts.cell[CDRC_SETUP_TIME]);
}

void Cfollow_tally::take(int64_t calls)
{
    m_status.calls += calls;
    if (calls > 0)
        m_status.newestSetup = m_newest;
    m_newest.clear();
}

void Cfollow_tally::opened(int64_t calls)
{
    take(calls);
}

void Cfollow_tally::polled(const Ccdr_follow_poll &poll, int64_t calls, bool inView, const std::string &clock)
{
    take(calls);
    if (!inView)
        m_status.notInView += calls;
    if (calls > 0)
        m_status.lastCame = clock;
    if (poll.truncated)
        m_status.event = "cut short at " + clock + ", read again from its start";
    else if (poll.replaced)
        m_status.event = "a new file at " + clock + ", read from its start";
    else if (poll.missing)
        m_status.event = "the file is gone, waiting for a new one";
}

std::string Cfollow_tally::text(const std::string &damage) const
{
    return CdrFollowingText(m_status) + (damage.empty() ? "" : "; " + damage);
}

std::string Cfollow_tally::endedText(bool deleted) const
{
    return CdrFollowEndedText(m_status, deleted);
}
