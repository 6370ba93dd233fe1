/*
 * Shows itself while the store builds its indexes and hides again afterwards. watch() takes a
 * first look and starts the timer; its ticks repeat look(), which stops the timer once the store
 * is done.
 */
#include "tallix/gui/indexing_label.h"

#include <QTimer>

#include "tallix/core/cdr_store.h"

namespace {

const int kLookEveryMs = 200;

} // namespace

Cindexing_label::Cindexing_label(Ccdr_store &store, QWidget *parent)
    : QLabel(tr("Indexing the calls \u2026"), parent), m_store(store), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("label_indexing"));
    setToolTip(tr("The calls are shown; searches, filters and statistics wait until their indexes are built"));
    m_timer->setInterval(kLookEveryMs);
    connect(m_timer, &QTimer::timeout, this, &Cindexing_label::look);
    hide();
}

void Cindexing_label::watch()
{
    look();
    // isVisible() stays false while the window around the label is hidden, so the store is asked
    // too.
    if (isVisible() || m_store.indexing())
        m_timer->start();
}

void Cindexing_label::look()
{
    const bool indexing = m_store.indexing();
    setVisible(indexing);
    if (!indexing)
        m_timer->stop();
}
