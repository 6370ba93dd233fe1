// Statements to a ClickHouse server over its HTTP interface, through libcurl.
// Only where the build has libcurl (TALLIX_HAVE_CURL).
#pragma once

#include <functional>
#include <memory>

#include "tallix/core/clickhouse_client.h"
#include "tallix/core/clickhouse_url.h"

// A client of target's server. abandon, when given, is asked while a
// request waits for the server: true gives that request up at once.
std::unique_ptr<Cclickhouse_client> ClickhouseHttpClient(const Cclickhouse_target &target,
                                                         std::function<bool()> abandon = nullptr);
