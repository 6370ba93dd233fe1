// What a store holds besides its rows: its tables and views with their
// columns, and the tables' indexes, as the SQL console lists them.
#pragma once

#include <string>
#include <vector>

class Ccdr_store;

struct Cstore_column {
    std::string name;
    std::string declared; // its declared type as the engine gives it ("INT", "char(33)"); may be empty
    bool operator==(const Cstore_column &other) const
    {
        return name == other.name && declared == other.declared;
    }
};

struct Cstore_index {
    std::string name;
    std::vector<std::string> columns; // in key order; "" for a key that is an expression
    bool unique = false;
    bool operator==(const Cstore_index &other) const
    {
        return name == other.name && columns == other.columns && unique == other.unique;
    }
};

struct Cstore_table {
    std::string schema; // "main", "temp", or the name of an attached database
    std::string name;
    bool view = false;
    std::vector<Cstore_column> columns; // in definition order; none for a view that no longer compiles
    std::vector<Cstore_index> indexes;  // by name
    bool operator==(const Cstore_table &other) const
    {
        return schema == other.schema && name == other.name && view == other.view && columns == other.columns &&
               indexes == other.indexes;
    }
};

// The store's tables and views: tbl_cdr first, then the others of the
// store's own database by name, then those of the temporary and attached
// ones. The engine's own tables are left out. Empty when the store is not
// open. Not while a statement runs on the store: it uses its connection.
std::vector<Cstore_table> CdrStoreSchema(Ccdr_store &store);

// A name in double quotes, its own double quotes doubled: always a name in
// SQL, whatever it holds.
std::string SqlQuotedName(const std::string &name);

// A name as a statement needs it typed: as it is when it is letters,
// digits and underscores not starting with a digit, else quoted. (A name
// that is also a word of SQL, such as "order", still needs quotes.)
std::string SqlNameAsTyped(const std::string &name);

// How a statement names a table: the name as typed, after its database's
// name when the table is in an attached database.
std::string SqlTableNameAsTyped(const Cstore_table &table);
