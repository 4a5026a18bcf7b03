// The music page's data: reading the library, filling the song table and
// the groupings, the exact filter and the paths the table shows.
#include "MusicPage.h"

#include "App.h"
#include "CardView.h"
#include "Database.h"
#include "Icons.h"
#include "Lang.h"
#include "LibraryEmpty.h"
#include "NameOrder.h"
#include "PageRoles.h"
#include "SongsAhead.h"
#include "TrackModel.h"
#include "TrackProxy.h"

#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace {

// "1 faixa", "12 faixas".
QString songCount(qsizetype n)
{
    return n == 1 ? L("1 faixa", "1 song") : L("%1 faixas", "%1 songs").arg(n);
}

// One card of the Albums tab.
struct Album
{
    QString name;
    QString artist;
    QString key;  // which album of its title (AlbumCredits::key)
    QString firstPath;
    QList<qsizetype> songs;  // indices into the tracks
    int year = 0;
    bool credited = false;  // told apart by its artist too (not the no-album card)
};

Album albumOf(const QList<qsizetype>& songs, const QList<MediaItem>& tracks)
{
    Album album;
    album.songs = songs;
    for (qsizetype i : songs) {
        const MediaItem& t = tracks.at(i);
        album.name = t.album;  // as the last of its songs writes it
        if (album.firstPath.isEmpty())
            album.firstPath = t.path;
        if (t.year != 0)
            album.year = t.year;
    }
    return album;
}

// An album's songs as they play: disc by disc, in track order, then in the
// order of their files (names read with their numbers, as a file manager
// shows them); only by their files when the numbers cannot order them.
QStringList playOrder(QList<qsizetype> songs, const QList<MediaItem>& tracks, const AlbumCredits& credits)
{
    const bool numbered = songs.isEmpty() || !credits.byFile(songs.first());
    std::stable_sort(songs.begin(), songs.end(), [&](qsizetype a, qsizetype b) {
        if (numbered && credits.disc(a) != credits.disc(b))
            return credits.disc(a) < credits.disc(b);
        if (numbered && tracks.at(a).track != tracks.at(b).track)
            return tracks.at(a).track < tracks.at(b).track;
        return NameOrder::compareFiles(tracks.at(a).path, tracks.at(b).path) < 0;
    });
    QStringList paths;
    paths.reserve(songs.size());
    for (qsizetype i : std::as_const(songs))
        paths.append(tracks.at(i).path);
    return paths;
}

// The albums in the order cards are shown in: by name, then by artist, then
// releases of one title by year.
QList<const Album*> inCardOrder(const QList<Album>& albums)
{
    QStringList names, artists;
    QList<const Album*> order;
    for (const Album& album : albums) {
        names.append(album.name.toLower());
        artists.append(album.credited ? album.artist.toLower() : QString());
        order.append(&album);
    }
    const NameOrder collation;
    const QList<int> nameRank = collation.ranks(names);
    const QList<int> artistRank = collation.ranks(artists);
    QList<int> index(order.size());
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(), [&](int a, int b) {
        if (nameRank.at(a) != nameRank.at(b))
            return nameRank.at(a) < nameRank.at(b);
        if (artistRank.at(a) != artistRank.at(b))
            return artistRank.at(a) < artistRank.at(b);
        return order.at(a)->year < order.at(b)->year;
    });
    QList<const Album*> sorted;
    sorted.reserve(order.size());
    for (int i : std::as_const(index))
        sorted.append(order.at(i));
    return sorted;
}

// The keys of a grouping in the order names are shown in.
QStringList inNameOrder(const QStringList& keys)
{
    const QList<int> rank = NameOrder().ranks(keys);
    QList<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Keys that collate alike keep their code-unit order.
    std::stable_sort(order.begin(), order.end(), [&rank](int a, int b) { return rank.at(a) < rank.at(b); });
    QStringList sorted;
    sorted.reserve(keys.size());
    for (int i : std::as_const(order))
        sorted.append(keys.at(i));
    return sorted;
}

}  // namespace

