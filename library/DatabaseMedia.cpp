/*
 * Keeps the media catalogue: stores the scan's rows, marks rows gone from disk, moves renamed
 * files, makes rows for things the player meets outside the library, and records favorites,
 * durations and play counts. Every full read selects kColumns and is turned into a MediaItem by
 * readMedia, which reads by position. A row with in_library=1 comes from the scan; the player
 * makes its own with in_library=0, and the library reads filter on that flag. Writes that may meet
 * another program's lock go through attempt(); once anything is kept in m_waiting, later writes of
 * that sort join the queue behind it, so they land in order. mediaReader builds a read that runs
 * on another thread over a connection of its own.
 */
#include "Database.h"

#include "App.h"
#include "TextCleaner.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The order here is the order readMedia reads by index (path 0 … modified 18): a new column must
// be added in both places.
const QString kColumns = QStringLiteral(
    "path, kind, title, artist, album, album_artist, genre, year, track, duration, folder, size, "
    "added_at, play_count, last_played, favorite, disc, compilation, modified");

// The 16 placeholders are bound by index 0–15 in upsertMedia, and in_library is always set to 1,
// so a row the player made becomes a library row once a scan finds it. added_at, play_count,
// last_played and favorite are not in the update list, so a rescan keeps plays, favorites and the
// first time a row was added. A duration that is 0 or less does not replace a stored one.
const QString kUpsert = QStringLiteral(
    "INSERT INTO media (path, kind, title, artist, album, album_artist, genre, year, track, "
    "duration, folder, size, added_at, disc, compilation, modified, in_library) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,1) "
    "ON CONFLICT(path) DO UPDATE SET kind=excluded.kind, title=excluded.title, "
    "artist=excluded.artist, album=excluded.album, album_artist=excluded.album_artist, "
    "genre=excluded.genre, year=excluded.year, track=excluded.track, disc=excluded.disc, "
    "compilation=excluded.compilation, "
    "duration=CASE WHEN excluded.duration > 0 THEN excluded.duration ELSE media.duration END, "
    "folder=excluded.folder, size=excluded.size, modified=excluded.modified, in_library=1");

// Tag texts as they are shown: a library written before texts were cut at
// reading may hold titles of megabytes.
QString shownText(const QSqlQuery& q, int column)
{
    return TextCleaner::line(q.value(column).toString());
}

// A NULL column reads as 0, false or an empty text; the integer flags count as true when they are
// not 0.
MediaItem readMedia(const QSqlQuery& q)
{
    MediaItem m;
    m.path = q.value(0).toString();
    m.kind = q.value(1).toString();
    m.title = shownText(q, 2);
    m.artist = shownText(q, 3);
    m.album = shownText(q, 4);
    m.album_artist = shownText(q, 5);
    m.genre = shownText(q, 6);
    m.year = q.value(7).toInt();
    m.track = q.value(8).toInt();
    m.duration = q.value(9).toDouble();
    m.folder = q.value(10).toString();
    m.size = q.value(11).toLongLong();
    m.added_at = q.value(12).toLongLong();
    m.play_count = q.value(13).toInt();
    m.last_played = q.value(14).toLongLong();
    m.favorite = q.value(15).toInt() != 0;
    m.disc = q.value(16).toInt();
    m.compilation = q.value(17).toInt() != 0;
    m.modified = q.value(18).toLongLong();
    return m;
}

QList<MediaItem> readAll(QSqlQuery& q)
{
    QList<MediaItem> list;
    while (q.next())
        list.append(readMedia(q));
    return list;
}

// Cancel is checked before each row. A cancel, or an error met while stepping, gives nullopt
// instead of a partial list, so a caller never takes a list that was cut short for the whole
// library.
std::optional<QList<MediaItem>> readAllOf(const QSqlDatabase& db, const QString& sql, const QString& kind,
                                          const std::atomic<bool>& cancel)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return std::nullopt;
    q.addBindValue(kind);
    if (!q.exec())
        return std::nullopt;
    QList<MediaItem> list;
    while (!cancel && q.next())
        list.append(readMedia(q));
    if (cancel || q.lastError().isValid())
        return std::nullopt;
    return list;
}

