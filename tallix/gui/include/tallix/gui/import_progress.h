// The progress of reading files, shown by a window's work progress.
#pragma once

#include "tallix/core/cdr_import.h"

class Cwork_progress;

class Cimport_progress : public Ccdr_import_progress {
public:
    explicit Cimport_progress(Cwork_progress *work) : m_work(work) {}
    void reading(const std::string &name) override;
    bool reach(int64_t done, int64_t total) override;
    void indexing() override;

private:
    Cwork_progress *m_work;
};
