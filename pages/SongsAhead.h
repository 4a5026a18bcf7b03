#pragma once

#include "AlbumCredits.h"
#include "MediaItem.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

// The library's songs and their albums, read on a thread of their own while
// the music page is hidden, so that showing it finds them read. A read
// starts once the library has been quiet for a moment; a change of the
// library drops what was read and cancels a read under way.
class SongsAhead : public QObject
{
    Q_OBJECT
public:
    struct Songs {
        QList<MediaItem> tracks;
        AlbumCredits credits;
    };

    explicit SongsAhead(QObject* parent = nullptr);
    ~SongsAhead() override;

    // The library changed, or the page has not read it yet: read it again
    // after a quiet moment.
    void schedule();
    // The library changed: what was read no longer holds.
    void forget();
    // The songs read since the last change, if a read has ended; what is
    // taken is no longer kept here.
    std::optional<Songs> take();

signals:
    // A read has ended and its songs wait to be taken.
    void ready();

private:
    void start();
    void finished();

    QThreadPool m_pool;
    QTimer m_quiet;
    QFutureWatcher<std::optional<Songs>> m_watcher;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::optional<Songs> m_ready;
    quint64 m_generation = 0;     // counts the changes of the library
    quint64 m_readGeneration = 0; // as the read under way began
    bool m_again = false;         // a change came while a read was under way
};
