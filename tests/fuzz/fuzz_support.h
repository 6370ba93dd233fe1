// What the fuzz targets share: Qt offscreen, a main window with its store,
// and a scratch file that the file readers are given.
#pragma once

#include <QAbstractItemModel>
#include <QApplication>
#include <QTextCodec>
#include <QTreeView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "stowix2/db_query.h"
#include "tallix/cdr_bulk_load.h"
#include "tallix/cdr_model.h"
#include "tallix/cdr_store.h"
#include "tallix/frm_main.h"
#include "tallix/row_batch.h"

// Stops the run: libFuzzer keeps the input that got here.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// The widgets need an application object, and there is no display.
inline void fuzzStartQt()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A zone with summer time, as the viewer's tests use, unless one is given.
    setenv("TZ", "Europe/Berlin", 0);
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    (void)app;
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

inline QAbstractItemModel *fuzzTableModel(Cfrm_main *window)
{
    return window->findChild<QTreeView *>("cdrView")->model();
}

inline int fuzzStoredRows()
{
    Cdb_query query(cdr_db);
    if (query.prepare("select count(*) from tbl_cdr") != ERR_OK || query.step() != ERR_ROW)
        return -1;
    return static_cast<int>(query.getRowU32Val(0));
}

// The table and the store start empty again every so many inputs. Not
// after each one: the table's first row takes a large block, and getting and
// giving back such a block under the address sanitizer costs ten times what
// the input does. What is kept in between also makes later records cross
// the table's block boundaries.
class Cfuzz_reset {
public:
    explicit Cfuzz_reset(Cfrm_main *window) : m_window(window) {}
    int shownRows() const { return fuzzTableModel(m_window)->rowCount(); }
    // True right after the store was emptied, as File / Open empties it.
    bool justEmptied() const { return m_inputs % 64 == 0; }
    void afterInput()
    {
        if (++m_inputs % 64 != 0)
            return;
        CdrDbDeleteAll();
        m_window->clearCdrRows();
    }

private:
    Cfrm_main *m_window;
    unsigned m_inputs = 0;
};

// One file per fuzzing process, removed when it ends.
class Cfuzz_file {
public:
    explicit Cfuzz_file(const char *suffix)
    {
        const char *dir = std::getenv("TMPDIR");
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/tallix-fuzz-XXXXXX" + suffix;
        const int fd = mkstemps(&m_path[0], static_cast<int>(std::string(suffix).size()));
        FUZZ_CHECK(fd >= 0);
        ::close(fd);
    }
    ~Cfuzz_file() { ::unlink(m_path.c_str()); }

    const char *path() const { return m_path.c_str(); }

    void write(const uint8_t *data, size_t size) const
    {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        FUZZ_CHECK(fd >= 0);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            FUZZ_CHECK(n > 0);
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }

private:
    std::string m_path;
};

// A file reader fed as File / Open feeds it: each input is written to a
// scratch file, whose rows reach the table in one batch and whose records
// reach the store in one bulk load.
class Cfuzz_open {
public:
    explicit Cfuzz_open(const char *suffix) : m_window(new Cfrm_main), m_file(suffix), m_reset(m_window) {}

    // Runs load(window, path) on the input; what it returns.
    template <typename Load>
    int load(const uint8_t *data, size_t size, Load load)
    {
        const int shownBefore = m_reset.shownRows();
        const int storedBefore = fuzzStoredRows();
        m_file.write(data, size);
        Ccdr_model *model = qobject_cast<Ccdr_model *>(fuzzTableModel(m_window));
        FUZZ_CHECK(model != nullptr);
        int result;
        {
            Crow_batch batch(model);
            Ccdr_bulk_load bulk(m_reset.justEmptied());
            result = load(*m_window, m_file.path());
        }
        m_shown = m_reset.shownRows() - shownBefore;
        m_stored = fuzzStoredRows() - storedBefore;
        return result;
    }
    // What the last input added to the table and to the store.
    int shown() const { return m_shown; }
    int stored() const { return m_stored; }
    void afterInput() { m_reset.afterInput(); }

private:
    Cfrm_main *m_window; // lives as long as the process, as the application does
    Cfuzz_file m_file;
    Cfuzz_reset m_reset;
    int m_shown = 0;
    int m_stored = 0;
};
