// tallix-report ship: the records of CDR files into a ClickHouse table,
// each exactly once, once or as the files grow.
#pragma once

#include <cstdio>

struct Creport_options;

// The exit status: 0 once every record read is stored, 3 when records are
// left for the next run or a file cannot be read. Lines to out and err.
int ReportShip(const Creport_options &options, FILE *out, FILE *err);
