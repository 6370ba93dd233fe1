/*
 * Views are selects over tbl_cdr held as plain values: SQL text, parameters and a description.
 * Building one touches no database; CdrPrepareView compiles the text into a query and binds the
 * parameters, and the caller then steps it for rows. CdrRowidView instead rewrites the text, so
 * that each row also carries its id.
 */
#include "tallix/core/cdr_view.h"

#include "stowix2/db_query.h"

Ccdr_view &Ccdr_view::bindText(const char *name, const std::string &value)
{
    // The name is kept with its colon, as in ":caller_number", since binding later looks it up in
    // that form.
    params.push_back(Param{name, true, value, 0});
    return *this;
}

Ccdr_view &Ccdr_view::bindNumber(const char *name, int64_t value)
{
    params.push_back(Param{name, false, std::string(), value});
    return *this;
}

bool Ccdr_view::operator==(const Ccdr_view &other) const
{
    if (sql != other.sql || description != other.description || shownAsGiven != other.shownAsGiven ||
        params.size() != other.params.size())
        return false;
    // Parameters are compared by position, so the same ones added in another order make the views
    // unequal.
    for (size_t i = 0; i < params.size(); ++i) {
        const Param &a = params[i], &b = other.params[i];
        if (a.name != b.name || a.isText != b.isText || (a.isText ? a.text != b.text : a.number != b.number))
            return false;
    }
    return true;
}

Ccdr_view CdrAllRecordsView()
{
    Ccdr_view view;
    view.sql = "select * from tbl_cdr";
    return view;
}

Ccdr_view CdrTalkView()
{
    Ccdr_view view;
    view.sql = "select * from tbl_cdr where duration>0";
    view.description = "in talk stage (duration > 0)";
    return view;
}

namespace {

// One number column equal to the number; column is the column's name, and
// the parameter's.
Ccdr_view numberView(const std::string &column, const std::string &number, const std::string &words)
{
    Ccdr_view view;
    // The column becomes part of the SQL text, while the number is only ever bound.
    view.sql = "select * from tbl_cdr where " + column + "=:" + column;
    view.bindText((":" + column).c_str(), number);
    view.description = words + number;
    return view;
}

} // namespace

Ccdr_view CdrCallerView(const std::string &number)
{
    return numberView("caller_number", number, "caller is ");
}

Ccdr_view CdrCalledView(const std::string &number)
{
    return numberView("called_number", number, "called number is ");
}

bool CdrPrepareView(const Ccdr_view &view, Cdb_query &query)
{
    if (query.prepare(view.sql.c_str()) != ERR_OK)
        return false;
    for (const Ccdr_view::Param &param : view.params) {
        const EerrNo bound = param.isText ? query.bindStr(param.name.c_str(), param.text.c_str())
                                          : query.bindInt64(param.name.c_str(), param.number);
        // One failed binding fails the whole view, before any row is stepped.
        if (bound != ERR_OK)
            return false;
    }
    return true;
}

Ccdr_view CdrRowidView(const Ccdr_view &view)
{
    // Every view selects from tbl_cdr first, whatever selects from that
    // select around it: the id goes with the row through all of them. A
    // select of no such kind gives none, and so fails.
    static const std::string kFrom = "select * from tbl_cdr";
    // The copy keeps the parameters, which the rewritten text still names.
    Ccdr_view withIds = view;
    const size_t at = view.sql.find(kFrom);
    // Only the first match is replaced: "select * from tbl_cdr where duration>0" becomes "select
    // *, rowid as cdr_rowid from tbl_cdr where duration>0". Ccdr_store::forEachRowid refuses a
    // view whose text comes back empty.
    withIds.sql = at == std::string::npos
                      ? std::string()
                      : view.sql.substr(0, at) + "select *, rowid as cdr_rowid from tbl_cdr" +
                            view.sql.substr(at + kFrom.size());
    return withIds;
}