void MusicPage::refresh()
{
    m_stale = false;
    if (std::optional<SongsAhead::Songs> songs = m_ahead->take()) {
        m_tracks = std::move(songs->tracks);
        m_credits = std::move(songs->credits);
    } else {
        m_tracks = Database::instance()->media(QStringLiteral("audio"));
        m_credits = AlbumCredits(m_tracks);
    }
    fillTracks();
    if (m_tabs->currentIndex() > 0)
        fillGroups();
    if (m_tracks.isEmpty())
        showEmpty();
    m_pages->setCurrentIndex(m_tracks.isEmpty() ? 1 : 0);
}

// An empty library says why it is empty (no folder chosen, a scan that
// could not be stored, a folder not found, folders with no music) rather
// than that nothing was ever added, and leaves no filter over the empty page.
void MusicPage::showEmpty()
{
    if (!m_proxy->filterField.isEmpty())
        setFilter(QString(), QString());
    LibraryEmpty::of(QStringLiteral("audio")).showIn(m_empty);
}

void MusicPage::fillTracks()
{
    // The proxy stands on an empty model of the same columns while the
    // songs change (so the header keeps its widths and sort indicator) and
    // comes back for one reset, keeping its filter, search and sort.
    m_proxy->setSourceModel(m_detached);
    m_model->refilled();
    m_proxy->setSourceModel(m_model);
}

void MusicPage::updatePlays(const QString& path)
{
    // Only that song's Plays cell changes. A page that has not read the
    // library yet finds the new count when it does.
    if (m_stale) {
        m_ahead->forget();
        m_ahead->schedule();
        return;
    }
    for (int i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks.at(i).path != path)
            continue;
        const std::optional<MediaItem> media = Database::instance()->mediaByPath(path);
        if (!media)
            return;
        m_tracks[i].play_count = media->play_count;
        m_model->playsChanged(i);
        return;
    }
}

void MusicPage::fillGroups()
{
    const int index = m_tabs->currentIndex();
    if (m_stale && index > 0) {
        refresh();  // which fills the groups of the current tab
        return;
    }
    bringUpToDate();
    if (index == 1)
        fillAlbums();
    else if (index == 2)
        fillGroupList(QStringLiteral("artist"));
    else if (index == 3)
        fillGroupList(QStringLiteral("genre"));
    else
        fillGroupList(QStringLiteral("folder"));
}

void MusicPage::fillAlbums()
{
    // The albums as AlbumCredits finds them; the songs without an album
    // make one card, whoever sings them.
    QList<Album> albums;
    albums.reserve(m_credits.albums().size() + 1);
    for (const AlbumCredits::Album& found : m_credits.albums()) {
        Album album = albumOf(found.songs, m_tracks);
        album.artist = found.credit;
        album.key = found.key;
        album.credited = true;
        albums.append(album);
    }
    if (!m_credits.loose().isEmpty()) {
        Album loose = albumOf(m_credits.loose(), m_tracks);
        loose.name = L("Sem álbum", "No album");
        loose.artist = m_credits.looseCredit();
        albums.append(loose);
    }

    QList<QStandardItem*> items;
    items.reserve(albums.size());
    for (const Album* album : inCardOrder(albums)) {
        auto* item = new QStandardItem(album->name);
        // Loose songs share no cover: the no-album card shows the placeholder.
        item->setData(album->credited ? album->firstPath : QString(), PathRole);
        item->setData(QStringLiteral("audio"), KindRole);
        item->setData(album->credited ? album->name : QString(), KeyRole);
        if (album->credited)
            item->setData(album->key, CreditRole);
        QString subtitle = album->artist.isEmpty()
            ? songCount(album->songs.size())
            : album->artist;
        if (album->year != 0)
            subtitle += QStringLiteral(" · %1").arg(album->year);
        item->setData(subtitle, SubtitleRole);
        item->setData(playOrder(album->songs, m_tracks, m_credits), PathsRole);
        items.append(item);
    }
    // One insertion for all cards rather than one per card.
    m_albums->model->clear();
    m_albums->model->invisibleRootItem()->appendRows(items);
}

