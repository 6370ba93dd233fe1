/*
 * Compares the store with its state at the last fill; empty words mean the table is current.
 */
#include "tallix/core/table_state.h"

#include "tallix/core/status_text.h"

void Ctable_state::filled(const Ccdr_store_state &now)
{
    m_filled = now;
    m_changed.clear();
}

bool Ctable_state::compare(const Ccdr_store_state &now)
{
    m_changed = CdrStoreChangedText(m_filled, now);
    return older();
}
