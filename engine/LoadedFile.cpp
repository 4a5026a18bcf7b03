#include "LoadedFile.h"

#include "MpvHandle.h"

#include <cmath>

namespace {

// Reads of one entry tried before the values count as another entry's.
constexpr int kReadTries = 3;

std::function<void()>& readGate()
{
    static std::function<void()> gate;
    return gate;
}

// The id of the queue entry libmpv plays now, -1 for none.
qint64 playingEntry(const MpvHandle& handle)
{
    const long long pos = handle.getInt("playlist-playing-pos", -1);
    if (pos < 0)
        return -1;
    const QByteArray id = "playlist/" + QByteArray::number(pos) + "/id";
    return handle.getInt(id.constData(), -1);
}

}  // namespace

void LoadedFile::setReadGate(std::function<void()> gate)
{
    readGate() = std::move(gate);
}

// An edit of the queue between the position and the id read may give a
// wrong id for a moment: the read is tried again a few times.
LoadedFile LoadedFile::read(const MpvHandle& handle, qint64 entryId)
{
    if (readGate())
        readGate()();
    LoadedFile f;
    for (int i = 0; i < kReadTries && !f.current; ++i) {
        if (playingEntry(handle) != entryId)
            continue;
        f = readPlaying(handle);
        f.current = playingEntry(handle) == entryId;
    }
    return f;
}

LoadedFile LoadedFile::readPlaying(const MpvHandle& handle)
{
    LoadedFile f;
    f.path = handle.getString("path");
    f.playlistPos = int(handle.getInt("playlist-pos", -1));
    f.timePos = handle.getDouble("time-pos", 0);
    f.mediaTitle = handle.getLine("media-title");
    f.metadata = handle.getNode("metadata", true).toMap();
    f.seekable = handle.getFlag("seekable", false);
    f.fileFormat = handle.getString("file-format");
    f.fileSize = handle.getInt("file-size", -1);
    f.duration = handle.getDouble("duration", std::nan(""));
    f.tracks = handle.getNode("track-list").toList();
    f.chapters = handle.getNode("chapter-list").toList();
    return f;
}
