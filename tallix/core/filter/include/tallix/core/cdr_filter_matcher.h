// Query / Filter's criteria tested on records one by one, for readers that
// stream files instead of loading them into a store.
#pragma once

#include <cstdint>
#include <string>

#include "tallix/core/cdr_filter.h"

struct Ccdr_record;

// Lets through exactly the records CdrFilterView selects from a store
// holding them: the same bounds (CdrFilterBounds), compared with the
// values the store keeps of a record (its texts cut at their zero, its
// direction and duration as 32-bit signed numbers, a setup time only under
// its flag) and in the engine's way (bytes, and "contains" as the engine's
// instr looks for a text).
class Ccdr_filter_matcher {
public:
    // False, and nothing let through, when CdrCheckFilter finds a problem.
    bool compile(const Ccdr_filter &filter);
    bool matches(const Ccdr_record &record) const;

private:
    bool numberMatches(const char *value) const;

    bool m_ready = false;
    Ccdr_filter m_filter;
    Ccdr_filter_bounds m_bounds;
};
