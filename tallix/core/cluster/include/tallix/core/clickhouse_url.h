// Where records are shipped: a ClickHouse server's HTTP address with a
// database, http://[user@]host[:port]/DATABASE, and who logs in there.
#pragma once

#include <string>

struct Cclickhouse_target {
    std::string host; // as written, an IPv6 address without its brackets
    int port = 8123;  // the server's HTTP port
    std::string database;
    std::string user;     // empty: the server's default user
    std::string password; // never from the URL, which anyone can read in ps
    bool ipv6 = false;

    // http://host:port/, the server's HTTP interface.
    std::string base() const;
    // http://[user@]host:port/database as given, without any password.
    std::string display() const;
};

// Reads url into target (its password left as it was). False with the
// reason in error for anything else, a URL with a password too.
bool ClickhouseParseUrl(const std::string &url, Cclickhouse_target &target, std::string &error);
