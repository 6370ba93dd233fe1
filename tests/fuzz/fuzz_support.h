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

// A file read as File / Open reads it: its rows reach the table in one
// batch, its records the store in one bulk load.
template <typename Load>
int fuzzLoadAsOpen(Cfrm_main *window, const Cfuzz_reset &reset, Load load)
{
    Ccdr_model *model = qobject_cast<Ccdr_model *>(fuzzTableModel(window));
    FUZZ_CHECK(model != nullptr);
    Crow_batch batch(model);
    Ccdr_bulk_load bulk(reset.justEmptied());
    return load();
}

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
