// The console host's event printer.
#pragma once

#include <cstdint>

class Czub_obj;

// Sets standard output up for printEvent, once, before the first line. On
// Windows it is switched to binary mode: the lines carry their own "\r\n",
// which text mode would turn into "\r\r\n". On POSIX a reader that goes
// away no longer ends the process with SIGPIPE: the write just fails.
void preparePrintOutput();

// Writes one line for an event to standard output: the current date-time
// text, "  |  ", text and "\r\n", with one printf and a flush, so that the
// line arrives whole and at once even on a pipe or a followed file. Reads
// only text; safe on any number of threads at once. A line that would not
// fit its 4096-byte buffer keeps as much of text as fits before "\r\n".
// A line that cannot be written (reader gone, disk full) is dropped; the
// program goes on, and the next line is tried afresh.
void printEvent(Czub_obj *a, const char *text, uintptr_t c);
