// One command's worth of new table rows.
#pragma once

#include <QElapsedTimer>

class Ccdr_model;

// While it lives, rows added to the model reach the view in one batch, and
// the busy cursor tells the user that a long command is working. When it
// ends, the memory the command freed goes back to the system.
class Crow_batch {
public:
    explicit Crow_batch(Ccdr_model *model);
    ~Crow_batch();
    Crow_batch(const Crow_batch &) = delete;
    Crow_batch &operator=(const Crow_batch &) = delete;

private:
    Ccdr_model *m_model;
    QElapsedTimer m_running;
};
