#include "tallix/gui/work_progress.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShortcutEvent>

#include "tallix/core/cdr_store.h"
#include "tallix/core/status_text.h"

namespace {

const qint64 kShowAfterMs = 500;
// The bar is painted anew every kPaintEveryMs; Esc and the Stop button are
// seen within kLookEveryMs, as a stopped command then still shows what it
// has (laying out a million rows takes a good tenth of a second). A look
// comes every 1024 records or every kEngineSteps steps of a statement,
// mostly milliseconds apart.
const qint64 kPaintEveryMs = 100;
const qint64 kLookEveryMs = 25;
const int kBarSteps = 1000;
// A look at the clock every so many steps of the store's engine: well
// under a millisecond of work.
const int kEngineSteps = 10000;

} // namespace

Cwork_progress::Cwork_progress(QLabel *task, QProgressBar *bar, QAbstractButton *stop, Ccdr_store *store,
                               std::function<void(bool)> setCommandsEnabled, QObject *parent)
    : QObject(parent), m_task(task), m_bar(bar), m_stop(stop), m_store(store),
      m_setCommandsEnabled(std::move(setCommandsEnabled)), m_done(0), m_total(0), m_painted(0), m_looked(0), m_depth(0),
      m_calls(0), m_shown(false), m_painting(false), m_stopRequested(false)
{
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(true);
    m_bar->hide();
    m_stop->hide();
    connect(m_stop, SIGNAL(clicked()), this, SLOT(requestStop()));
}

void Cwork_progress::requestStop()
{
    if (m_depth > 0)
        m_stopRequested = true;
}

Cwork_progress::Command::Command(Cwork_progress *progress) : m_progress(progress)
{
    Cwork_progress &p = *m_progress;
    if (p.m_depth++ > 0)
        return;
    p.m_clock.start();
    p.m_calls = 0;
    p.m_painted = 0;
    p.m_stopRequested = false;
    p.setTask(QString());
    // A statement may run long with no record to count: building an
    // index, or a search that finds few, or one that never ends.
    p.m_store->setProgressHandler(kEngineSteps, [&p]() { return p.keepPainted(); });
}

Cwork_progress::Command::~Command()
{
    Cwork_progress &p = *m_progress;
    if (--p.m_depth > 0)
        return;
    p.m_store->setProgressHandler(0, nullptr);
    if (!p.m_shown)
        return;
    p.m_shown = false;
    p.m_bar->hide();
    p.m_stop->hide();
    // The task is done: the label says again what it said, unless the
    // command has told its outcome there.
    if (p.m_task->text() == p.m_textPut)
        p.m_task->setText(p.m_textBefore);
    QCoreApplication::instance()->removeEventFilter(&p);
    p.m_setCommandsEnabled(true);
}

void Cwork_progress::setTask(const QString &text)
{
    m_taskText = text;
    m_done = 0;
    m_total = 0;
    if (m_shown)
        putTask(text);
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

bool Cwork_progress::reach(qint64 done, qint64 total)
{
    m_calls = 0;
    m_done = done;
    m_total = total;
    return keepPainted();
}

bool Cwork_progress::keepPainted()
{
    if (m_depth == 0)
        return true;
    const qint64 now = m_clock.elapsed();
    if (!m_shown) {
        if (now >= kShowAfterMs)
            show();
    } else if (now - m_painted >= kPaintEveryMs) {
        paint();
    } else if (now - m_looked >= kLookEveryMs) {
        lookAtEvents();
    }
    return !m_stopRequested;
}

void Cwork_progress::show()
{
    m_shown = true;
    m_textBefore = m_task->text();
    m_setCommandsEnabled(false);
    QCoreApplication::instance()->installEventFilter(this);
    m_bar->show();
    m_stop->show();
    paint();
}

void Cwork_progress::paint()
{
    if (m_painting)
        return;
    if (m_total > 0) {
        m_bar->setRange(0, kBarSteps);
        m_bar->setValue(static_cast<int>(qBound<qint64>(0, m_done * kBarSteps / m_total, kBarSteps)));
        putTask(m_taskText);
    } else {
        // How far is unknown: a moving bar, and the count so far if any.
        m_bar->setRange(0, 0);
        putTask(m_done > 0 ? m_taskText + QLatin1Char(' ') + QString::fromStdString(CdrGroupedCount(m_done))
                           : m_taskText);
    }
    lookAtEvents();
    m_painted = m_looked;
}

void Cwork_progress::putTask(const QString &text)
{
    m_textPut = text;
    m_task->setText(text);
}

void Cwork_progress::lookAtEvents()
{
    // Whatever runs in between may use the store, and so come back here.
    if (m_painting)
        return;
    m_painting = true;
    QCoreApplication::processEvents();
    m_looked = m_clock.elapsed();
    m_painting = false;
}

bool Cwork_progress::eventFilter(QObject *watched, QEvent *event)
{
    // Esc may come as a key or, where a window has a shortcut on it, as that
    // shortcut: either way it is the command's.
    const bool esc = ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
                      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) ||
                     (event->type() == QEvent::Shortcut &&
                      static_cast<QShortcutEvent *>(event)->key() == QKeySequence(Qt::Key_Escape));
    if (esc) {
        requestStop();
        return true;
    }
    // The Stop button alone takes the mouse.
    if (watched == m_stop)
        return QObject::eventFilter(watched, event);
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

bool Cwork_progress::waitForIndexes()
{
    Command work(this);
    m_store->waitForIndexes();
    return !stopRequested();
}
