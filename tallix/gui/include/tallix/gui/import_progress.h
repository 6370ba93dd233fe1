// The progress of reading files, shown by a window's work progress.
#pragma once

#include "tallix/core/cdr_import.h"

class Ccdr_table_pane;
class Cwork_progress;

class Cimport_progress : public Ccdr_import_progress {
public:
    // table, when given, shows the rows stored so far as the window is
    // painted.
    explicit Cimport_progress(Cwork_progress *work, Ccdr_table_pane *table = nullptr) : m_work(work), m_table(table)
    {
    }
    void reading(const std::string &name) override;
    bool reach(int64_t done, int64_t total) override;
    void indexing() override;

private:
    Cwork_progress *m_work;
    Ccdr_table_pane *m_table;
};
