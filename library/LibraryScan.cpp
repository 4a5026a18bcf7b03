// The worker side of the library: the folder walk and the tag readers.
#include "Library.h"

#include "App.h"
#include "TagReader.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

namespace {

// Each set is built once, on the first call, from App's extension lists; later calls return the
// same set.
const QSet<QString>& extSet(bool video)
{
    static const QSet<QString> audio(App::audioExts().cbegin(), App::audioExts().cend());
    static const QSet<QString> videos(App::videoExts().cbegin(), App::videoExts().cend());
    return video ? videos : audio;
}

MediaItem recordOf(const QString& path, const QFileInfo& info)
{
    MediaItem m;
    m.path = path;
    // The kind follows membership in the video set only, so a path whose extension is in neither
    // list, as readTags may get, becomes "audio".
    const bool video = extSet(true).contains(App::ext(path));
    m.kind = video ? QStringLiteral("video") : QStringLiteral("audio");
    m.folder = info.absolutePath();
    m.size = info.size();
    m.modified = info.lastModified().toMSecsSinceEpoch();
    // The title starts as the name without its last suffix ("01 Song.live.mp3" gives "01
    // Song.live") and is replaced only when the tags hold a title.
    m.title = info.completeBaseName();
    if (video)
        return m;  // durations of videos come later, from thumbnails and playback
    const TagReader tags(path, true);
    // Unreadable tags leave a record with the file's facts and that name, and every tag field at
    // its default.
    if (!tags.isValid())
        return m;
    if (tags.hasTitle())
        m.title = tags.title();
    m.artist = tags.artist();
    m.album = tags.album();
    m.genre = tags.genre();
    m.year = tags.year();
    m.track = tags.track();
    m.disc = tags.disc();
    m.album_artist = tags.albumArtist();
    m.compilation = tags.isCompilation();
    m.duration = tags.length();
    return m;
}

// One walk's inputs and the outputs it fills; seen and items refer to the ScanResult's members, so
// the audio and video passes append to one items list.
struct Pass {
    const QSet<QString>& exts;
    const QHash<QString, FileStamp>& known;
    const std::atomic<bool>* cancel;
    QSet<QString>& seen;
    QList<MediaItem>& items;
};

// Walks one folder; false when the walk was cancelled. Hidden entries are
// skipped and links to folders are not followed (no loops); links to files
// count as files, but only regular files are ever kept.
bool walk(const QString& folder, Pass& pass)
{
    QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Checked before each entry; a null cancel means the walk runs to the end.
        if (pass.cancel && pass.cancel->load(std::memory_order_relaxed))
            return false;
        const QString path = it.next();
        if (!pass.exts.contains(App::ext(path)))
            continue;
        const QFileInfo info = it.fileInfo();
        if (!info.isFile())
            continue;
        // The cleaned path is the key in both known and seen ("/music//a/./b.mp3" becomes
        // "/music/a/b.mp3").
        const QString clean = QDir::cleanPath(path);
        // Every kept file counts as seen, changed or not, so the caller can tell which known rows
        // the walk did not find.
        pass.seen.insert(clean);
        // A known file whose size and millisecond modification time both match is not read again;
        // a new file or any change in either gets a fresh record.
        const auto known = pass.known.constFind(clean);
        if (known != pass.known.cend()
            && known.value() == FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch()})
            continue;
        pass.items.append(recordOf(clean, info));
    }
    return true;
}

bool walkAll(const QStringList& folders, Pass& pass)
{
    for (const QString& folder : folders)
        if (!walk(folder, pass))
            return false;
    return true;
}

}  // namespace

Library::ScanResult Library::scan(const QStringList& audioFolders, const QStringList& videoFolders,
                                  const QHash<QString, FileStamp>& known,
                                  const std::atomic<bool>* cancel)
{
    // Lowers the calling worker thread's priority, and nothing here raises it again.
    QThread::currentThread()->setPriority(QThread::LowestPriority);
    ScanResult result;
    Pass audio{extSet(false), known, cancel, result.audioPaths, result.items};
    Pass video{extSet(true), known, cancel, result.videoPaths, result.items};
    // The || stops at the first cancelled walk, so a cancelled audio walk skips the video folders
    // and the result keeps what was found so far.
    result.cancelled = !walkAll(audioFolders, audio) || !walkAll(videoFolders, video);
    return result;
}

MediaItem Library::readTags(const QString& path)
{
    // Reads the file's current tags, whatever its stamp.
    return recordOf(path, QFileInfo(path));
}

QString Library::readLyrics(const QString& path)
{
    return TagReader(path).property("LYRICS");
}