// True when path is the folder itself or lies somewhere below it.
bool isUnder(const QString& path, QString folder)
{
    // Trailing slashes go, but one character stays: "/music//" becomes "/music", and "/" stays
    // "/", which then covers every absolute path.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    if (folder == QLatin1String("/"))
        return path.startsWith(folder);
    // A '/' must follow the prefix: "/music" covers "/music/a.mp3" but not "/musical/a.mp3".
    return path.size() > folder.size() && path.startsWith(folder)
        && path.at(folder.size()) == QLatin1Char('/');
}

// A row found on disk is never stale. With no folders given, every other row is stale; otherwise
// only rows under one of the folders are, so rows in folders this scan did not cover stay.
bool isStale(const QString& path, const QStringList& folders, const QSet<QString>& present)
{
    if (present.contains(path))
        return false;
    if (folders.isEmpty())
        return true;
    for (const QString& folder : folders) {
        if (isUnder(path, folder))
            return true;
    }
    return false;
}

QString kindOf(const QString& path)
{
    if (App::videoExts().contains(App::ext(path)))
        return QStringLiteral("video");
    if (App::isUrl(path))
        return QStringLiteral("stream");
    return QStringLiteral("audio");
}

}  // namespace

bool Database::upsertMedia(const QList<MediaItem>& items, QSqlError* error)
{
    // Nothing to write: success, with no batch and no signal.
    if (items.isEmpty())
        return true;
    bool ok = false;
    // All items share one savepoint. The loop stops at the first row that fails, and its error is
    // copied before endBatch(false) undoes the rows already written. libraryChanged is sent
    // whether or not the batch was stored.
    if (beginBatch()) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QSqlQuery q = prepare(kUpsert);
        ok = true;
        for (qsizetype i = 0; ok && i < items.size(); ++i) {
            const MediaItem& m = items.at(i);
            q.bindValue(0, m.path);
            q.bindValue(1, m.kind);
            q.bindValue(2, m.title);
            q.bindValue(3, m.artist);
            q.bindValue(4, m.album);
            q.bindValue(5, m.album_artist);
            q.bindValue(6, m.genre);
            q.bindValue(7, m.year);
            q.bindValue(8, m.track);
            q.bindValue(9, m.duration);
            q.bindValue(10, m.folder);
            q.bindValue(11, m.size);
            // An added_at of 0 is stamped with the batch's time, shared by every row of the batch;
            // a row that already exists keeps its own, since the update leaves added_at alone.
            q.bindValue(12, m.added_at != 0 ? m.added_at : now);
            q.bindValue(13, m.disc);
            q.bindValue(14, int(m.compilation));
            q.bindValue(15, m.modified);
            ok = exec(q);
        }
        if (!ok && error)
            *error = q.lastError();
        ok = endBatch(ok);
    }
    emit libraryChanged();
    return ok;
}

bool Database::removeMissing(const QString& kind, const QStringList& folders, const QSet<QString>& present,
                             QSqlError* error)
{
    QSqlQuery select = prepare(QStringLiteral("SELECT path, folder FROM media WHERE kind=? AND in_library=1"));
    select.addBindValue(kind);
    if (!exec(select)) {
        if (error)
            *error = select.lastError();
        return false;
    }
    QStringList stale;
    while (select.next()) {
        const QString path = select.value(0).toString();
        if (isStale(path, folders, present))
            stale.append(path);
    }
    // The read is ended before the updates start, so no statement is left open on the table while
    // it changes.
    select.finish();
    if (stale.isEmpty())
        return true;
    if (!beginBatch())
        return false;
    // Rows are flagged rather than deleted: their history, plays and favorite remain, the library
    // reads drop them, and a later upsert of the same path sets the flag back.
    QSqlQuery q = prepare(QStringLiteral("UPDATE media SET in_library=0 WHERE path=?"));
    bool ok = true;
    for (qsizetype i = 0; ok && i < stale.size(); ++i) {
        q.bindValue(0, stale.at(i));
        ok = exec(q);
    }
    if (!ok && error)
        *error = q.lastError();
    if (!endBatch(ok))
        return false;
    emit libraryChanged();
    return true;
}

