#pragma once

#include "MediaItem.h"

#include <QHash>
#include <QList>
#include <QString>

// Pairs the library files a scan no longer found with the files it found
// new, so that a song renamed or moved within the library folders keeps its
// row (plays, favourite, history, time added) instead of starting over.
// Only a pair that matches each other and nothing else counts: a guess
// could hand one song's plays to another.
class LibraryMoves
{
public:
    // gone: library rows the scan did not see, with their stamps. found:
    // records of files that had no library row. Answers old path -> new
    // path. Reads the gone rows that may match from the Database.
    static QHash<QString, QString> find(const QHash<QString, FileStamp>& gone, const QList<MediaItem>& found);
    // Whether a stored row and a file's record are the same song: same
    // kind, size, time, artist, album, title and length.
    static bool same(const MediaItem& stored, const MediaItem& found);
};
