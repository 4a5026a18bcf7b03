// Streams: whether what plays is live (no length, no seeking) or a finite
// file whose length libmpv learns as it arrives, and what happens when a
// stream's connection ends before the stream does.
//
// Live or finite is decided from what the program knows, never from how
// fast a stream arrives: a radio and a song a music server sends at its
// playing pace come alike. A stream is live when its queue entry came from
// the radio page (a station, a favourite, a channel of an imported list),
// when it brings radio headers or titles, when it gives a length no audio
// stream has, and when it is an HLS list without its end (libmpv gives such
// a list no length at its load). Anything else is a file: one without a
// size shows no length until all of it has arrived, and ends where its
// transfer ended.
#include "PlayerCore.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

// Seconds of play between two looks at libmpv's cache of a stream without size.
constexpr double kArrivalCheck = 0.5;
// No audio stream is that long or that big: such a length is a radio's fake one.
constexpr double kLongestAudio = 24 * 3600.0;
constexpr long long kFakeSize = std::numeric_limits<qint32>::max();
// A live stream loaded again after its connection ended is loaded again
// after a later end only once it has played this long.
constexpr double kReconnectAgain = 30.0;

// Radio servers send "icy-name", "icy-br" and the like, and ICY titles
// ("icy-title") inside the stream; libmpv passes both on as metadata.
bool hasRadioSigns(const QVariantMap& map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key().startsWith(QLatin1String("icy-"), Qt::CaseInsensitive))
            return true;
    return false;
}

// A file ends short of its length when its connection was lost on the way.
bool endsShort(double position, double duration)
{
    return duration > 0 && position < duration - qMax(3.0, 0.05 * duration);
}

}  // namespace

void PlayerCore::judgeStream(const LoadedFile& file)
{
    m_seekable = file.seekable;
    m_live = false;
    m_sizeless = false;
    m_arrivalCheckedAt = std::nan("");
    const bool hls = file.fileFormat == QLatin1String("hls");
    // An HLS list's size is the list's own; its length grows when it is live.
    m_judgedByRises = m_seekable || hls;
    if (!isStream())
        return;
    const long long size = file.fileSize;
    m_live = m_liveEntries.contains(m_path) || hasRadioSigns(file.metadata)
        || (hls && std::isnan(file.duration)) || (size >= 0 && fakeLength(size, file.duration));
    // Neither size nor seeking: libmpv's length, if any, counts what has
    // arrived so far.
    m_sizeless = !m_live && !m_judgedByRises && size < 0;
    m_arrived = 0;
    if (m_live)
        holdLiveEnd();
}

// The end of a live stream is a lost connection, wherever it stands in
// the queue: libmpv holds it there, as it holds the last entry, so that it
// can be loaded again rather than give way to the next entry, which it
// does not open ahead either.
void PlayerCore::holdLiveEnd()
{
    m_handle.set("file-local-options/keep-open", QStringLiteral("always"));
    m_handle.set("file-local-options/prefetch-playlist", QStringLiteral("no"));
}

// A radio that sends a huge Content-Length (2 GiB, the most some servers
// can write) or a length over a day, without any picture.
bool PlayerCore::fakeLength(long long size, double length) const
{
    if (size < kFakeSize && !(length > kLongestAudio))
        return false;
    const QVariantList tracks = m_handle.getNode("track-list").toList();
    for (const QVariant& t : tracks) {
        const QVariantMap m = t.toMap();
        if (m.value(QStringLiteral("type")).toString() == QLatin1String("video")
            && !m.value(QStringLiteral("albumart")).toBool())
            return false;
    }
    return true;
}

// Radio titles that come once the stream plays make it live.
void PlayerCore::noteRadioSigns()
{
    if (m_live || !m_fileActive || !isStream() || !hasRadioSigns(m_metadata))
        return;
    m_live = true;
    m_sizeless = false;
    m_duration = m_lastDuration = 0;
    holdLiveEnd();
    emit durationChanged(0);
}

// A live stream keeps duration 0 until the next file starts, and a stream
// without size shows its length once it has all arrived (watchArrival). A
// stream's length counts from its load, where the stream is judged.
void PlayerCore::storeDuration(bool present, double value)
{
    if (m_sizeless && m_fileActive && present)
        m_arrived = value;   // libmpv's length of what has arrived so far
    if (m_live || m_sizeless || (!m_fileActive && present && m_lastPath.contains(QLatin1String("://"))))
        return;
    if (present && endlessRise(value)) {
        m_live = true;
        m_lastDuration = 0;
        present = false;
        holdLiveEnd();
    }
    if (present) {
        m_duration = value;
        m_lastDuration = value;
    } else {
        m_duration = 0;
    }
    emit durationChanged(m_duration);
}

// libmpv gives an endless stream (a live HLS list, av://lavfi) the length
// received so far, growing while it plays; a finite file over the network
// keeps the length it had at loading. A seekable stream or an HLS list
// whose length rises twice after loading is live. Local files are never
// live, nor are other streams of known size that cannot seek (their
// estimate grows while they arrive).
bool PlayerCore::endlessRise(double value)
{
    if (!m_fileActive || !isStream() || !m_judgedByRises || m_duration <= 0 || value <= m_duration)
        return false;
    return ++m_durationRises >= 2;
}

// Twice a second of play, while a stream without size arrives: once
// libmpv holds the whole of it, its transfer has ended and its length is
// known for good.
void PlayerCore::watchArrival()
{
    if (!m_sizeless || std::abs(m_position - m_arrivalCheckedAt) < kArrivalCheck)
        return;
    m_arrivalCheckedAt = m_position;
    const QVariantMap cache = m_handle.getNode("demuxer-cache-state").toMap();
    if (!cache.value(QStringLiteral("eof")).toBool())
        return;
    double length = m_handle.getDouble("duration", std::nan(""));
    if (std::isnan(length))
        length = cache.value(QStringLiteral("cache-end")).toDouble();
    if (!(length > 0))
        return;
    m_sizeless = false;
    m_duration = m_lastDuration = length;
    emit durationChanged(m_duration);
}

// A stream's connection ended before the stream did: a live stream ends
// only so, a file when it stops short of its length. Said once per end; a
// live stream that still plays is loaded again, once, and again only after
// the new connection has played a while.
void PlayerCore::connectionEnded(bool stillCurrent, double position, double duration)
{
    // A file without size ends where its transfer ended: that is its
    // length (the last play position libmpv reports comes a little short).
    if (m_sizeless && position > 0) {
        m_sizeless = false;
        m_duration = m_lastDuration = qMax(position, m_arrived);
        emit durationChanged(m_duration);
        return;
    }
    if (!m_lastPath.contains(QLatin1String("://")) || !(m_live || endsShort(position, duration)))
        return;
    emit connectionLost();
    if (!stillCurrent || !m_live || m_reconnectEntry == m_entryId)
        return;
    m_reconnectEntry = m_entryId;
    setPaused(false);
    m_handle.command({QStringLiteral("playlist-play-index"), QStringLiteral("current")});
}

// Called with each position.
void PlayerCore::holdReconnect()
{
    if (m_reconnectEntry >= 0 && m_fileActive && m_position >= kReconnectAgain)
        m_reconnectEntry = -1;
}
