// One SQL database, opened for the life of the object.
#pragma once

#include <functional>
#include <memory>

// One thread at a time: the connection is opened without its own locking.
// Every Cdb_query on it must be gone before it is destroyed.
class Clocal_db {
public:
    // How many compiled statements are kept at most; the one used least
    // recently goes first.
    enum { KEPT_STATEMENTS = 16 };

    // ":memory:" gives a new, empty database held in memory.
    explicit Clocal_db(const char *name);
    virtual ~Clocal_db();
    Clocal_db(const Clocal_db &) = delete;
    Clocal_db &operator=(const Clocal_db &) = delete;

    bool isOpen() const;

    // Called on the thread running a statement, after about every `steps`
    // steps of the engine; when it gives true, the statement stops there
    // and its step fails as interrupted. This is how a statement started on
    // one thread is stopped from another: the check reads a flag that the
    // other thread sets. An empty check (or steps < 1) removes it.
    void setProgressCheck(int steps, std::function<bool()> check);
    // Rows inserted, updated or deleted through this database since it was
    // opened: unchanged means no row has changed in between.
    long long changeCount() const;

private:
    // The engine's handle and the kept statements, for the library's own
    // code (local_db_engine.h).
    friend class Clocal_db_engine;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
