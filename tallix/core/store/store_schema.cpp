#include "tallix/core/store_schema.h"

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"

namespace {

// The engine's own tables are named so; no other table may be.
const char kTables[] =
    "select schema, name, type = 'view' from pragma_table_list "
    "where type in ('table', 'view', 'virtual') and name not like 'sqlite\\_%' escape '\\' "
    "order by schema <> 'main', schema <> 'temp', schema, name <> 'tbl_cdr', name";
const char kColumns[] = "select name, type from pragma_table_info(:table, :schema) order by cid";
const char kIndexes[] = "select name, \"unique\" from pragma_index_list(:table, :schema) order by name";
const char kIndexColumns[] = "select name from pragma_index_info(:index, :schema) order by seqno";

bool isPlainNameChar(char c, bool first)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// Each row of the query once it is bound; false when it would not run (a
// view whose table has gone gives no columns, say).
template <typename OnRow> bool eachRow(Cdb_query &query, OnRow onRow)
{
    EerrNo rc;
    while ((rc = query.step()) == ERR_ROW)
        onRow();
    return rc == ERR_OK;
}

void readColumns(Clocal_db *db, Cstore_table &table)
{
    Cdb_query query(db);
    if (query.prepare(kColumns) != ERR_OK || query.bindStr(":table", table.name.c_str()) != ERR_OK ||
        query.bindStr(":schema", table.schema.c_str()) != ERR_OK)
        return;
    if (!eachRow(query, [&] { table.columns.push_back({query.getRow(0), query.getRow(1)}); }))
        table.columns.clear();
}

void readIndexes(Clocal_db *db, Cstore_table &table)
{
    Cdb_query query(db);
    if (query.prepare(kIndexes) != ERR_OK || query.bindStr(":table", table.name.c_str()) != ERR_OK ||
        query.bindStr(":schema", table.schema.c_str()) != ERR_OK)
        return;
    eachRow(query, [&] {
        Cstore_index index;
        index.name = query.getRow(0);
        index.unique = query.getRowInt64(1) != 0;
        table.indexes.push_back(index);
    });
    for (Cstore_index &index : table.indexes) {
        Cdb_query keys(db);
        if (keys.prepare(kIndexColumns) != ERR_OK || keys.bindStr(":index", index.name.c_str()) != ERR_OK ||
            keys.bindStr(":schema", table.schema.c_str()) != ERR_OK)
            continue;
        eachRow(keys, [&] { index.columns.push_back(keys.getRow(0)); });
    }
}

} // namespace

std::vector<Cstore_table> CdrStoreSchema(Ccdr_store &store)
{
    std::vector<Cstore_table> tables;
    Clocal_db *db = store.database();
    if (!store.isOpen())
        return tables;
    {
        Cdb_query query(db);
        if (query.prepare(kTables) != ERR_OK)
            return tables;
        eachRow(query, [&] {
            Cstore_table table;
            table.schema = query.getRow(0);
            table.name = query.getRow(1);
            table.view = query.getRowInt64(2) != 0;
            tables.push_back(table);
        });
    }
    for (Cstore_table &table : tables) {
        readColumns(db, table);
        if (!table.view)
            readIndexes(db, table);
    }
    return tables;
}

std::string SqlQuotedName(const std::string &name)
{
    std::string quoted = "\"";
    for (char c : name)
        quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string SqlNameAsTyped(const std::string &name)
{
    bool plain = !name.empty();
    for (size_t i = 0; plain && i < name.size(); ++i)
        plain = isPlainNameChar(name[i], i == 0);
    return plain ? name : SqlQuotedName(name);
}

std::string SqlTableNameAsTyped(const Cstore_table &table)
{
    const std::string name = SqlNameAsTyped(table.name);
    // Names in the store's own database and temporary tables are found
    // without their database's name.
    if (table.schema == "main" || table.schema == "temp")
        return name;
    return SqlNameAsTyped(table.schema) + "." + name;
}
