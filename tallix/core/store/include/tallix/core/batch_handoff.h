// Rows handed from one thread to another in batches, so that producing and
// consuming them run side by side.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// The producer fills batch 0, 1, ... in turn while the consumer takes them
// in the same order; each waits only for the batch it needs next.
template <typename Row, size_t BATCHES = 2, size_t ROWS = 1024>
class Cbatch_handoff {
public:
    enum : size_t { kBatches = BATCHES, kRows = ROWS };

    Cbatch_handoff() : m_rows(BATCHES * ROWS) {}

    // The producer's side: the rows of batch b to fill, once the consumer
    // has let go of it.
    Row *fill(size_t b)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_filled[b] == 0; });
        return &m_rows[b * ROWS];
    }
    void filled(size_t b, size_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filled[b] = count;
        m_changed.notify_all();
    }
    void finished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    // The consumer's side: the rows of batch b and how many, 0 once the
    // producer has finished and nothing is left.
    size_t take(size_t b, const Row *&rows)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_filled[b] > 0 || m_finished; });
        rows = &m_rows[b * ROWS];
        return m_filled[b];
    }
    void done(size_t b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filled[b] = 0;
        m_changed.notify_all();
    }
    // Once it has taken its last batch: the producer's waitConsumed() returns.
    void consumed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_consumed = true;
        m_changed.notify_all();
    }
    // True once the consumer has said consumed(); waits at most `ms`.
    bool waitConsumed(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_consumed; });
    }

private:
    std::vector<Row> m_rows;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_filled[BATCHES] = {};
    bool m_finished = false;
    bool m_consumed = false;
};
