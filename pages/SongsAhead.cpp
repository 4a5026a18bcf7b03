/*
 * Reads the audio library on a one-thread pool once a quiet timer has run out, and gives the
 * result to the owner through ready() and take(). schedule() restarts the timer. start() launches
 * a read, or, if one is running, sets m_again so that finished() restarts the timer. A generation
 * count and a shared cancel flag let forget() throw away any read that began before it.
 */
#include "SongsAhead.h"

#include "Database.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// How long the library stays unchanged before a read starts: a scan
// changes it batch by batch.
constexpr int kQuietMs = 1500;

}  // namespace

SongsAhead::SongsAhead(QObject* parent) : QObject(parent), m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    // Only one thread, so at most one read runs at a time.
    m_pool.setMaxThreadCount(1);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &SongsAhead::start);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &SongsAhead::finished);
}

// A read under way stops at its next row; the pool waits for that.
SongsAhead::~SongsAhead()
{
    *m_cancel = true;
    m_pool.waitForDone();
}

void SongsAhead::schedule()
{
    // Restarting a running single-shot timer pushes the read back, so a burst of schedule() calls
    // starts one read 1.5 s after the last call.
    m_quiet.start();
}

void SongsAhead::forget()
{
    ++m_generation;
    m_ready.reset();
    if (m_watcher.isRunning()) {
        *m_cancel = true;
        // The running read keeps the old flag, which is now set; the next read gets a new flag, so
        // it does not start out cancelled.
        m_cancel = std::make_shared<std::atomic<bool>>(false);
    }
}

std::optional<SongsAhead::Songs> SongsAhead::take()
{
    std::optional<Songs> songs = std::move(m_ready);
    forget();
    m_quiet.stop();
    m_again = false;
    return songs;
}

void SongsAhead::start()
{
    if (m_watcher.isRunning()) {
        m_again = true;
        return;
    }
    // If forget() runs between here and finished(), it bumps m_generation, and finished() then
    // drops this read's songs even when the cancel came too late.
    m_readGeneration = m_generation;
    const Database::MediaRead read = Database::mediaReader(QStringLiteral("audio"));
    // Copied by value, so the thread keeps its own flag alive after forget() replaces m_cancel.
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    m_watcher.setFuture(QtConcurrent::run(&m_pool, [read, cancel]() -> std::optional<Songs> {
        std::optional<QList<MediaItem>> tracks = read(*cancel);
        if (!tracks || *cancel)
            return std::nullopt;
        Songs songs{*tracks, AlbumCredits(*tracks)};
        return songs;
    }));
}

void SongsAhead::finished()
{
    std::optional<Songs> songs = m_watcher.result();
    if (songs && m_readGeneration == m_generation) {
        m_ready = std::move(songs);
        emit ready();
    }
    if (m_again) {
        m_again = false;
        m_quiet.start();
    }
}
