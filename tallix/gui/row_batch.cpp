/*
 * Keeps the model's batch open for this object's lifetime; the model must outlive it.
 */
#include "tallix/gui/row_batch.h"

#include "tallix/gui/cdr_model.h"

Crow_batch::Crow_batch(Ccdr_model *model) : m_model(model)
{
    m_model->beginBatch();
}

Crow_batch::~Crow_batch()
{
    m_model->endBatch();
}
