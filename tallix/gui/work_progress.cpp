#include "tallix/gui/work_progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>

#include "tallix/core/status_text.h"

namespace {

const qint64 kShowAfterMs = 500;
// Half the longest pause the window may make: a look comes every 1024
// records, some milliseconds apart.
const qint64 kPaintEveryMs = 100;
const int kBarSteps = 1000;

} // namespace

Cwork_progress::Cwork_progress(QLabel *task, QProgressBar *bar, std::function<void(bool)> setCommandsEnabled,
                               QObject *parent)
    : QObject(parent), m_task(task), m_bar(bar), m_setCommandsEnabled(std::move(setCommandsEnabled)), m_painted(0),
      m_depth(0), m_calls(0), m_shown(false)
{
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(true);
    m_bar->hide();
}

Cwork_progress::Command::Command(Cwork_progress *progress) : m_progress(progress)
{
    if (m_progress->m_depth++ == 0) {
        m_progress->m_clock.start();
        m_progress->m_calls = 0;
        m_progress->m_taskText.clear();
    }
}

Cwork_progress::Command::~Command()
{
    Cwork_progress &p = *m_progress;
    if (--p.m_depth > 0 || !p.m_shown)
        return;
    p.m_shown = false;
    p.m_bar->hide();
    QCoreApplication::instance()->removeEventFilter(&p);
    p.m_setCommandsEnabled(true);
}

void Cwork_progress::setTask(const QString &text)
{
    m_taskText = text;
    if (m_shown)
        m_task->setText(text);
}

void Cwork_progress::showTask(const QString &text)
{
    if (m_depth == 0)
        return;
    setTask(text);
    if (!m_shown)
        show();
    else
        paint();
}

void Cwork_progress::reach(qint64 done, qint64 total)
{
    m_calls = 0;
    if (m_depth == 0)
        return;
    const qint64 now = m_clock.elapsed();
    if (!m_shown) {
        if (now < kShowAfterMs)
            return;
        show();
    }
    if (now - m_painted < kPaintEveryMs)
        return;
    if (total > 0) {
        m_bar->setRange(0, kBarSteps);
        m_bar->setValue(static_cast<int>(qBound<qint64>(0, done * kBarSteps / total, kBarSteps)));
    } else {
        // How far is unknown: a moving bar, and the count so far.
        m_bar->setRange(0, 0);
        m_task->setText(m_taskText + QLatin1Char(' ') + QString::fromUtf8(CdrGroupedCount(done).c_str()));
    }
    paint();
}

void Cwork_progress::show()
{
    m_shown = true;
    m_setCommandsEnabled(false);
    QCoreApplication::instance()->installEventFilter(this);
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(0);
    m_bar->show();
    m_task->setText(m_taskText);
    paint();
}

void Cwork_progress::paint()
{
    QCoreApplication::processEvents();
    m_painted = m_clock.elapsed();
}

bool Cwork_progress::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
