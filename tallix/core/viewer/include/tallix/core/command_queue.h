// Commands that read or change a store while something else holds it (a
// statement of the SQL console): each waits its turn until the store is
// free again.
#pragma once

#include <deque>
#include <functional>

class Ccommand_queue {
public:
    // held: whether the store is held now.
    explicit Ccommand_queue(std::function<bool()> held);

    // True when the store is held: the command is kept, to run in
    // runWaiting. False when it may run now; it is not kept then.
    bool waitFor(const std::function<void()> &command);
    bool waiting() const { return !m_waiting.empty(); }
    // Runs the commands kept, in the order they came, while the store is
    // free: one that leaves it held (it began a statement) keeps the rest
    // waiting for the next call.
    void runWaiting();

private:
    std::function<bool()> m_held;
    std::deque<std::function<void()>> m_waiting;
};
