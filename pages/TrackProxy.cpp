/*
 * Sorts and filters the song table from per-column caches built out of the source model, so no
 * single comparison asks the model for data. Each cache holds one entry per source row. prepared()
 * compares the cached row count with the source's and drops every cache when they differ, so lists
 * of two different sizes are never mixed. A dataChanged signal drops only the caches of the
 * touched columns. After a new source is set, warmUp() fills the caches in small timer steps, so
 * the first sort or search finds them ready.
 */
#include "TrackProxy.h"

#include "Lang.h"
#include "NameOrder.h"
#include "PageRoles.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace {

// Joins the folded texts of one row; no search text can hold this character,
// so no match spans two columns.
const QChar kColumnBreak(QChar::Null);

// The pause before the first warm-up step: the table paints first.
constexpr int kWarmUpDelayMs = 150;

}  // namespace

// Lower-cased so that it compares with the entries of albumsLower().
TrackProxy::TrackProxy(QObject* parent)
    : QSortFilterProxyModel(parent), m_noAlbum(L("Sem álbum", "No album").toLower())
{
}

void TrackProxy::refilter()
{
    // invalidate() redoes both the filter and the sort; set the filter fields and search text
    // first.
    invalidate();
}

void TrackProxy::setSourceModel(QAbstractItemModel* model)
{
    // Caches from the old source would describe the wrong rows.
    dropPrepared();
    disconnect(m_cellsChanged);
    // Connected ahead of the base class, so that a changed cell is read
    // again before the proxy sorts and filters its row anew.
    if (model)
        m_cellsChanged = connect(model, &QAbstractItemModel::dataChanged, this, &TrackProxy::dropColumns);
    QSortFilterProxyModel::setSourceModel(model);
    // If a warm-up is already pending, that timer starts over from step 0 on the new model.
    m_warmStep = 0;
    if (model && model->rowCount() > 0 && !m_warmPending) {
        m_warmPending = true;
        QTimer::singleShot(kWarmUpDelayMs, this, &TrackProxy::warmUp);
    }
}

void TrackProxy::dropColumns(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Clamped to the cached columns; for example, a change in columns 5 to 9 drops only columns 5
    // and 6.
    const int last = std::min(kColumns - 1, bottomRight.column());
    for (int c = std::max(0, topLeft.column()); c <= last; ++c) {
        m_numbers[c].clear();
        m_ranks[c].clear();
        if (c >= 1 && c <= 4) {
            m_text[c - 1].clear();
            // The search text joins columns 1 to 4, so a change in any of them rebuilds all of it.
            m_folded.clear();
        }
        if (c == 3) {
            // The Album column also feeds the lower-cased names, and through CreditRole the credit
            // keys and ranks.
            m_albumsLower.clear();
            m_creditsLower.clear();
            m_creditRanks.clear();
        }
        if (c == 0) {
            // Column 0 carries PathRole, so paths and the folders derived from them go with it.
            m_paths.clear();
            m_folders.clear();
        }
    }
}

void TrackProxy::warmUp()
{
    // Cleared first, so that setSourceModel() can schedule a new chain while this one stops.
    m_warmPending = false;
    if (!sourceModel())
        return;
    // One column per step keeps each pause of the event loop short.
    switch (m_warmStep++) {
    case 0: folded(); break;
    case 1: ranks(1); break;
    case 2: ranks(3); break;
    case 3: ranks(4); break;
    // numbers(0) also reads DiscRole for each row.
    case 4: numbers(0), numbers(5), numbers(6); break;
    case 5: paths(); break;
    case 6: creditRanks(); break;
    default: return;
    }
    m_warmPending = true;
    // A zero timer returns to the event loop between steps. After step 6, the default case ends
    // the chain with m_warmPending left false.
    QTimer::singleShot(0, this, &TrackProxy::warmUp);
}

void TrackProxy::dropPrepared()
{
    for (QStringList& column : m_text)
        column.clear();
    m_folded.clear();
    m_folders.clear();
    m_paths.clear();
    m_albumsLower.clear();
    m_creditsLower.clear();
    m_creditRanks.clear();
    for (QList<double>& column : m_numbers)
        column.clear();
    for (QList<int>& column : m_ranks)
        column.clear();
    // -1 never equals a row count, so the next prepared() call reports false and records the
    // current count.
    m_rows = -1;
}

