#pragma once

#include "MediaItem.h"

#include <QList>
#include <QStringList>

// The albums of the library as a listener knows them, and whom each one is
// credited to. The rule, in three steps:
//
// 1. Where: a song's place is its folder, or the folder above it when its
//    folder is a disc folder ("CD1", "CD 2", "Disc 1", "Disco 2", ...).
//    A song plays on the disc its tags name, else on its disc folder's,
//    else on disc 1.
// 2. One title in one place is one album, unless two of its songs claim the
//    same disc and track number: then it is as many albums as there are
//    owners among its songs, a song's owner being its album artist, else
//    its lead artist (the artist before "feat.", "ft.", "featuring").
//    So a folder of one album partly tagged with an album artist stays
//    one, and two albums of one title side by side in a folder stay two.
// 3. Albums of one title and one credit in different places are one album
//    as long as none of their songs claims another's disc and track number:
//    the disc folders of an album join, two releases of one title do not.
//
// An album is credited to the album artist its songs name most; else, when
// a song is marked as part of a compilation, to various artists; else to
// the lead artist of more than half of the songs that name an artist; else
// to various artists. Titles and artists compare without regard to case.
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

private:
    QList<Album> m_albums;
    QList<qsizetype> m_loose;
    QString m_looseCredit;
    QList<qsizetype> m_albumOf;  // per track; -1 without an album
    QList<int> m_disc;
};
