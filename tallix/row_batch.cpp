#include "tallix/row_batch.h"

#include <QApplication>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tallix/cdr_model.h"

Crow_batch::Crow_batch(Ccdr_model *model) : m_model(model)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_model->beginBatch();
}

Crow_batch::~Crow_batch()
{
    m_model->endBatch();
    QApplication::restoreOverrideCursor();
#if defined(__GLIBC__)
    // A command over a big file frees about as much as it takes (the rows
    // it replaced, the file's text). The C library keeps freed memory for
    // later, scattered between blocks still in use; without this, the
    // viewer would hold on to a third more than its records need after a
    // few commands on a million records.
    malloc_trim(0);
#endif
}
