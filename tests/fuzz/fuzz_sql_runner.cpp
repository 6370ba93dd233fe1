// What the SQL console runs, without its window: the typed text planned
// into statements, each run on the store, then the store's own commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_store.h"
#include "tallix/core/sql_runner.h"
#include "zub3/zub_str.h"

namespace {

int g_callsLeft = 0;

int progress(void *)
{
    return --g_callsLeft < 0 ? 1 : 0;
}

// Statements that may leave a table the viewer's inserts cannot fill (one
// of another shape, a trigger, a temporary table in front of it, a pragma
// making the store read-only): after them, only "no crash" is asked for.
bool reshapesStore(const std::string &typed)
{
    std::string lower(typed);
    for (char &c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char *word : {"create", "alter", "pragma", "trigger", "temp", "attach"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Statements that write files (attach, vacuum into) write them here.
    char dir[] = "/tmp/tallix-sql-runner-XXXXXX";
    FUZZ_CHECK(mkdtemp(dir) != nullptr);
    FUZZ_CHECK(chdir(dir) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_callsLeft = 1 << 30;
    fuzzNewStore(100, progress);

    g_callsLeft = 2000;
    const std::string typed(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> statements;
    std::string refusal;
    switch (SqlPlanInput(typed, statements, refusal)) {
    case SQL_INPUT_EMPTY:
        FUZZ_CHECK(statements.empty() && refusal.empty());
        break;
    case SQL_INPUT_REFUSED:
        // Refused is refused: nothing to run, and a reason to show.
        FUZZ_CHECK(statements.empty() && !refusal.empty());
        FUZZ_CHECK(typed.size() > static_cast<size_t>(kSqlTextLimit) || typed.find('\0') != std::string::npos);
        break;
    case SQL_INPUT_RUN:
        FUZZ_CHECK(!statements.empty() && refusal.empty());
        for (size_t i = 0; i < statements.size() && i < 8; ++i) {
            if (ZubStrIsBlank(statements[i].c_str()) == ZUB_TRUE)
                continue;
            std::string result;
            const bool ok = SqlRunStatement(cdr_db, statements[i].c_str(), result);
            // Success or failure, the console always has something to show.
            FUZZ_CHECK(!result.empty());
            if (!ok)
                break;
        }
        break;
    }
    FUZZ_CHECK(fuzzExtensionLoadingOff());

    // Whatever the statements did to the store, Open's way of filling it
    // still stores every record.
    g_callsLeft = 1 << 30;
    Cdb_query(cdr_db).query("rollback");
    CdrDbDeleteAll();
    {
        Ccdr_store::Bulk_load load(CdrViewerStore(), true);
        for (int i = 0; i < 3; ++i) {
            const Ccdr_record record = fuzzSampleRecord(i);
            CdrDbInsert(&record);
        }
    }
    if (!reshapesStore(typed))
        FUZZ_CHECK(fuzzStoredRows() == 3);

    CdrDbOpen();
    return 0;
}
