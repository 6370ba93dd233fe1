// The viewer's in-memory store of call detail records: table tbl_cdr.
#pragma once

#include "tallix/core/cdr_record.h"

class Clocal_db;
class Cdb_query;

// The process's one database, opened by CdrDbOpen and never closed.
extern Clocal_db *cdr_db;

// Also gives the store the SQL function cdr_seconds(text): the seconds
// since 1970 of a date-time text as the viewer writes and reads it (with or
// without an offset suffix, or "@seconds"), NULL for any other value.
// Times compare correctly as cdr_seconds(setup_time), never as texts.
void CdrDbOpen();
// Empties tbl_cdr, making it again (with its indexes) when it is gone.
void CdrDbDeleteAll();
// 0 stored, 1 the insert failed, 4 no record or not valid, 11 prepare failed.
int CdrDbInsert(const Ccdr_record *record);
// Fills record from the current row of a select of all tbl_cdr columns.
int CdrDbReadRow(Cdb_query *query, Ccdr_record *record);

// A bulk load: the inserts from CdrDbBeginBulkLoad to CdrDbEndBulkLoad
// share one savepoint (one commit instead of one per row, and a transaction
// the user opened in the SQL console stays intact) and one insert statement
// compiled once. Given an empty table, the table's indexes are taken down
// and built again, with the same names and definitions, at the end: an
// index built once over all rows is far cheaper than one kept up row by
// row. A second begin before the end is ignored.
void CdrDbBeginBulkLoad(bool tableJustEmptied);
void CdrDbEndBulkLoad();
