// What a file saved from the store lacks of what the last Open read: the
// rest of the files of an Open that was stopped, and the fees, which the
// store does not keep.
#pragma once

#include <cstdint>
#include <string>

#include "tallix/core/cdr_import.h"

class Csave_warning {
public:
    // The last Open, or the opening of a file followed, read this.
    void opened(const Ccdr_import_result &result);

    // After `written` calls were saved to `shown` (the path as the user
    // sees it) named `fileName`: "Saved 12 calls to /tmp/x.csv", then
    // ", only part of the files opened: Open was stopped" and "; " with
    // CdrFeesLostText, each where it holds. UTF-8.
    std::string savedText(int64_t written, const std::string &shown, const std::string &fileName) const;
    // Whether savedText says the file lacks something.
    bool warns() const { return m_stopped || m_withFee > 0; }

private:
    int64_t m_withFee = 0;
    bool m_stopped = false;
};
