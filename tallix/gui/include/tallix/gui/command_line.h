// What the viewer's command line asks for: the window with files to open,
// or only a text to print (help, version, a bad option) and an exit code.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

class Cfrm_main;

class Ccommand_line {
public:
    // arguments as QCoreApplication::arguments() gives them once Qt has
    // taken its own options out: the program first. Options may come
    // anywhere; after "--" every argument is a file name.
    explicit Ccommand_line(const QStringList &arguments);
    // argv as main gets it, before QApplication exists: Qt's own options
    // (-platform NAME, -style=NAME, -reverse, ...) are skipped as Qt would
    // take them, so that help, the version and a mistyped option are
    // answered without a display. The files are to be read from Qt's
    // arguments later: on Windows only those keep every character of a name.
    Ccommand_line(int argc, char **argv);

    // True when the program is to print and end without a window.
    bool exits() const { return m_exits; }
    // 0 for --help and --version, 2 for an unknown option.
    int exitCode() const { return m_exitCode; }
    // Text for standard output and for standard error; either may be empty.
    const QString &output() const { return m_output; }
    const QString &error() const { return m_error; }
    // The file names, in the order given.
    const QStringList &files() const { return m_files; }
    // The file of --follow FILE (or --follow=FILE); empty without.
    const QString &followed() const { return m_followed; }
    // The bytes of --store-memory MB; 0 without, for the store's default.
    int64_t storeMemory() const { return m_storeMemory; }

    // Prints output() and error(); gives exitCode(), or 1 when the output
    // could not be written.
    int print() const;
    // Loads the named files into the window as File / Open loads the names
    // its dialog gives, or follows the file of --follow as File / Follow
    // does; does nothing when there are none, so a start without files
    // leaves the window as it was built.
    void openFiles(Cfrm_main &window) const;

private:
    bool m_exits = false;
    int m_exitCode = 0;
    QString m_output;
    QString m_error;
    QStringList m_files;
    QString m_followed;
    int64_t m_storeMemory = 0;
};
