// What the fuzz targets share: Qt offscreen, a main window with its store,
// and a scratch file that the file readers are given.
#pragma once

#include <QAbstractItemModel>
#include <QApplication>
#include <QStringList>
#include <QTextCodec>
#include <QTableView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_store.h"
#include "tallix/gui/frm_main.h"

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
    return window->findChild<QTableView *>("cdrView")->model();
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

// File / Open on a file holding the input: the table and the store are
// emptied and the file read, as the user's Open would.
class Cfuzz_open {
public:
    explicit Cfuzz_open(const char *suffix) : m_window(new Cfrm_main), m_file(suffix) {}

    void open(const uint8_t *data, size_t size)
    {
        m_file.write(data, size);
        m_window->openCdrFiles(QStringList(QString::fromLocal8Bit(m_file.path())));
    }
    // What the last input put in the table and in the store.
    int shown() const { return fuzzTableModel(m_window)->rowCount(); }
    int stored() const { return fuzzStoredRows(); }

private:
    Cfrm_main *m_window; // lives as long as the process, as the application does
    Cfuzz_file m_file;
};