bool TrackProxy::prepared() const
{
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    if (m_rows == rows)
        return true;
    // Caches are filled lazily from const sort and filter calls, so clearing them needs a
    // non-const call.
    const_cast<TrackProxy*>(this)->dropPrepared();
    m_rows = rows;
    return false;
}

const QStringList& TrackProxy::texts(int column) const
{
    QStringList& text = m_text[column - 1];
    // Both checks are needed: prepared() may just have emptied every list, and a list stays short
    // until it is built. With 500 rows a 500-entry list is reused; once the source has 501 rows,
    // every list is rebuilt from row 0.
    if (prepared() && text.size() == m_rows)
        return text;
    text.clear();
    text.reserve(m_rows);
    for (int r = 0; r < m_rows; ++r)
        text.append(sourceModel()->index(r, column).data().toString());
    return text;
}

const QStringList& TrackProxy::folded() const
{
    if (prepared() && m_folded.size() == m_rows)
        return m_folded;
    m_folded.clear();
    m_folded.reserve(m_rows);
    const QStringList* columns[4] = {&texts(1), &texts(2), &texts(3), &texts(4)};
    QString joined;
    for (int r = 0; r < m_rows; ++r) {
        joined.clear();
        for (int c = 0; c < 4; ++c) {
            if (c > 0)
                joined.append(kColumnBreak);
            joined.append(columns[c]->at(r));
        }
        // Case folding on both sides makes the search case-insensitive; the search text is folded
        // once, in filterAcceptsRow().
        m_folded.append(joined.toCaseFolded());
    }
    return m_folded;
}

const QList<double>& TrackProxy::numbers(int column) const
{
    QList<double>& values = m_numbers[column];
    if (prepared() && values.size() == m_rows)
        return values;
    values.clear();
    values.reserve(m_rows);
    // The # column orders by disc first: no album has a million tracks.
    for (int r = 0; r < m_rows; ++r) {
        const QModelIndex cell = sourceModel()->index(r, column);
        // For example, disc 2 track 3 gives 2000003, which sorts after disc 1 track 999 at
        // 1000999.
        const double disc = column == 0 ? cell.data(DiscRole).toDouble() : 0;
        values.append(disc * 1e6 + cell.data(SortKeyRole).toDouble());
    }
    return values;
}

const QList<int>& TrackProxy::ranks(int column) const
{
    QList<int>& rank = m_ranks[column];
    if (prepared() && rank.size() == m_rows)
        return rank;
    // The Album column ranks the lower-cased, normalized names, so titles that differ only in case
    // or Unicode form get equal ranks.
    rank = NameOrder().ranks(column == 3 ? albumsLower() : texts(column));
    return rank;
}

const QStringList& TrackProxy::folders() const
{
    if (prepared() && m_folders.size() == m_rows)
        return m_folders;
    const QStringList& path = paths();
    m_folders.clear();
    m_folders.reserve(m_rows);
    // The parent directory of each file, matched by the folder filter.
    for (int r = 0; r < m_rows; ++r)
        m_folders.append(QFileInfo(path.at(r)).absolutePath());
    return m_folders;
}

const QStringList& TrackProxy::paths() const
{
    if (prepared() && m_paths.size() == m_rows)
        return m_paths;
    m_paths.clear();
    m_paths.reserve(m_rows);
    for (int r = 0; r < m_rows; ++r)
        m_paths.append(sourceModel()->index(r, 0).data(PathRole).toString());
    return m_paths;
}

const QStringList& TrackProxy::albumsLower() const
{
    if (prepared() && m_albumsLower.size() == m_rows)
        return m_albumsLower;
    const QStringList& album = texts(3);
    m_albumsLower.clear();
    m_albumsLower.reserve(m_rows);
    // One title stored in two Unicode forms is one album.
    for (const QString& name : album)
        m_albumsLower.append(name.normalized(QString::NormalizationForm_C).toLower());
    return m_albumsLower;
}

const QStringList& TrackProxy::creditsLower() const
{
    if (prepared() && m_creditsLower.size() == m_rows)
        return m_creditsLower;
    m_creditsLower.clear();
    m_creditsLower.reserve(m_rows);
    for (int r = 0; r < m_rows; ++r)
        m_creditsLower.append(sourceModel()->index(r, 3).data(CreditRole).toString().toLower());
    return m_creditsLower;
}

const QList<int>& TrackProxy::creditRanks() const
{
    if (prepared() && m_creditRanks.size() == m_rows)
        return m_creditRanks;
    m_creditRanks = NameOrder().ranks(creditsLower());
    return m_creditRanks;
}

