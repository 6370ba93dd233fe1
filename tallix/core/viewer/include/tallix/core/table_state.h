// Whether the table is older than the store: what the store held when the
// table was filled, against what it holds now.
#pragma once

#include <string>

#include "tallix/core/cdr_store.h"

class Ctable_state {
public:
    // The table shows what the store holds in `now`.
    void filled(const Ccdr_store_state &now);
    // The store holds `now`: true when the table is older than that, the
    // words for it (CdrStoreChangedText) in changedText.
    bool compare(const Ccdr_store_state &now);
    bool older() const { return !m_changed.empty(); }
    // Empty while the table shows what the store holds.
    const std::string &changedText() const { return m_changed; }

private:
    Ccdr_store_state m_filled;
    std::string m_changed;
};
