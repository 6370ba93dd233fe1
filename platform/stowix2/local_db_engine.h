// The engine behind a Clocal_db: for the library's own code and for tests
// that look at the connection itself. Not part of the public interface.
#pragma once

#include <sqlite3.h>

#include "stowix2/local_db.h"

class Clocal_db_engine {
public:
    static sqlite3 *handle(const Clocal_db &db);

    // Compiled statements are kept by their text so that a statement run
    // once per record is compiled once. take() hands out a reset statement
    // (null when none is kept); give() takes one back, or finalizes it.
    static sqlite3_stmt *take(Clocal_db &db, const char *sql);
    static void give(Clocal_db &db, const char *sql, sqlite3_stmt *stmt);

    // Runs a function made by Clocal_db::createFunction: the engine's
    // callback, its user data being the Clocal_db::Function.
    static void callFunction(sqlite3_context *context, int argc, sqlite3_value **argv);
    // Runs what Clocal_db::setProgressHandler was given; impl is the
    // Clocal_db's Impl.
    static int callProgress(void *impl);
};
