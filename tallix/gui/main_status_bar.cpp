/*
 * Lays out the status bar: the status text first, then the indexing label, the progress bar and
 * the Stop button at the right. The text label, bar and button are handed to a Cwork_progress, and
 * showLine() writes to that same label.
 */
#include "tallix/gui/main_status_bar.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "tallix/core/status_line.h"
#include "tallix/gui/indexing_label.h"
#include "tallix/gui/work_progress.h"

Cmain_status_bar::Cmain_status_bar(Ccdr_store *store, const std::function<void(bool)> &enableCommands,
                                   QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("statusbar"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("label_status"));
    // A long status is cut at the window's edge (its tooltip holds all of
    // it) instead of widening the window.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_text, 1);
    // The label takes the store by reference, so store must not be null.
    m_indexing = new Cindexing_label(*store, this);
    addPermanentWidget(m_indexing);
    QProgressBar *progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progress_work"));
    progressBar->setMaximumWidth(200);
    addPermanentWidget(progressBar);
    QToolButton *stopButton = new QToolButton(this);
    stopButton->setObjectName(QStringLiteral("button_Stop"));
    stopButton->setText(tr("Stop"));
    stopButton->setToolTip(tr("Stop the command (Esc)"));
    addPermanentWidget(stopButton);
    // Comes last because it needs the widgets made above; it is given the bar's parent, not the
    // bar.
    m_work = new Cwork_progress(m_text, progressBar, stopButton, store, enableCommands, parent);
}

void Cmain_status_bar::watchIndexing()
{
    m_indexing->watch();
}

void Cmain_status_bar::showLine(const Cstatus_line &line)
{
    const QString shown = QString::fromStdString(line.text());
    m_text->setText(shown);
    m_text->setToolTip(shown);
    // The empty style sheet takes off the red that an earlier warning left.
    m_text->setStyleSheet(line.warns() ? QStringLiteral("color: #b00020;") : QString());
}