QString TrackProxy::fieldValue(int row) const
{
    if (filterField == QLatin1String("artist"))
        return texts(2).at(row);
    if (filterField == QLatin1String("album")) {
        const QString& album = albumsLower().at(row);
        return album.isEmpty() ? m_noAlbum : album;
    }
    if (filterField == QLatin1String("genre"))
        return texts(4).at(row);
    // Any other non-empty field filters by folder.
    return folders().at(row);
}

bool TrackProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (sourceParent.isValid() || (filterField.isEmpty() && searchText.isEmpty()))
        return true;
    prepared();
    // A row beyond the cached count is let through rather than read past the caches.
    if (sourceRow >= m_rows)
        return true;
    if (!filterField.isEmpty() && fieldValue(sourceRow) != wantedValue())
        return false;
    // The credit filter applies only together with the album field and is compared with the
    // lower-cased credit key.
    if (filterCredit && filterField == QLatin1String("album") && creditsLower().at(sourceRow) != *filterCredit)
        return false;
    if (searchText.isEmpty())
        return true;
    // The search text is folded once per change rather than once per row.
    if (m_foldedFor != searchText) {
        m_foldedFor = searchText;
        m_foldedSearch = searchText.toCaseFolded();
    }
    // For example, a search for "ab" never matches a title ending in "a" followed by an artist
    // starting with "b".
    return folded().at(sourceRow).contains(m_foldedSearch);
}

const QString& TrackProxy::wantedValue() const
{
    if (filterField != QLatin1String("album"))
        return filterValue;
    // An empty m_wanted means not computed yet. An empty filter value becomes the "no album" text,
    // which matches the rows that fieldValue() maps to that text.
    if (m_wanted.isEmpty() || m_wantedFor != filterValue) {
        m_wantedFor = filterValue;
        m_wanted = filterValue.isEmpty() ? m_noAlbum : filterValue.normalized(QString::NormalizationForm_C).toLower();
    }
    return m_wanted;
}

// Below 0 when row l sorts first in the column, above 0 when row r does.
int TrackProxy::compareIn(int column, int l, int r) const
{
    if (column >= 1 && column <= 4) {
        const QList<int>& rank = ranks(column);
        // A rank difference orders the rows; rows outside the ranks compare as equal.
        return l < rank.size() && r < rank.size() ? rank.at(l) - rank.at(r) : 0;
    }
    const QList<double>& number = numbers(column);
    if (l >= number.size() || r >= number.size())
        return 0;
    // A three-way comparison, because a difference of doubles cannot be returned as an int without
    // losing its sign or size.
    return number.at(l) < number.at(r) ? -1 : number.at(r) < number.at(l) ? 1 : 0;
}

int TrackProxy::compareAlbums(int l, int r) const
{
    // Albums with the same name are then split by their credit key.
    const int order = compareIn(3, l, r);
    if (order != 0)
        return order;
    const QList<int>& credit = creditRanks();
    return l < credit.size() && r < credit.size() ? credit.at(l) - credit.at(r) : 0;
}

// Album by album, in track order, then an album's songs in the order of
// their files (names read with their numbers) and other songs by title in
// name order; the path only for rows alike in all of these.
bool TrackProxy::tieBreak(int l, int r) const
{
    int order = compareAlbums(l, r);
    if (order == 0)
        order = compareIn(0, l, r);
    const QStringList& path = paths();
    if (l >= path.size() || r >= path.size())
        return false;
    // Only songs with an album name are ordered by file; songs without one fall to the title.
    if (order == 0 && l < texts(3).size() && !texts(3).at(l).isEmpty())
        order = NameOrder::compareFiles(path.at(l), path.at(r));
    if (order == 0)
        order = compareIn(1, l, r);
    // The path decides any remaining tie, which keeps the order strict; two rows with the same
    // path are never less than each other.
    return order != 0 ? order < 0 : path.at(l) < path.at(r);
}

bool TrackProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int column = left.column();
    const int l = left.row();
    const int r = right.row();
    // Any other column leaves the order unchanged.
    if (column < 0 || column >= kColumns)
        return false;
    const int order = compareIn(column, l, r);
    if (order != 0)
        return order < 0;
    // A descending sort reverses the comparison; the ties keep running
    // album by album, in track order.
    return sortOrder() == Qt::DescendingOrder ? tieBreak(r, l) : tieBreak(l, r);
}