bool Database::moveMedia(const QHash<QString, QString>& moves, QSqlError* error)
{
    if (moves.isEmpty())
        return true;
    if (!beginBatch())
        return false;
    // If the new path already has a row, the unique path makes OR IGNORE leave the old row as it
    // is; no row is affected, so its history and playlist entries are not moved either.
    QSqlQuery media = prepare(QStringLiteral("UPDATE OR IGNORE media SET folder=?, path=? WHERE path=?"));
    QSqlQuery history = prepare(QStringLiteral("UPDATE OR IGNORE history SET path=? WHERE path=?"));
    QSqlQuery items = prepare(QStringLiteral("UPDATE playlist_items SET path=? WHERE path=?"));
    // The new path is bound at `at`, the old one at `at + 1`: for media index 0 holds the folder,
    // so the paths go to 1 and 2; for history and playlist items to 0 and 1.
    const auto run = [error](QSqlQuery& q, int at, const QString& from, const QString& to) {
        q.bindValue(at, to);
        q.bindValue(at + 1, from);
        const bool ok = exec(q);
        if (!ok && error)
            *error = q.lastError();
        return ok;
    };
    bool ok = true;
    for (auto it = moves.cbegin(); ok && it != moves.cend(); ++it) {
        media.bindValue(0, QFileInfo(it.value()).absolutePath());
        ok = run(media, 1, it.key(), it.value());
        if (ok && media.numRowsAffected() > 0)
            ok = run(history, 0, it.key(), it.value()) && run(items, 0, it.key(), it.value());
    }
    // All moves are stored or undone together; no signal is sent from here.
    return endBatch(ok);
}

void Database::ensureMedia(const QString& path, const QString& kind, const QString& title)
{
    // The time is taken now, so a row that waits out a lock still carries the moment it was first
    // met.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Plays are counted on this row: it waits out a lock with them.
    if (!m_waiting.isEmpty() || writeMedia(path, kind, title, now) == Outcome::Busy)
        kept(m_waiting.addMedia(path, kind, title, now));
}

void Database::fillTags(const QString& path, const MediaItem& tags)
{
    // Only rows the player made (in_library=0) with neither artist nor album are filled, so tags
    // from the scan, or from an earlier fill, are never replaced. Values are bound in statement
    // order, path last.
    QSqlQuery q = prepare(QStringLiteral(
        "UPDATE media SET artist=?, album=?, album_artist=?, genre=?, year=?, track=?, disc=? "
        "WHERE path=? AND in_library=0 AND IFNULL(artist,'')='' AND IFNULL(album,'')=''"));
    for (const QVariant& value : {QVariant(tags.artist), QVariant(tags.album), QVariant(tags.album_artist),
                                  QVariant(tags.genre), QVariant(tags.year), QVariant(tags.track),
                                  QVariant(tags.disc), QVariant(path)})
        q.addBindValue(value);
    // The lists that show the row (Home's recent songs) name it anew.
    if (exec(q) && q.numRowsAffected() > 0)
        emit historyChanged();
}

Database::Outcome Database::writeMedia(const QString& path, const QString& kind, const QString& title, qint64 addedAt)
{
    // OR IGNORE leaves a row that already exists, library or player-made, untouched. A URL gets a
    // NULL folder, a file its parent directory. attempt() tells a lock held elsewhere (Busy) from
    // other failures.
    QSqlQuery q = prepare(QStringLiteral(
        "INSERT OR IGNORE INTO media (path, kind, title, added_at, in_library, folder) VALUES (?,?,?,?,0,?)"));
    q.addBindValue(path);
    q.addBindValue(kind);
    q.addBindValue(title);
    q.addBindValue(addedAt);
    q.addBindValue(App::isUrl(path) ? QVariant(QMetaType::fromType<QString>())
                                    : QVariant(QFileInfo(path).absolutePath()));
    return attempt(q);
}

void Database::setFavorite(const QString& path, bool on)
{
    // The row is made first, so a file outside the library can be marked; its title is the file
    // name without its last extension ("a.b.mp3" gives "a.b").
    ensureMedia(path, kindOf(path), QFileInfo(path).completeBaseName());
    QSqlQuery q = prepare(QStringLiteral("UPDATE media SET favorite=? WHERE path=?"));
    q.addBindValue(int(on));
    q.addBindValue(path);
    exec(q);
    emit favoritesChanged();
}

