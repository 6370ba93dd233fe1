// What every command that may take long does around its work.
#pragma once

#include <QElapsedTimer>

// While it lives, the busy cursor tells the user that a command is working.
// When it ends, the memory the command freed goes back to the system.
class Clong_command {
public:
    Clong_command();
    ~Clong_command();
    Clong_command(const Clong_command &) = delete;
    Clong_command &operator=(const Clong_command &) = delete;

private:
    QElapsedTimer m_running;
};
