#include "zub3/zub_thread.h"

#include <system_error>

#include "zub_dump_thread.h"

Czub_task_mgr::~Czub_task_mgr() = default;

Czub_thread::~Czub_thread()
{
    if (m_threadId.load() == std::this_thread::get_id()) {
        // Destroyed by its own thread: it cannot wait for itself.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thread.joinable())
            m_thread.detach();
        return;
    }
    waitExit();
}

EerrNo Czub_thread::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_started)
        return ERR_INVALID;
    m_running = true;
    try {
        m_thread = std::thread(&Czub_thread::runThread, this);
    } catch (const std::system_error &) {
        m_running = false;
        return ERR_FAIL;
    }
    m_started = true;
    return ERR_OK;
}

EerrNo Czub_thread::waitExit()
{
    if (m_threadId.load() == std::this_thread::get_id())
        return ERR_INVALID;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_thread.joinable())
        return ERR_OK;
    // Other waiters queue on m_mutex and then find nothing left to join.
    m_thread.join();
    return ERR_OK;
}

void Czub_thread::runThread()
{
    m_threadId = std::this_thread::get_id();
    // A stack overflow on this thread should still leave a crash dump.
    ZubDumpThreadGuard crashStack;
    threadMain();
    // A later thread may get the same id.
    m_threadId = std::thread::id();
    m_running = false;
}
