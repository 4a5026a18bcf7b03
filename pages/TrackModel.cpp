/*
 * Serves each cell of the song table from the page's list when the view or proxy asks for it.
 * Besides display texts and foreground brushes, it answers custom roles that the proxy sorts and
 * filters by: sort keys, path, disc and album credit key. The row count is a snapshot taken in
 * refilled(), so the list can change under the model and the view sees the change only at the
 * reset.
 */
#include "TrackModel.h"

#include "AlbumCredits.h"
#include "App.h"
#include "Lang.h"
#include "PageRoles.h"

TrackModel::TrackModel(const QList<MediaItem>* tracks, const AlbumCredits* credits, QObject* parent)
    : QAbstractTableModel(parent), m_tracks(tracks), m_credits(credits), m_labels(headerLabels()),
      m_number(QColor(QStringLiteral("#6b7c93"))), m_name(QColor(QStringLiteral("#c9d4e3"))),
      m_detail(QColor(QStringLiteral("#a8b5c7")))
{
}

QStringList TrackModel::headerLabels()
{
    return {QStringLiteral("#"),     L("Título", "Title"),   L("Artista", "Artist"), L("Álbum", "Album"),
            L("Gênero", "Genre"), L("Duração", "Time"), L("Tocadas", "Plays")};
}

void TrackModel::refilled()
{
    beginResetModel();
    // The count is kept until the next reset; data() still checks the list's own size in case the
    // list shrank in between.
    m_rows = int(m_tracks->size());
    endResetModel();
}

void TrackModel::playsChanged(int row)
{
    // Only column 6 shows plays, so only that one cell is reported.
    const QModelIndex cell = index(row, 6);
    emit dataChanged(cell, cell);
}

int TrackModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : m_rows;
}

int TrackModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

Qt::ItemFlags TrackModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QVariant TrackModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return m_labels.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant TrackModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const int column = index.column();
    // Rows past the songs can only be asked for between a change of the
    // songs and refilled().
    if (!index.isValid() || row >= m_rows || row >= m_tracks->size())
        return QVariant();
    const MediaItem& t = m_tracks->at(row);
    switch (role) {
    case Qt::DisplayRole: return display(t, column);
    case Qt::ForegroundRole: return colour(column);
    // An album whose numbers cannot order it is ordered by its files.
    case SortKeyRole: return column == 0 && m_credits->byFile(row) ? QVariant(0) : sortKey(t, column);
    case PathRole: return column == 0 ? QVariant(t.path) : QVariant();
    // An album ordered by its files gets disc 0 and, from SortKeyRole, track 0. All its rows then
    // tie on the # column and fall through to the proxy's file-name comparison.
    case DiscRole: return column == 0 ? QVariant(m_credits->byFile(row) ? 0 : m_credits->disc(row)) : QVariant();
    // Only the Album column carries the credit key.
    case CreditRole: return column == 3 ? QVariant(m_credits->key(row)) : QVariant();
    case Qt::ToolTipRole: return column == 1 ? QVariant(t.path) : QVariant();
    default: return QVariant();
    }
}

QVariant TrackModel::display(const MediaItem& t, int column) const
{
    switch (column) {
    // A track number or duration of zero or less shows as an empty cell, while its sort key below
    // stays numeric.
    case 0: return t.track > 0 ? QString::number(t.track) : QString();
    case 1: return t.displayTitle();
    case 2: return t.artist;
    case 3: return t.album;
    case 4: return t.genre;
    case 5: return t.duration > 0 ? App::formatTime(t.duration) : QString();
    // A play count below 1 shows as empty rather than as 0.
    case 6: return t.play_count >= 1 ? QString::number(t.play_count) : QString();
    default: return QVariant();
    }
}

QVariant TrackModel::sortKey(const MediaItem& t, int column) const
{
    switch (column) {
    // Only numeric columns have sort keys. Text columns return an invalid value and are ordered by
    // their display text.
    case 0: return t.track;
    case 5: return t.duration;
    case 6: return t.play_count;
    default: return QVariant();
    }
}

QVariant TrackModel::colour(int column) const
{
    switch (column) {
    case 0: return m_number;
    // The title column gets no brush, so it keeps the view's default colour.
    case 1: return QVariant();
    case 2:
    case 3: return m_name;
    default: return m_detail;
    }
}
