/*
 * Reads arguments and sets the result by casting the stored untyped pointers back to SQLite's
 * types.
 */
#include "stowix2/db_function_call.h"

#include <sqlite3.h>

const char *Cdb_function_call::text(int i) const
{
    if (i < 0 || i >= m_argc)
        return nullptr;
    return reinterpret_cast<const char *>(sqlite3_value_text(static_cast<sqlite3_value *>(m_argv[i])));
}

void Cdb_function_call::setInt64(int64_t value)
{
    sqlite3_result_int64(static_cast<sqlite3_context *>(m_context), value);
}

void Cdb_function_call::setNull()
{
    // Also replaces a number set earlier in the same call.
    sqlite3_result_null(static_cast<sqlite3_context *>(m_context));
}
