// Replacing a file so that a failed save never damages the old one.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Writes go to a new file beside the target; commit() flushes it to disk
// and only then puts it in the target's place in one step. Any failure, or
// destruction without commit(), removes the new file and leaves the target
// as it was.
class Csafe_file {
public:
    Csafe_file() = default;
    ~Csafe_file();
    Csafe_file(const Csafe_file &) = delete;
    Csafe_file &operator=(const Csafe_file &) = delete;

    bool open(const char *target);
    FILE *stream() const { return m_stream; }
    // False once a write to stream() has failed (call it right after the
    // write, while errno still tells why); error() then says why.
    bool checkWrites();
    bool commit();
    void discard();

    // Why the last call failed, in the system's words.
    const std::string &error() const { return m_error; }

private:
    bool fail(int error);

    std::string m_target;
    std::string m_temp;
    FILE *m_stream = nullptr;
    std::unique_ptr<char[]> m_buffer; // the stream's, until it is closed
    std::string m_error;
};