void MusicPage::fillGroupList(const QString& field)
{
    QMap<QString, QStringList> groups;
    for (const MediaItem& t : m_tracks) {
        const QString& key = field == QLatin1String("artist") ? t.artist
            : field == QLatin1String("genre")                 ? t.genre
                                                              : t.folder;
        groups[key].append(t.path);
    }

    m_groups->clear();
    const bool artist = field == QLatin1String("artist");
    const bool genre = field == QLatin1String("genre");
    const QIcon icon = Icons::icon(artist ? QStringLiteral("mic") : genre ? QStringLiteral("music")
                                                                          : QStringLiteral("folder"));
    for (const QString& key : inNameOrder(groups.keys())) {
        const QStringList& paths = groups[key];
        QString label = key;
        if (label.isEmpty() && artist)
            label = L("Artista desconhecido", "Unknown artist");
        else if (label.isEmpty() && genre)
            label = L("Sem gênero", "No genre");
        else if (!artist && !genre)
            label = QDir::toNativeSeparators(label);
        const QString text = QStringLiteral("%1   ·   %2").arg(label, QString::number(paths.size()));
        auto* item = new QListWidgetItem(icon, text);
        item->setData(KindRole, field);
        item->setData(KeyRole, key);
        item->setData(PathsRole, paths);
        item->setData(Qt::SizeHintRole, QSize(0, 40));
        m_groups->addItem(item);
    }
}

void MusicPage::setFilter(const QString& field, const QString& value)
{
    setFilter(field, value, std::nullopt);
}

void MusicPage::setFilter(const QString& field, const QString& value, const std::optional<QString>& credit)
{
    m_proxy->filterField = field;
    m_proxy->filterCredit = credit ? std::optional<QString>(credit->toLower()) : std::nullopt;
    m_proxy->filterValue = value;
    m_proxy->refilter();
    if (field.isEmpty()) {
        m_chip->hide();
    } else {
        const QString label = field == QLatin1String("artist") ? L("Artista", "Artist")
            : field == QLatin1String("album")                  ? L("Álbum", "Album")
            : field == QLatin1String("genre")                  ? L("Gênero", "Genre")
                                                               : L("Pasta", "Folder");
        const QString shown = value.isEmpty()                ? L("(vazio)", "(empty)")
            : field == QLatin1String("folder") ? QFileInfo(value).fileName()
                                                             : value;
        m_chipLabel = label;
        m_chipValue = shown;
        m_chip->show();
        fitTabRow();
    }
    // Track numbers mean something only within an album: an artist's, a
    // genre's or a folder's songs sorted by # would play every album's
    // track 1, then every track 2. The artist order runs album by album.
    if (field == QLatin1String("album"))
        m_table->sortByColumn(0, Qt::AscendingOrder);
    else if (!field.isEmpty() && m_table->horizontalHeader()->sortIndicatorSection() == 0)
        m_table->sortByColumn(2, Qt::AscendingOrder);
}

void MusicPage::showArtist(const QString& artist)
{
    setFilter(QStringLiteral("artist"), artist);
    m_tabs->setCurrentIndex(0);
}

void MusicPage::showAlbum(const QString& album, const QString& ofPath)
{
    // The song's own album, not every album of that title.
    bringUpToDate();
    std::optional<QString> credit;
    for (qsizetype i = 0; !ofPath.isEmpty() && i < m_tracks.size(); ++i) {
        if (m_tracks.at(i).path == ofPath) {
            credit = m_credits.key(i);
            break;
        }
    }
    setFilter(QStringLiteral("album"), album, credit);
    m_tabs->setCurrentIndex(0);
}

QStringList MusicPage::visiblePaths() const
{
    bringUpToDate();
    QStringList paths;
    const int rows = m_proxy->rowCount();
    paths.reserve(rows);
    for (int r = 0; r < rows; ++r)
        paths.append(m_proxy->index(r, 0).data(PathRole).toString());
    return paths;
}

QStringList MusicPage::selectedPaths() const
{
    bringUpToDate();
    QStringList paths;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows(0))
        paths.append(index.data(PathRole).toString());
    return paths;
}
