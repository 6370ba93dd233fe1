/*
 * Keeps two facts of the last Open, that it was stopped and its fee count, and adds them to the
 * message of each later save.
 */
#include "tallix/core/save_warning.h"

#include "tallix/core/status_text.h"

void Csave_warning::opened(const Ccdr_import_result &result)
{
    m_withFee = result.withFee;
    m_stopped = result.stopped;
}

std::string Csave_warning::savedText(int64_t written, const std::string &shown, const std::string &fileName) const
{
    // What was written, which the table need not show.
    std::string text = "Saved " + CdrCallsText(written) + " to " + shown;
    if (m_stopped)
        text += ", only part of the files opened: Open was stopped";
    const std::string fees = CdrFeesLostText(m_withFee, fileName);
    // Empty when there is nothing to say of fees.
    if (!fees.empty())
        text += "; " + fees;
    return text;
}
