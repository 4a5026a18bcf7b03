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

// The disc a word or letter names: "One", "Dois", "B".
int discNumber(const QString& text)
{
    static const QStringList words{QStringLiteral("one|um|uno|a"), QStringLiteral("two|dois|dos|b"),
                                   QStringLiteral("three|tr\u00eas|tres|c"), QStringLiteral("four|quatro|d")};
    bool number = false;
    const int n = text.toInt(&number);
    if (number)
        return n;
    for (int i = 0; i < words.size(); ++i)
        if (words.at(i).split(QLatin1Char('|')).contains(text.toLower()))
            return i + 1;
    return 0;
}

// A disc or side folder: "CD1", "Disc 2", "Disco 2", "Best Of (CD1)",
// "Album - CD 2", "[Disc 1]", "Disc One", "Lado A", "Side B".
Place placeOf(const QString& folder)
{
    static const QRegularExpression discFolder(
        QStringLiteral("(?:^|[\\s\\[(_.-])(?:cd|dis[ck]o?|lado|side)[\\s._-]*(\\d{1,2}|[a-d]|one|two|three|four|um|dois|"
                       "tr\u00eas|tres|quatro|uno|dos)(?=$|[\\s\\])._-])"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {folder, 0};
    const QRegularExpressionMatch match = discFolder.match(folder.mid(slash + 1));
    const int disc = match.hasMatch() ? discNumber(match.captured(1)) : 0;
    if (disc <= 0)
        return {folder, 0};
    return {folder.left(slash), disc};
}

// Names compare as a listener reads them: without regard to case, and one
// text stored in two Unicode forms (accents composed or not) is one.
QString fold(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString leadOf(const QString& artist)
{
    // A guest's name follows: "Little Feat" is a band's whole name.
    static const QRegularExpression feat(
        QStringLiteral("(?:\\s+[(\\[]?|[(\\[])\\s*(?:feat|ft|featuring)\\b\\.?\\s*(?=[^\\s()\\[\\]])"),
        QRegularExpression::CaseInsensitiveOption);
    const qsizetype at = artist.indexOf(feat);
    return at > 0 ? artist.left(at).trimmed() : artist;
}

// Counts names without regard to case or Unicode form; a name is shown as
// it is written most often ("The Band" over "THE BAND").
class Tally
{
public:
    void add(const QString& name)
    {
        if (name.isEmpty())
            return;
        ++m_total;
        // An album's songs mostly name one artist, written alike.
        if (m_last < 0 || name != m_written.at(m_last))
            m_last = indexOf(name);
        ++m_counts[m_last];
    }
    // The name counted most, the first of equals, as written most often;
    // empty when none was.
    QString most(int* count = nullptr) const
    {
        QHash<qsizetype, int> byName;   // first spelling of a name: its count
        QHash<qsizetype, qsizetype> nameOf;
        qsizetype best = -1;
        for (qsizetype i = 0; i < m_written.size(); ++i) {
            const qsizetype first = m_first.at(i);
            const int sum = byName[first] += m_counts.at(i);
            if (best < 0 || sum > byName.value(best) || (sum == byName.value(best) && first < best))
                best = first;
            nameOf.insert(first, i);
        }
        if (best < 0)
            return QString();
        if (count)
            *count = byName.value(best);
        qsizetype shown = best;
        for (qsizetype i = best; i < m_written.size(); ++i)
            if (m_first.at(i) == best && m_counts.at(i) > m_counts.at(shown))
                shown = i;
        return m_written.at(shown);
    }
    int total() const { return m_total; }

private:
    // The slot of this spelling; a new spelling of a known name records
    // that name's first slot.
    qsizetype indexOf(const QString& name)
    {
        const auto exact = m_slot.constFind(name);
        if (exact != m_slot.cend())
            return exact.value();
        const qsizetype slot = m_written.size();
        const auto named = m_firstOf.constFind(fold(name));
        m_first.append(named != m_firstOf.cend() ? named.value() : slot);
        if (named == m_firstOf.cend())
            m_firstOf.insert(fold(name), slot);
        m_written.append(name);
        m_counts.append(0);
        m_slot.insert(name, slot);
        return slot;
    }

    QStringList m_written;       // each spelling met
    QList<int> m_counts;         // per spelling
    QList<qsizetype> m_first;    // per spelling: the slot of its name's first spelling
    QHash<QString, qsizetype> m_slot;     // spelling: its slot
    QHash<QString, qsizetype> m_firstOf;  // folded name: its first spelling's slot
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
            const QString where = fold(t.album) + QChar(QChar::Null) + place;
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

    // The parts of one title in one place that are albums of their own:
    // one per owner (album artist, else lead artist) when each owner's part
    // is an album in itself (more than one song, no disc and track number
    // twice) and the parts could not be one album (they claim the same
    // numbers, or none at all). Parts of one song each are a compilation's.
    QList<QList<qsizetype>> split(const QList<qsizetype>& bucket)
    {
        // Most albums name one owner, written alike on every song.
        const auto written = [this](qsizetype i) -> const QString& {
            const MediaItem& t = m_tracks.at(i);
            return t.album_artist.isEmpty() ? t.artist : t.album_artist;
        };
        const QString& first = written(bucket.first());
        if (std::all_of(bucket.cbegin(), bucket.cend(), [&](qsizetype i) { return written(i) == first; }))
            return {bucket};
        QHash<QString, qsizetype> partOf;
        QList<QList<qsizetype>> parts;
        for (qsizetype i : bucket) {
            const MediaItem& t = m_tracks.at(i);
            const QString owner = fold(t.album_artist.isEmpty() ? lead(t.artist) : t.album_artist);
            auto it = partOf.constFind(owner);
            if (it == partOf.cend()) {
                it = partOf.insert(owner, parts.size());
                parts.append(QList<qsizetype>());
            }
            parts[it.value()].append(i);
        }
        if (parts.size() < 2)
            return {bucket};
        const QList<Claim> all = claims(bucket);
        if (!all.isEmpty() && !clashes(all))
            return {bucket};
        for (const QList<qsizetype>& part : std::as_const(parts))
            if (part.size() < 2 || clashes(claims(part)))
                return {bucket};
        return parts;
    }

    // The album artist named by more than half of the songs that name one
    // (songs that each name their own singer there are a compilation's);
    // without album artists, a compilation mark or no lead artist of more
    // than half the songs make it various artists.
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
        int count = 0;
        if (albumArtists.total() > 0) {
            const QString top = albumArtists.most(&count);
            return count * 2 > albumArtists.total() ? top : m_various;
        }
        const QString top = leads.most(&count);
        if (compilation || (leads.total() > 0 && count * 2 <= leads.total()))
            return m_various;
        return top;
    }

    // The year most of the songs name; 0 when none does.
    int yearOf(const QList<qsizetype>& songs) const
    {
        QHash<int, int> counts;
        int best = 0;
        for (qsizetype i : songs) {
            const int year = m_tracks.at(i).year;
            if (year > 0 && ++counts[year] > counts.value(best))
                best = year;
        }
        return best;
    }

    // Joins the part to an album of its title and credit that claims none
    // of its disc and track numbers and names no other year, or makes it an
    // album of its own.
    void settle(const QString& title, const QList<qsizetype>& songs)
    {
        const QString name = credit(songs);
        const QList<Claim> claimed = claims(songs);
        const int year = yearOf(songs);
        QList<qsizetype>& ofTitle = m_byTitle[title];
        int same = 0;
        for (qsizetype a : std::as_const(ofTitle)) {
            if (fold(m_albums.at(a).credit) != fold(name))
                continue;
            ++same;
            const int other = m_years.at(a);
            if (overlap(m_claims.at(a), claimed) || (year > 0 && other > 0 && year != other))
                continue;
            if (other == 0)
                m_years[a] = year;
            join(a, songs, claimed);
            return;
        }
        AlbumCredits::Album album;
        album.credit = name;
        album.key = same == 0 ? name : name + QChar(QChar::Null) + QString::number(same);
        ofTitle.append(m_albums.size());
        m_albums.append(album);
        m_claims.append(QList<Claim>());
        m_years.append(year);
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
    QHash<QString, QList<qsizetype>> m_byTitle;  // folded title: its albums
    QList<QList<Claim>> m_claims;                 // per album, sorted
    QList<int> m_years;                           // per album, 0 when none is named

public:
    // Whether the album's songs claim a disc and track number twice: then
    // the numbers cannot order it.
    bool numbersClash(qsizetype album) const { return clashes(m_claims.at(album)); }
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
        const QString title = fold(tracks.at(bucket.first()).album);
        for (const QList<qsizetype>& part : builder.split(bucket))
            builder.settle(title, part);
    }
    for (qsizetype a = 0; a < m_albums.size(); ++a) {
        Album& album = m_albums[a];
        std::sort(album.songs.begin(), album.songs.end());
        album.byFile = builder.numbersClash(a);
    }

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

bool AlbumCredits::byFile(qsizetype i) const
{
    const qsizetype album = m_albumOf.value(i, -1);
    return album >= 0 && m_albums.at(album).byFile;
}
