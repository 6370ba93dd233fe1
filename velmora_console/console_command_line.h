// What velmora_console's arguments ask for: run the server, print the help
// or the version, or refuse an unknown option.
#pragma once

#include <string>

class Cconsole_command_line {
public:
    Cconsole_command_line(int argc, char **argv);

    // True when the program is to print and end instead of running the
    // server.
    bool exits() const { return m_exits; }
    // Prints the help, the version or the error; the exit status: 0 for a
    // text printed, 1 when it could not be written, 2 for an unknown option.
    int print() const;

private:
    bool m_exits = false;
    int m_exitCode = 0;
    std::string m_output; // for standard output
    std::string m_error;  // for standard error
};
