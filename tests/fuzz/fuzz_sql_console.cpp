// The SQL console on any text, against a store holding a few records; then
// what the user does next: Query / All, Save as, and Open.
//
// Each input gets a new store, so that a "drop table" in one input does not
// leave every later one nothing to work on. The input is split into its
// statements as the console splits what the user types, so one input can
// drop, alter or replace the table and then look at the result.
#include <QTextEdit>

#include "local_db_engine.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "stowix2/local_db.h"
#include "stowix2/sql_split.h"
#include "tallix/gui/frm_sql_query.h"
#include "tallix/gui/message_input.h"
#include "zub3/zub_str.h"

namespace {

Cfrm_main *window = nullptr;
Cfrm_sql_query *console = nullptr;
QTextEdit *transcript = nullptr;
std::string scratchDir;
std::string openPath; // a small binary file, opened after the statements
std::string savePath;

// A statement may run for ever ("with recursive" without an end, or such a
// view put in tbl_cdr's place), and the console and the window's commands
// each give the store a progress handler of their own while their
// statements run, which would replace one set here. So the engine is
// interrupted from outside instead, as the user's Stop would end it: each
// part of an input gets this long.
const int kPartMs = 250;

class Cdeadline {
public:
    Cdeadline() : m_db(Clocal_db_engine::handle(*cdr_db)), m_thread([this] { watch(); }) {}
    ~Cdeadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Cdeadline(const Cdeadline &) = delete;
    Cdeadline &operator=(const Cdeadline &) = delete;

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_changed.wait_for(lock, std::chrono::milliseconds(kPartMs), [this] { return m_over; }))
            return;
        // Then every statement, also those begun after (an interrupt is a
        // no-op when none runs): the window counts the records of tbl_cdr
        // after reading them, for one.
        do
            sqlite3_interrupt(m_db);
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_over; }));
    }

    sqlite3 *m_db;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_over = false;
    std::thread m_thread; // last: it uses the members above
};

// Anything a statement writes (attach, vacuum into) lands in the scratch
// directory, which is emptied after each input.
void emptyScratch()
{
    DIR *dir = opendir(scratchDir.c_str());
    FUZZ_CHECK(dir != nullptr);
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "open.cdr")
            continue;
        const std::string path = scratchDir + "/" + name;
        if (::unlink(path.c_str()) != 0)
            ::rmdir(path.c_str());
    }
    closedir(dir);
}

void writeOpenFile()
{
    // Six records, of versions 0 to 5, written as the server writes them.
    std::string bytes;
    const size_t lengths[] = {237, 241, 274, 278, 311, 439};
    for (unsigned version = 0; version < 6; ++version) {
        std::string record(lengths[version], '\0');
        record[0] = static_cast<char>(version);
        record[4] = 0x42; // direction and caller number present
        const std::string caller = "0301" + std::to_string(1000 + version);
        record.replace(37, caller.size(), caller);
        record.replace(70, 3, version % 2 ? "900" : "901");
        bytes += record;
    }
    FILE *f = std::fopen(openPath.c_str(), "wb");
    FUZZ_CHECK(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzStartQt();
    // TMPDIR, else a memory file system when there is one: Save as flushes
    // to disk, for every input.
    const char *tmp = std::getenv("TMPDIR");
    std::string dirTemplate = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    dirTemplate += "/tallix-sql-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(&dirTemplate[0]) != nullptr);
    scratchDir = dirTemplate;
    FUZZ_CHECK(chdir(scratchDir.c_str()) == 0);
    openPath = scratchDir + "/open.cdr";
    savePath = scratchDir + "/saved.csv";
    writeOpenFile();
    std::atexit([] {
        emptyScratch();
        ::unlink(openPath.c_str());
        ::rmdir(scratchDir.c_str());
    });

    window = new Cfrm_main;
    console = new Cfrm_sql_query(nullptr);
    for (QTextEdit *edit : console->findChildren<QTextEdit *>()) {
        if (!qobject_cast<MessageInput *>(edit))
            transcript = edit;
    }
    FUZZ_CHECK(transcript != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzNewStore(0, nullptr);

    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> statements = SplitSqlStatements(text.c_str());
    bool anyRun = false;
    if (statements.empty()) {
        Cdeadline deadline;
        console->execSQL(text.c_str());
    } else {
        for (size_t i = 0; i < statements.size() && i < 8; ++i) {
            Cdeadline deadline;
            console->execSQL(statements[i].c_str());
            // The console passes over blank text (white space to the base
            // library, a vertical tab too, which the engine would refuse).
            anyRun = anyRun || ZubStrIsBlank(statements[i].c_str()) == ZUB_FALSE;
        }
    }
    // Every statement run leaves its result block, whatever it did.
    FUZZ_CHECK(!anyRun || !transcript->document()->isEmpty());

    // No statement can turn extension loading on.
    FUZZ_CHECK(fuzzExtensionLoadingOff());

    // Whatever the statements did to the store, the commands keep working.
    {
        Cdeadline deadline;
        window->actQueryAll();
    }
    {
        Cdeadline deadline;
        QString reason;
        window->exportCsvCdrFile(savePath.c_str(), &reason);
    }
    {
        Cdeadline deadline;
        window->openCdrFiles(QStringList(QString::fromLocal8Bit(openPath.c_str())));
    }
    // Every record read is shown. Stored too, unless the statements put
    // something else in the table's place (a view named tbl_cdr, say).
    FUZZ_CHECK(fuzzTableModel(window)->rowCount() == 6);

    // Nothing of this input outlives it: what the next one allocates is
    // then all its own, and a leak shows as one.
    window->clearCdrRows();
    transcript->clear();
    CdrDbOpen();
    emptyScratch();
    return 0;
}
