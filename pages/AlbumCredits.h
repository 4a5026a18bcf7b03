#pragma once

#include "MediaItem.h"

#include <QList>
#include <QStringList>

// The albums of the library as a listener knows them, and whom each one is
// credited to. An album is a title and its album artist; where no album
// artist is written, one title by several artists in one folder is one
// compilation. Titles and names compare without regard to case or to the
// Unicode form of their accents. Beyond that, only signals that do not
// break a neighbouring shape:
//
// 1. Where: a song's place is its folder, or the folder above it when its
//    folder is a disc or side folder ("CD1", "Disc 2", "Best Of (CD1)",
//    "Album - CD 2", "[Disc 1]", "Disc One", "Lado A", "Side B"): rips of
//    one album are kept in such folders. A song plays on the disc its tags
//    name, else on its disc folder's, else on disc 1.
// 2. One title in one place is one album, unless it holds albums side by
//    side: each owner's songs (album artist, else lead artist, the artist
//    before "feat.", "ft.", "featuring" and a guest's name) are an album in
//    themselves (more than one song, no disc and track number twice) and
//    the owners' songs could not make one album (they claim the same
//    numbers, or none at all). Owners of one song each are a compilation's
//    singers, copies in two formats claim their numbers twice within one
//    owner, and an album partly tagged with an album artist has one owner:
//    all stay one album.
// 3. Albums of one title and one credit in different places are one album
//    as long as none of their songs claims another's disc and track number
//    and they name no different years: the folders of one album join, two
//    releases of one title do not.
//
// An album is credited to the album artist named by more than half of its
// songs that name one (songs that each name their own singer there are a
// compilation's), else to various artists; without album artists, to
// various artists when a song is marked as part of a compilation, else to
// the lead artist of more than half of the songs that name an artist, else
// to various artists. A name is shown as it is written most often.
//
// Songs without an album (or titled as the no-album card is) belong to no
// album. Their card names their lead artist when they all share one, and
// various artists when they name several.
class AlbumCredits
{
public:
    struct Album {
        QList<qsizetype> songs;  // indices into the tracks, in their order
        QString credit;          // empty when none of its songs names an artist
        QString key;             // tells it apart from other albums of its title
        bool byFile = false;     // its numbers cannot order it: its files do
    };

    AlbumCredits() = default;
    explicit AlbumCredits(const QList<MediaItem>& tracks);

    const QList<Album>& albums() const { return m_albums; }
    // The songs without an album, in the order of the tracks.
    const QList<qsizetype>& loose() const { return m_loose; }
    QString looseCredit() const { return m_looseCredit; }

    // The key of the album of tracks[i] among the albums of its title
    // (compared without regard to case); empty for a song without an album.
    QString key(qsizetype i) const;
    // The disc tracks[i] plays on, from 1.
    int disc(qsizetype i) const;
    // tracks[i] is in an album whose songs claim a disc and track number
    // twice (two discs ripped into one folder without disc tags, copies in
    // two formats): the file names order it, not the numbers.
    bool byFile(qsizetype i) const;

private:
    QList<Album> m_albums;
    QList<qsizetype> m_loose;
    QString m_looseCredit;
    QList<qsizetype> m_albumOf;  // per track; -1 without an album
    QList<int> m_disc;
};
