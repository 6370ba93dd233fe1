// Reaching a ClickHouse server, for ship and the commands that read from
// one: the address, who logs in, and the client that talks to it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tallix/core/clickhouse_client.h"
#include "tallix/core/clickhouse_url.h"

// The target of url (given as option) and its login: the URL's user, else
// TALLIX_CLICKHOUSE_USER; the password file's first line, else
// TALLIX_CLICKHOUSE_PASSWORD. False with the line to tell in why.
bool ReportServerTarget(const std::string &option, const std::string &url, const std::string &passwordFile,
                        Cclickhouse_target &target, std::string &why);

// A client of the target's server; null, with why, in a build without
// libcurl. abandon as for ClickhouseHttpClient.
std::unique_ptr<Cclickhouse_client> ReportServerClient(const Cclickhouse_target &target,
                                                       std::function<bool()> abandon, std::string &why);
