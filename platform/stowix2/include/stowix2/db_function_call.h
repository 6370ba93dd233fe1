// One call of an SQL function made with Clocal_db::createFunction.
#pragma once

#include <cstdint>

// Lives only for the call: the callback reads its arguments and sets its
// result through it. A result never set is NULL.
class Cdb_function_call {
public:
    int argCount() const { return m_argc; }
    // An argument as UTF-8 text (a number as its text); null for NULL or a
    // position out of range. Valid until the callback returns.
    const char *text(int i) const;

    void setInt64(int64_t value);
    void setNull();

private:
    // Made by the engine's side of stowix2 only: context and argv are the
    // engine's own.
    friend class Clocal_db_engine;
    Cdb_function_call(void *context, int argc, void **argv) : m_context(context), m_argc(argc), m_argv(argv) {}

    void *m_context;
    int m_argc;
    void **m_argv;
};
