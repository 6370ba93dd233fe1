// Writing a store's records to a CDR CSV file: what File / Save as does,
// without a window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Ccdr_store;
struct Ccdr_view;

struct Ccdr_export_result {
    bool saved = false;
    bool stopped = false; // progress said stop: the file was not written
    int64_t records = 0;  // records written
    std::string reason;   // why not saved, in words; empty when stopped
};

// Writes the records the view selects (CdrAllRecordsView(): all of them),
// in the store's order, as a CDR CSV file: the header, then one line per
// record. The file at path is replaced only once the new one is whole;
// any failure or a stop leaves it as it was. progress (may be empty) is
// told the records written so far every thousand or so, on the calling
// thread, and stops the export by returning false; the store's own
// progress handler runs meanwhile too.
Ccdr_export_result CdrExportCsv(Ccdr_store &store, const Ccdr_view &view, const char *path,
                                const std::function<bool(int64_t written)> &progress = nullptr);

// The name Export shown calls suggests for the view: "calls, " and what the
// view is, without what a file name cannot hold ("calls, caller is
// 0911.csv"), or "calls.csv" for a view that says nothing of itself.
std::string CdrExportFileName(const Ccdr_view &view);
