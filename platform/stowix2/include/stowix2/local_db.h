// One SQL database, opened for the life of the object.
#pragma once

#include <functional>
#include <memory>

class Cdb_function_call;

// One thread at a time: the connection is opened without its own locking.
// Every Cdb_query on it must be gone before it is destroyed.
class Clocal_db {
public:
    // How many compiled statements are kept at most; the one used least
    // recently goes first.
    enum { KEPT_STATEMENTS = 16 };

    // ":memory:" gives a new, empty database held in memory; "" one held
    // in memory while it fits (see setMemoryBytes), whose pages go on in a
    // file of the temporary directory past that. That file has no
    // name from the moment it is made: nothing of it is left behind, not
    // even by a process that is killed.
    explicit Clocal_db(const char *name);
    virtual ~Clocal_db();
    Clocal_db(const Clocal_db &) = delete;
    Clocal_db &operator=(const Clocal_db &) = delete;

    bool isOpen() const;

    // An SQL function of this connection: `name(...)` with argCount
    // arguments (-1: any number) runs callback. The engine takes it as
    // deterministic (the same arguments always give the same result), so it
    // may compute a call on constants once per statement and allow it in
    // index expressions. An exception from the callback fails the statement.
    // Replaces a function of the same name and argument count; false when
    // refused.
    using Function = std::function<void(Cdb_function_call &call)>;
    bool createFunction(const char *name, int argCount, Function callback);

    // While a statement runs, callback is called about every `steps` steps
    // of the engine (a step being a small piece of work, a row read, say):
    // a program can paint its windows during a long statement. Returning
    // false stops the statement, which then fails as interrupted. One at a
    // time: it replaces the one before; a null callback removes it.
    using Progress = std::function<bool()>;
    void setProgressHandler(int steps, Progress callback);

    // What a temporary database ("") holds in memory: its pages stay there
    // while they take up to bytes, and go on in its file past that. Once
    // there, the engine keeps only its usual small cache of them (about
    // 2 MB; less when bytes is less) and the system's file cache the rest
    // as far as it has room. The engine's sorts keep to that small cache,
    // whatever bytes is: an index over a large table is sorted in pieces
    // on two threads rather than all at once on one. False when refused.
    bool setMemoryBytes(long long bytes);
    // Bytes of the database's main file: 0 while a temporary database is
    // all in memory, and for ":memory:".
    long long fileBytes() const;

    // Where the engine makes its temporary files (a temporary database
    // past its cache, a large sort) for every database of the process;
    // null or empty for the system's default. Set before the first
    // database is opened and before other threads use the engine: the
    // engine reads it without a lock. It starts the engine, so the
    // databases of such a process keep their pages in the engine's own
    // allocator. False when dir is no directory.
    static bool setTemporaryDirectory(const char *dir);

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
