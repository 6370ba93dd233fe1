// The filters the viewer makes in one step, from a typed text or a table
// cell, for what Query / Filter would find with the same criteria.
#pragma once

#include <string>
#include <vector>

#include "tallix/core/cdr_filter.h"

// One number criterion and nothing else.
Ccdr_filter CdrNumberFilter(const std::string &number, Ccdr_filter::Where where,
                            Ccdr_filter::How how = Ccdr_filter::EXACT);

// The quick search: any number contains the text, without the blanks
// around it (a pasted number often has some); every call for a text of
// blanks.
Ccdr_filter CdrQuickSearchFilter(const std::string &text);

// The beginnings of a number that the cell menu offers: its first 3, 4 and
// 6 characters, those it has.
std::vector<std::string> CdrNumberPrefixes(const std::string &number);

// The calls set up in the hour of the local clock that holds a setup time
// as the table shows it (ZubGetLocalHour: a repeated hour is an hour of its
// own). False for a text that is no time.
bool CdrSetupHourFilter(const std::string &setupTime, Ccdr_filter &filter);
