#include "AlbumCredits.h"

#include "Lang.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A disc and track number as one value, sorted disc first.
using Claim = qint64;

Claim claimOf(int disc, int track)
{
    return qint64(disc) << 32 | quint32(track);
}

// Whether two sorted lists of claims share one.
bool overlap(const QList<Claim>& a, const QList<Claim>& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i) == b.at(j))
            return true;
        a.at(i) < b.at(j) ? ++i : ++j;
    }
    return false;
}

bool clashes(const QList<Claim>& sorted)
{
    return std::adjacent_find(sorted.cbegin(), sorted.cend()) != sorted.cend();
}

struct Place
{
    QString folder;
    int disc = 0;  // the disc a disc folder names
};

Place placeOf(const QString& folder)
{
    static const QRegularExpression discFolder(QStringLiteral("^(?:cd|dis[ck]o?)[\\s._-]*(\\d{1,2})(?!\\d)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {folder, 0};
    const QRegularExpressionMatch match = discFolder.match(folder.mid(slash + 1));
    if (!match.hasMatch())
        return {folder, 0};
    return {folder.left(slash), match.captured(1).toInt()};
}

QString leadOf(const QString& artist)
{
    static const QRegularExpression feat(QStringLiteral("(?:\\s+[(\\[]?|[(\\[])\\s*(?:feat|ft|featuring)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    const qsizetype at = artist.indexOf(feat);
    return at > 0 ? artist.left(at).trimmed() : artist;
}

// Counts names without regard to case; the first written form is kept.
class Tally
{
public:
    void add(const QString& name)
    {
        if (name.isEmpty())
            return;
        ++m_total;
        // An album's songs mostly name one artist, written alike.
        if (m_last < 0 || name != m_names.at(m_last))
            m_last = indexOf(name);
        ++m_counts[m_last];
    }
    // The name counted most, the first of equals; empty when none was.
    QString most(int* count = nullptr) const
    {
        const auto best = std::max_element(m_counts.cbegin(), m_counts.cend());
        if (best == m_counts.cend())
            return QString();
        if (count)
            *count = *best;
        return m_names.at(best - m_counts.cbegin());
    }
    int total() const { return m_total; }

private:
    // A few names are compared one by one; many are looked up.
    static constexpr qsizetype kFew = 8;

    qsizetype indexOf(const QString& name)
    {
        if (m_names.size() >= kFew && m_index.isEmpty())
            for (qsizetype i = 0; i < m_names.size(); ++i)
                m_index.insert(m_names.at(i).toLower(), i);
        qsizetype found = -1;
        if (m_index.isEmpty()) {
            for (qsizetype i = 0; found < 0 && i < m_names.size(); ++i)
                found = m_names.at(i).compare(name, Qt::CaseInsensitive) == 0 ? i : -1;
        } else {
            found = m_index.value(name.toLower(), -1);
        }
        if (found >= 0)
            return found;
        if (!m_index.isEmpty())
            m_index.insert(name.toLower(), m_names.size());
        m_names.append(name);
        m_counts.append(0);
        return m_names.size() - 1;
    }

    QHash<QString, qsizetype> m_index;  // lower-cased name: index, once there are many
    QStringList m_names;
    QList<int> m_counts;
    qsizetype m_last = -1;
    int m_total = 0;
};

// One title in one place: the songs, as a scan stores them one folder after
// another, so that most songs go where the one before them went.
class Buckets
{
public:
    explicit Buckets(qsizetype songs) { m_index.reserve(songs / 8); }

    void add(qsizetype i, const MediaItem& t, const QString& place)
    {
        if (m_last < 0 || t.album != m_lastAlbum || t.folder != m_lastFolder) {
            const QString where = t.album.toLower() + QChar(QChar::Null) + place;
            auto it = m_index.constFind(where);
            if (it == m_index.cend()) {
                it = m_index.insert(where, songs.size());
                songs.append(QList<qsizetype>());
            }
            m_last = it.value();
            m_lastAlbum = t.album;
            m_lastFolder = t.folder;
        }
        songs[m_last].append(i);
    }

    QList<QList<qsizetype>> songs;

private:
    QHash<QString, qsizetype> m_index;
    qsizetype m_last = -1;
    QString m_lastAlbum;
    QString m_lastFolder;
};

class Builder
{
public:
    Builder(const QList<MediaItem>& tracks, QList<int>& disc, QList<qsizetype>& albumOf,
            QList<AlbumCredits::Album>& albums)
        : m_tracks(tracks), m_disc(disc), m_albumOf(albumOf), m_albums(albums),
          m_various(L("Vários artistas", "Various artists"))
    {
    }

    const Place& place(const QString& folder)
    {
        if (m_lastFolder.isNull() || folder != m_lastFolder) {
            auto it = m_places.constFind(folder);
            if (it == m_places.cend())
                it = m_places.insert(folder, placeOf(folder));
            m_lastFolder = folder;
            m_lastPlace = &it.value();
        }
        return *m_lastPlace;
    }

    QString lead(const QString& artist)
    {
        if (m_lastArtist.isNull() || artist != m_lastArtist) {
            auto it = m_leads.constFind(artist);
            if (it == m_leads.cend())
                it = m_leads.insert(artist, leadOf(artist));
            m_lastArtist = artist;
            m_lastLead = it.value();
        }
        return m_lastLead;
    }

    // The parts of one title in one place that are albums of their own.
    QList<QList<qsizetype>> split(const QList<qsizetype>& bucket)
    {
        if (!clashes(claims(bucket)))
            return {bucket};
        QHash<QString, qsizetype> partOf;
        QList<QList<qsizetype>> parts;
        for (qsizetype i : bucket) {
            const MediaItem& t = m_tracks.at(i);
            const QString owner = (t.album_artist.isEmpty() ? lead(t.artist) : t.album_artist).toLower();
            auto it = partOf.constFind(owner);
            if (it == partOf.cend()) {
                it = partOf.insert(owner, parts.size());
                parts.append(QList<qsizetype>());
            }
            parts[it.value()].append(i);
        }
        return parts;
    }

    QString credit(const QList<qsizetype>& songs)
    {
        Tally albumArtists, leads;
        bool compilation = false;
        for (qsizetype i : songs) {
            const MediaItem& t = m_tracks.at(i);
            albumArtists.add(t.album_artist);
            leads.add(lead(t.artist));
            compilation = compilation || t.compilation;
        }
        if (albumArtists.total() > 0)
            return albumArtists.most();
        int count = 0;
        const QString top = leads.most(&count);
        if (compilation || (leads.total() > 0 && count * 2 <= leads.total()))
            return m_various;
        return top;
    }

    // Joins the part to an album of its title and credit that claims none
    // of its disc and track numbers, or makes it an album of its own.
    void settle(const QString& title, const QList<qsizetype>& songs)
    {
        const QString name = credit(songs);
        const QList<Claim> claimed = claims(songs);
        QList<qsizetype>& ofTitle = m_byTitle[title];
        int same = 0;
        for (qsizetype a : std::as_const(ofTitle)) {
            if (m_albums.at(a).credit.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            ++same;
            if (overlap(m_claims.at(a), claimed))
                continue;
            join(a, songs, claimed);
            return;
        }
        AlbumCredits::Album album;
        album.credit = name;
        album.key = same == 0 ? name : name + QChar(QChar::Null) + QString::number(same);
        ofTitle.append(m_albums.size());
        m_albums.append(album);
        m_claims.append(QList<Claim>());
        join(m_albums.size() - 1, songs, claimed);
    }

private:
    QList<Claim> claims(const QList<qsizetype>& songs) const
    {
        QList<Claim> out;
        out.reserve(songs.size());
        for (qsizetype i : songs)
            if (m_tracks.at(i).track > 0)
                out.append(claimOf(m_disc.at(i), m_tracks.at(i).track));
        std::sort(out.begin(), out.end());
        return out;
    }

    void join(qsizetype album, const QList<qsizetype>& songs, const QList<Claim>& claimed)
    {
        m_albums[album].songs.append(songs);
        QList<Claim>& all = m_claims[album];
        const qsizetype mid = all.size();
        all.append(claimed);
        std::inplace_merge(all.begin(), all.begin() + mid, all.end());
        for (qsizetype i : songs)
            m_albumOf[i] = album;
    }

    const QList<MediaItem>& m_tracks;
    QList<int>& m_disc;
    QList<qsizetype>& m_albumOf;
    QList<AlbumCredits::Album>& m_albums;
    const QString m_various;
    QHash<QString, Place> m_places;
    QString m_lastFolder;
    const Place* m_lastPlace = nullptr;
    QHash<QString, QString> m_leads;
    QString m_lastArtist;
    QString m_lastLead;
    QHash<QString, QList<qsizetype>> m_byTitle;  // lower-cased title: its albums
    QList<QList<Claim>> m_claims;                 // per album, sorted
};

}  // namespace

AlbumCredits::AlbumCredits(const QList<MediaItem>& tracks)
    : m_albumOf(tracks.size(), -1), m_disc(tracks.size(), 1)
{
    const QString noAlbum = L("Sem álbum", "No album");
    Builder builder(tracks, m_disc, m_albumOf, m_albums);
    Buckets buckets(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const MediaItem& t = tracks.at(i);
        if (t.album.isEmpty() || t.album.compare(noAlbum, Qt::CaseInsensitive) == 0) {
            m_loose.append(i);
            continue;
        }
        const Place& place = builder.place(t.folder);
        m_disc[i] = t.disc > 0 ? t.disc : std::max(place.disc, 1);
        buckets.add(i, t, place.folder);
    }
    for (const QList<qsizetype>& bucket : std::as_const(buckets.songs)) {
        const QString title = tracks.at(bucket.first()).album.toLower();
        for (const QList<qsizetype>& part : builder.split(bucket))
            builder.settle(title, part);
    }
    for (Album& album : m_albums)
        std::sort(album.songs.begin(), album.songs.end());

    Tally leads;
    for (qsizetype i : std::as_const(m_loose))
        leads.add(builder.lead(tracks.at(i).artist));
    int count = 0;
    m_looseCredit = leads.most(&count);
    if (count < leads.total())
        m_looseCredit = L("Vários artistas", "Various artists");
}

QString AlbumCredits::key(qsizetype i) const
{
    const qsizetype album = m_albumOf.value(i, -1);
    return album < 0 ? QString() : m_albums.at(album).key;
}

int AlbumCredits::disc(qsizetype i) const
{
    return m_disc.value(i, 1);
}
