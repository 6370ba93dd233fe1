// Statements sent to a ClickHouse server, as the shipper needs them; the
// transport (HTTP through libcurl, clickhouse_http.h) is behind it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct Cclickhouse_answer {
    bool ok = false;      // the statement ran
    bool reached = false; // the server answered at all, ok or not
    std::string body;     // the result, or the server's error text
    std::string error;    // why not ok, in a line
};

struct Cclickhouse_request {
    std::string statement;
    std::string data; // the rows of an INSERT ... FORMAT, else empty
    std::vector<std::pair<std::string, std::string>> settings;
    std::string queryId; // empty: the server makes one
    std::chrono::milliseconds timeout{30000};
    // When given, a result the server gives with success goes here piece by
    // piece instead of into the answer's body, so that millions of rows
    // need no room of their own; false gives the request up.
    std::function<bool(const char *data, size_t length)> onData;
};

class Cclickhouse_client {
public:
    virtual ~Cclickhouse_client() = default;
    virtual Cclickhouse_answer run(const Cclickhouse_request &request) = 0;
};