bool Database::isFavorite(const QString& path) const
{
    QSqlQuery q = prepare(QStringLiteral("SELECT favorite FROM media WHERE path=?"));
    q.addBindValue(path);
    // False as well when there is no row or the read fails.
    return exec(q) && q.next() && q.value(0).toInt() != 0;
}

void Database::countPlay(const QString& path)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // While anything is kept, a new play joins the queue instead of being written ahead of what
    // waits.
    if (!m_waiting.isEmpty() || writePlays(path, 1, now) == Outcome::Busy)
        kept(m_waiting.addPlay(path, now));
}

Database::Outcome Database::writePlays(const QString& path, int plays, qint64 playedAt)
{
    // plays is how many to add: 1 for a single play.
    QSqlQuery q = prepare(QStringLiteral("UPDATE media SET play_count=play_count+?, last_played=? WHERE path=?"));
    q.addBindValue(plays);
    q.addBindValue(playedAt);
    q.addBindValue(path);
    const Outcome outcome = attempt(q);
    // A path with no row changes nothing and sends no signal.
    if (outcome == Outcome::Done && q.numRowsAffected() > 0)
        emit playCounted(path);
    return outcome;
}

void Database::setDuration(const QString& path, double seconds)
{
    // A duration is only filled in when none is known (NULL or 0 or less), so one already stored
    // is never replaced.
    QSqlQuery q = prepare(QStringLiteral(
        "UPDATE media SET duration=? WHERE path=? AND (duration IS NULL OR duration<=0)"));
    q.addBindValue(seconds);
    q.addBindValue(path);
    exec(q);
}

std::optional<MediaItem> Database::mediaByPath(const QString& path) const
{
    // The statement is prepared on first use and kept; after a failure it is dropped and prepared
    // afresh on the next call.
    if (!m_byPath) {
        const QString sql = QStringLiteral("SELECT %1 FROM media WHERE path=?").arg(kColumns);
        m_byPath = std::make_unique<QSqlQuery>(prepare(sql));
    }
    QSqlQuery& q = *m_byPath;
    q.bindValue(0, path);
    std::optional<MediaItem> item;
    if (!exec(q)) {
        m_byPath.reset();   // prepared afresh next time
        return item;
    }
    if (q.next())
        item = readMedia(q);
    q.finish();   // no statement left open between calls
    return item;
}

QList<MediaItem> Database::media(const QString& kind) const
{
    // Only library rows: the player's own rows (in_library=0) are left out.
    QSqlQuery q = prepare(QStringLiteral("SELECT %1 FROM media WHERE kind=? AND in_library=1").arg(kColumns));
    q.addBindValue(kind);
    return exec(q) ? readAll(q) : QList<MediaItem>();
}

// The file, options and statement are taken on the calling thread; the returned function may run
// on any thread and opens its own connection there.
Database::MediaRead Database::mediaReader(const QString& kind)
{
    // The file and options as this connection opened them: a library opened
    // read-only is read the same way.
    const QSqlDatabase main = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    const QString file = main.databaseName();
    const QString options = main.connectOptions();
    const QString sql = QStringLiteral("SELECT %1 FROM media WHERE kind=? AND in_library=1").arg(kColumns);
    return [file, options, sql, kind](const std::atomic<bool>& cancel) -> std::optional<QList<MediaItem>> {
        // Shared by every reader, so two reads running at once never use the same connection name.
        static std::atomic<int> serial{0};
        const QString name = QStringLiteral("orvel-reader-%1").arg(++serial);
        std::optional<QList<MediaItem>> read;
        {
            // The QSqlDatabase lives in this block so that it is gone before removeDatabase, which
            // Qt expects of a connection being removed. An empty file name gives nullopt without
            // opening anything.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(options);
            if (!file.isEmpty() && db.open())
                read = readAllOf(db, sql, kind, cancel);
        }
        QSqlDatabase::removeDatabase(name);
        return read;
    };
}

