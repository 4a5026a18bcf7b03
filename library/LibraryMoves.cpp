#include "LibraryMoves.h"

#include "Database.h"
#include "TextCleaner.h"

#include <QFileInfo>
#include <QMultiHash>
#include <QPair>
#include <QStringList>

namespace {

using Stamp = QPair<qint64, qint64>;

// A file without a title tag is titled by its name, which a rename changes.
bool titledByName(const MediaItem& m)
{
    return TextCleaner::line(m.title) == TextCleaner::line(QFileInfo(m.path).completeBaseName());
}

bool sameTitle(const MediaItem& stored, const MediaItem& found)
{
    return stored.title == TextCleaner::line(found.title) || (titledByName(stored) && titledByName(found));
}

// The one gone row the file matches; empty when none or several do.
QString onlyMatch(const MediaItem& file, const QStringList& candidates)
{
    QString match;
    for (const QString& path : candidates) {
        const std::optional<MediaItem> row = Database::instance()->mediaByPath(path);
        if (!row || !LibraryMoves::same(*row, file))
            continue;
        if (!match.isEmpty())
            return QString();
        match = path;
    }
    return match;
}

}  // namespace

QHash<QString, QString> LibraryMoves::find(const QHash<QString, FileStamp>& gone, const QList<MediaItem>& found)
{
    QMultiHash<Stamp, QString> byStamp;
    for (auto it = gone.cbegin(); it != gone.cend(); ++it)
        byStamp.insert({it->size, it->modified}, it.key());
    // Gone path -> the files that match it and no other gone row.
    QHash<QString, QStringList> claims;
    for (const MediaItem& file : found) {
        const QString match = onlyMatch(file, byStamp.values({file.size, file.modified}));
        if (!match.isEmpty())
            claims[match].append(file.path);
    }
    QHash<QString, QString> moves;
    for (auto it = claims.cbegin(); it != claims.cend(); ++it)
        if (it->size() == 1)
            moves.insert(it.key(), it->constFirst());
    return moves;
}

bool LibraryMoves::same(const MediaItem& stored, const MediaItem& found)
{
    // A length the tags did not give may have been filled in by playback.
    const bool sameLength = found.duration <= 0 || qAbs(stored.duration - found.duration) < 0.001;
    return stored.kind == found.kind && stored.size == found.size && stored.modified == found.modified
        && stored.artist == TextCleaner::line(found.artist) && stored.album == TextCleaner::line(found.album)
        && sameTitle(stored, found) && sameLength;
}
