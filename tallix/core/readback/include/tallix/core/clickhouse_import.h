// File / Open from server: the records of a ClickHouse server's CDR table
// that a filter lets through, read into the store as an Open of files
// reads them.
#pragma once

#include <memory>
#include <string>

#include "tallix/core/cdr_filter.h"
#include "tallix/core/cdr_import.h"
#include "tallix/core/clickhouse_client.h"
#include "tallix/core/clickhouse_records.h"
#include "tallix/core/clickhouse_url.h"

// What the window's title and status bar call the records: the server
// with its database, and the period of the filter's setup times as given
// ("http://ch1:8123/tallix, 2026-03-01 to 2026-03-31"; "from ...", "to
// ...", or "all calls" when open-ended both ways).
std::string ClickhouseSourceName(const Cclickhouse_target &target, const Ccdr_filter &filter);

// A source for CdrImportFiles that reads from the server client reaches
// (with connect, as Cclickhouse_records reads with it):
// the table found as Cclickhouse_records::locate finds it, the records the
// filter lets through (a time of day alone taken on the server's first
// day), in the order of their setup times, named name. Its progress counts
// records of those the server holds; a stop keeps the records read so
// far. A server that cannot be reached, or refuses, is a source not
// opened, with the server's reason. pieceRows: as setPieceRows, 0 for its
// own.
Ccdr_import_source ClickhouseImportSource(std::shared_ptr<Cclickhouse_client> client, Cclickhouse_connect connect,
                                          const std::string &database, const Ccdr_filter &filter,
                                          const std::string &name, uint64_t pieceRows = 0);
