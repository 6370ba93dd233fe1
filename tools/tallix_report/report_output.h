// Where a command's results go: standard output, or the file of -o, which
// is replaced only once the whole result is in it.
#pragma once

#include <cstdio>
#include <string>

#include "tallix/core/safe_file.h"

class Creport_output {
public:
    // path empty: the stream given (standard output).
    Creport_output(const std::string &path, FILE *standardOutput) : m_path(path), m_stream(standardOutput) {}

    // False, with why, when the file of -o cannot be made.
    bool open(std::string &why);
    FILE *stream() const { return m_stream; }
    bool write(const char *text, size_t length);
    bool write(const std::string &text) { return write(text.data(), text.size()); }
    // Flushes; the file of -o takes the target's place. False, with why,
    // when something could not be written (the target then stays as it was).
    bool finish(std::string &why);

private:
    std::string m_path;
    FILE *m_stream;
    Csafe_file m_file;
    bool m_failed = false;
};
