#include "tallix/core/command_queue.h"

#include <utility>

Ccommand_queue::Ccommand_queue(std::function<bool()> held) : m_held(std::move(held)) {}

bool Ccommand_queue::waitFor(const std::function<void()> &command)
{
    if (!m_held())
        return false;
    m_waiting.push_back(command);
    return true;
}

void Ccommand_queue::runWaiting()
{
    while (!m_held() && !m_waiting.empty()) {
        // Off the queue before it runs: a command may queue others.
        const std::function<void()> command = std::move(m_waiting.front());
        m_waiting.pop_front();
        command();
    }
}
