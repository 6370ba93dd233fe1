// The console host's event printer.
#pragma once

#include <cstdint>

class Czub_obj;

// Writes one line for an event to standard output: the current date-time
// text, "  |  ", text and "\r\n", with one printf and a flush, so that the
// line arrives whole and at once even on a pipe or a followed file. Reads
// only text; safe on any number of threads at once. A line that would not
// fit its 4096-byte buffer keeps as much of text as fits before "\r\n".
void printEvent(Czub_obj *a, const char *text, uintptr_t c);
