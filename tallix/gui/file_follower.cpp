#include "tallix/gui/file_follower.h"

#include <QFileInfo>
#include <QTime>

#include "tallix/core/cdr_follow.h"

namespace {

// A change waits this long for those that come with it: short beside the
// half second a new row may take to show, long beside a writer's records.
const int kGatherMs = 40;
// Without a word from the watcher: cheap enough to cost no CPU to speak of.
const int kFallbackMs = 1000;

} // namespace

Cfile_follower::Cfile_follower(const QString &path, QObject *parent)
    : QObject(parent), m_path(path),
      m_reader(new Ccdr_follow(path.toLocal8Bit().toStdString(), QFileInfo(path).fileName().toStdString())),
      m_tally(m_reader->name())
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(kGatherMs);
    m_fallback.setInterval(kFallbackMs);
    connect(&m_soon, &QTimer::timeout, this, &Cfile_follower::due);
    connect(&m_fallback, &QTimer::timeout, this, &Cfile_follower::due);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &Cfile_follower::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &Cfile_follower::changed);
    // The folder tells of a new file under the name, which the file's own
    // watch cannot.
    const QString folder = QFileInfo(path).absolutePath();
    if (!folder.isEmpty())
        m_watcher.addPath(folder);
    rewatch();
    m_fallback.start();
}

Cfile_follower::~Cfile_follower() = default;

void Cfile_follower::rewatch()
{
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

void Cfile_follower::pollSoon()
{
    if (!m_soon.isActive())
        m_soon.start();
}

void Cfile_follower::changed()
{
    pollSoon();
}

Ccdr_import_source Cfile_follower::source()
{
    Ccdr_import_source source;
    source.path = m_reader->path();
    source.name = m_reader->name();
    source.follow = m_reader.get();
    return source;
}

Ccdr_import_result Cfile_follower::readOn(Ccdr_store &store, bool inView)
{
    const Ccdr_import_result result = CdrImportFiles(
        store, {source()}, false, [&](const Ccdr_record &, const Ccdr_texts &texts) { m_tally.record(texts); });
    m_tally.polled(m_reader->lastPoll(), result.records, inView,
                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString());
    return result;
}
