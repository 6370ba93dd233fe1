// What the SQL console lists of a store: its tables, views, columns and
// indexes, and names as a statement types them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stowix2/db_query.h"
#include "tallix/core/cdr_store.h"
#include "tallix/core/store_schema.h"

namespace {

using Texts = std::vector<std::string>;

// Each table as "schema.name" with "view" or "table", then its columns as
// "name declared" and its indexes as "name(keys)" with "unique" where so:
// one line for a whole table, for comparisons that show what differs.
Texts describe(const std::vector<Cstore_table> &tables)
{
    Texts lines;
    for (const Cstore_table &table : tables) {
        std::string line = table.schema + "." + table.name + (table.view ? " view:" : " table:");
        for (const Cstore_column &column : table.columns)
            line += " " + column.name + " " + column.declared + ";";
        for (const Cstore_index &index : table.indexes) {
            line += std::string(index.unique ? " unique " : " index ") + index.name + "(";
            for (size_t i = 0; i < index.columns.size(); ++i)
                line += (i ? "," : "") + index.columns[i];
            line += ");";
        }
        lines.push_back(line);
    }
    return lines;
}

class StoreSchema : public ::testing::Test {
protected:
    void run(const char *sql)
    {
        Cdb_query query(store.database());
        ASSERT_EQ(query.query(sql), ERR_OK) << sql;
    }

    // tbl_cdr as the store makes it: the declared types as the engine
    // gives them back, without the defaults.
    static std::string cdrTable()
    {
        return "main.tbl_cdr table: direction INT; caller_number char(33); dialed_number char(33); "
               "called_number char(33); duration INT; setup_time datetime; alert_time datetime; "
               "connect_time datetime; release_time datetime; external_line char(33); service INT; "
               "address char(48); FCI char(128); index tbl_cdr_index1(direction,caller_number,dialed_number); "
               "index tbl_cdr_index_cld(called_number); index tbl_cdr_index_clr(caller_number);";
    }

    Ccdr_store store;
};

TEST_F(StoreSchema, AFreshStoreHasTblCdrWithItsColumnsAndIndexes)
{
    EXPECT_EQ(describe(CdrStoreSchema(store)), Texts{cdrTable()});
}

TEST_F(StoreSchema, TablesAndViewsTheUserMadeFollowTblCdr)
{
    run("create table zeta (id integer primary key, \"odd name\" text unique, n)");
    run("create index zeta_expr on zeta (lower(\"odd name\"), n)");
    run("create table alpha (a real)");
    run("create view calls_by_caller as select caller_number, count(*) as calls from tbl_cdr group by 1");
    run("create temp table scratch (x int)");
    run("attach ':memory:' as aux");
    run("create table aux.other (y blob)");

    EXPECT_EQ(describe(CdrStoreSchema(store)),
              (Texts{cdrTable(), "main.alpha table: a REAL;",
                     "main.calls_by_caller view: caller_number char(33); calls ;",
                     "main.zeta table: id INTEGER; odd name TEXT; n ; unique sqlite_autoindex_zeta_1(odd name);"
                     " index zeta_expr(,n);",
                     "temp.scratch table: x INT;", "aux.other table: y BLOB;"}));

    // What was dropped is gone; a view whose table went is listed without
    // columns, as it no longer compiles.
    run("create view alpha_values as select a from alpha");
    run("drop table alpha");
    run("drop table zeta");
    run("detach aux");
    EXPECT_EQ(describe(CdrStoreSchema(store)),
              (Texts{cdrTable(), "main.alpha_values view:", "main.calls_by_caller view: caller_number char(33); calls ;",
                     "temp.scratch table: x INT;"}));
}

TEST_F(StoreSchema, WithoutTblCdr)
{
    run("drop table tbl_cdr");
    EXPECT_TRUE(CdrStoreSchema(store).empty());
    run("create table t (a)");
    EXPECT_EQ(describe(CdrStoreSchema(store)), Texts{"main.t table: a ;"});
}

TEST(SqlNames, AsAStatementTypesThem)
{
    const struct {
        std::string name;
        std::string typed;
    } cases[] = {
        {"tbl_cdr", "tbl_cdr"},
        {"_x9", "_x9"},
        {"Caller_Number", "Caller_Number"},
        {"odd name", "\"odd name\""},
        {"9lives", "\"9lives\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"d\xc3\xa9j\xc3\xa0", "\"d\xc3\xa9j\xc3\xa0\""},
        {"", "\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SqlNameAsTyped(c.name), c.typed) << c.name;

    Cstore_table table;
    table.name = "t t";
    table.schema = "main";
    EXPECT_EQ(SqlTableNameAsTyped(table), "\"t t\"");
    table.schema = "temp";
    EXPECT_EQ(SqlTableNameAsTyped(table), "\"t t\"");
    table.schema = "aux";
    EXPECT_EQ(SqlTableNameAsTyped(table), "aux.\"t t\"");
}

} // namespace
