// Records shipped into the CDR table of a ClickHouse server or cluster,
// each exactly once. A record is known by its file's identity and its
// place in that file; before a batch goes out the server is asked which of
// its records it holds already, so a run that was killed, or a batch that
// only part of a cluster stored, is completed without sending anything
// twice, and nothing but the server's own data decides.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tallix/core/clickhouse_client.h"

struct Ccdr_record;

// A stop asked for from outside (a signal): from then on, what is batched
// has grace to be stored, and a request still waiting after that is given
// up.
class Ccdr_ship_stop {
public:
    explicit Ccdr_ship_stop(std::function<bool()> asked = nullptr,
                            std::chrono::milliseconds grace = std::chrono::milliseconds(3000))
        : m_asked(std::move(asked)), m_grace(grace)
    {
    }
    bool asked();
    bool overdue();
    std::chrono::steady_clock::time_point deadline();

private:
    std::function<bool()> m_asked;
    std::chrono::milliseconds m_grace;
    bool m_seen = false;
    std::chrono::steady_clock::time_point m_deadline;
};

struct Ccdr_ship_settings {
    std::string database;
    std::string cluster; // empty: the server's own table; else through the cluster's
    size_t batchRecords = 1 << 16;
    size_t batchBytes = 16 << 20;
    // While following: with the polls a quarter of a second apart, no
    // record waits in a batch for more than a second.
    std::chrono::milliseconds batchAge{750};
    std::chrono::milliseconds retryFor{120000}; // failing this long gives up
    std::chrono::milliseconds firstPause{250};
    std::chrono::milliseconds longestPause{8000};
    Ccdr_ship_stop *stop = nullptr;
};

class Ccdr_shipper {
public:
    // say: a line for the user (without its end), such as a failure.
    Ccdr_shipper(Cclickhouse_client &client, Ccdr_ship_settings settings, std::function<void(const std::string &)> say);

    // Makes the database and the tables where they are missing, and checks
    // that every shard of the cluster has the table. False once given up.
    bool prepare();

    // A file whose records follow, from its first: the handle for add().
    int beginSource(const std::string &name);
    // The next record of source; sent once the batch is full. False once
    // given up: the record is not kept.
    bool add(int source, const Ccdr_record &record);
    // The oldest record of the batch has waited batchAge.
    bool due(std::chrono::steady_clock::time_point now) const;
    // Sends the batch until the server holds all of it. False once given up.
    bool flush();

    bool gaveUp() const { return m_gaveUp; }
    int64_t records() const { return m_records; }       // given to add
    int64_t stored() const { return m_stored; }         // sent by this run
    int64_t storedBefore() const { return m_storedBefore; } // found on the server already
    int64_t unsent() const { return m_records - m_stored - m_storedBefore; }

private:
    struct Csource {
        std::string name;
        uint64_t id = 0;
        bool known = false; // id is known: the first record came
        uint64_t next = 0;  // place of the next record
    };
    struct Crow {
        int source;
        uint64_t place;
        size_t end; // of its bytes in m_data
    };

    // Runs step until it succeeds, pausing longer after each failure, which
    // is said with what; false once it has failed for retryFor or a stop's
    // grace has passed.
    bool persist(const std::string &what, const std::function<bool(std::string &why)> &step);
    Cclickhouse_answer run(const std::string &statement, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool makeTables(std::string &why);
    bool noInsertRunning(std::string &why);
    bool findStored(std::vector<char> &there, std::string &why);
    bool send(const std::vector<char> &there, std::string &why);
    std::string table() const;
    std::string processes() const;
    std::string batchName() const;
    void clearBatch();

    Cclickhouse_client &m_client;
    Ccdr_ship_settings m_settings;
    std::function<void(const std::string &)> m_say;
    std::vector<Csource> m_sources;
    std::string m_data;
    std::vector<Crow> m_rows;
    uint32_t m_earliest = 0, m_latest = 0; // setup times of the batch
    std::chrono::steady_clock::time_point m_since;
    bool m_checkedRunning = false; // no insert of an earlier run was left running
    bool m_gaveUp = false;
    int64_t m_records = 0, m_stored = 0, m_storedBefore = 0;
    uint64_t m_inserts = 0;
};
