#include "tallix/row_batch.h"

#include <QApplication>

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
}
