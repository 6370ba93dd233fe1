// Counts as the viewer writes them in its texts.
#pragma once

#include <cstdint>
#include <string>

// A count with its thousands set apart: "1 000 000".
std::string CdrGroupedCount(int64_t count);