QHash<QString, FileStamp> Database::libraryStamps(const QString& kind) const
{
    // A song stored before discs, compilation marks and times were kept has
    // none (NULL, where a scan writes a number): its size is reported as
    // unknown, so the next scan reads its tags again and fills them in.
    QSqlQuery q = prepare(QStringLiteral(
        "SELECT path, CASE WHEN (disc IS NULL OR compilation IS NULL OR modified IS NULL) AND kind='audio' "
        "THEN -1 ELSE size END, modified FROM media WHERE kind=? AND in_library=1"));
    // A stamp is {size, modified}; a NULL modified reads as 0.
    q.addBindValue(kind);
    QHash<QString, FileStamp> stamps;
    if (exec(q)) {
        while (q.next())
            stamps.insert(q.value(0).toString(), {q.value(1).toLongLong(), q.value(2).toLongLong()});
    }
    return stamps;
}

QList<MediaItem> Database::recentlyAdded(int n, const QString& kind) const
{
    // The newest rows are picked on the keys alone, so the sort does not
    // carry whole rows of the library; the outer query fetches just those.
    // Rows of one scan share their second: they are picked in the order they
    // are shown, album by album in track order, so an album cut by the limit
    // loses its last songs, never ones in between. Only rows as new as the
    // n-th newest are sorted by their names. Both walk the index of added_at
    // from its newest end (the kind is compared as an expression, so that
    // its own index is not chosen instead), and the bound is a constant, so
    // a large library is not read whole to find them.
    const QString rows = kind.isEmpty() ? QStringLiteral("in_library=1") : QStringLiteral("in_library=1 AND +kind=?");
    // The inner and outer queries use the same order, so the rows come back in the order they were
    // picked.
    const QString order = QStringLiteral("ORDER BY added_at DESC, folder, album, disc, track, path");
    // The subquery gives added_at of the n-th newest row (OFFSET n-1). With fewer than n rows it
    // yields NULL, and IFNULL falls back to the smallest 64-bit integer, written as a sum because
    // 9223372036854775808 itself does not fit, so every row passes.
    const QString newest = QStringLiteral(
        " AND added_at >= IFNULL((SELECT added_at FROM media WHERE %1 ORDER BY added_at DESC LIMIT 1 OFFSET ?), "
        "-9223372036854775807 - 1)").arg(rows);
    QSqlQuery q = prepare(QStringLiteral(
        "SELECT %1 FROM media WHERE rowid IN (SELECT rowid FROM media WHERE %2%3 %4 LIMIT ?) %4")
                              .arg(kColumns, rows, n > 0 ? newest : QString(), order));
    // Placeholders in text order: for kind "audio" and n = 20 that is "audio" (outer rows),
    // "audio" (subquery), 19 (OFFSET), 20 (LIMIT). With an empty kind only the numbers are bound.
    if (!kind.isEmpty())
        q.addBindValue(kind);
    // For n of 0 or less there is no bound: LIMIT 0 gives no rows, and a negative LIMIT is no
    // limit in SQLite, giving every row.
    if (n > 0) {
        if (!kind.isEmpty())
            q.addBindValue(kind);
        q.addBindValue(n - 1);
    }
    q.addBindValue(n);
    return exec(q) ? readAll(q) : QList<MediaItem>();
}

QList<MediaItem> Database::favorites() const
{
    // Every kind, and rows outside the library too, since in_library is not checked; a failed read
    // yields no rows.
    QSqlQuery q = direct(QStringLiteral("SELECT %1 FROM media WHERE favorite=1 ORDER BY title").arg(kColumns));
    return readAll(q);
}

QList<MediaItem> Database::mostPlayed(int n) const
{
    // As in recentlyAdded, the rows are picked on their rowid first. Rows outside the library
    // count as well, and equal play counts go to the later last play.
    QSqlQuery q = prepare(QStringLiteral(
        "SELECT %1 FROM media WHERE rowid IN (SELECT rowid FROM media WHERE play_count>0 "
        "ORDER BY play_count DESC, last_played DESC LIMIT ?) ORDER BY play_count DESC, last_played DESC")
                              .arg(kColumns));
    q.addBindValue(n);
    return exec(q) ? readAll(q) : QList<MediaItem>();
}
