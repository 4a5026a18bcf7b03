/*
 * Reads and writes the rows of the stations table through prepared queries, and every write method
 * emits stationsChanged so that views reload afterwards. A station without a group is stored in
 * the group "radio", which stationGroups leaves out and hasStationUrl alone searches. Names and
 * tags read back pass through TextCleaner, while writes store them as given.
 */
#include "Database.h"

#include "TextCleaner.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Names and descriptions come from directories and lists anyone writes:
// they are read back as tags are, cut and cleaned.
Station readStation(const QSqlQuery& q)
{
    // The column indexes follow the SELECT order used by stations(): id, name, url, logo, tags,
    // grp, favorite.
    Station s;
    s.id = q.value(0).toLongLong();
    s.name = TextCleaner::line(q.value(1).toString());
    s.url = q.value(2).toString();
    s.logo = q.value(3).toString();
    s.tags = TextCleaner::line(q.value(4).toString());
    s.grp = q.value(5).toString();
    s.favorite = q.value(6).toInt() != 0;
    return s;
}

}  // namespace

QList<Station> Database::stations(const QString& grp) const
{
    // With no group, every station is listed by name, ignoring case; with a group, its stations
    // are listed by id, the order they were added in.
    QSqlQuery q = prepare(grp.isEmpty()
        ? QStringLiteral("SELECT id, name, url, logo, tags, grp, favorite FROM stations ORDER BY name COLLATE NOCASE")
        : QStringLiteral("SELECT id, name, url, logo, tags, grp, favorite FROM stations WHERE grp=? ORDER BY id"));
    if (!grp.isEmpty())
        q.addBindValue(grp);
    QList<Station> list;
    if (exec(q)) {
        while (q.next())
            list.append(readStation(q));
    }
    return list;
}

QStringList Database::stationGroups() const
{
    QSqlQuery q = direct(QStringLiteral("SELECT DISTINCT grp FROM stations WHERE grp<>'radio' ORDER BY grp"));
    QStringList groups;
    while (q.next())
        groups.append(q.value(0).toString());
    return groups;
}

qint64 Database::saveStation(const Station& station)
{
    // An id below 1 marks a station not yet stored, so it is inserted; a stored one is updated in
    // place.
    const bool insert = station.id < 1;
    QSqlQuery q = prepare(insert
        ? QStringLiteral("INSERT INTO stations (name, url, logo, tags, grp, favorite) VALUES (?,?,?,?,?,?)")
        : QStringLiteral("UPDATE stations SET name=?, url=?, logo=?, tags=?, grp=?, favorite=? WHERE id=?"));
    q.addBindValue(station.name);
    q.addBindValue(station.url);
    q.addBindValue(station.logo);
    q.addBindValue(station.tags);
    q.addBindValue(station.grp.isEmpty() ? QStringLiteral("radio") : station.grp);
    q.addBindValue(int(station.favorite));
    if (!insert)
        q.addBindValue(station.id);
    // stationsChanged is emitted whether or not the write went through. An update answers the id
    // it was given either way, while an insert answers the new row id, or 0 when it failed.
    const bool ok = exec(q);
    emit stationsChanged();
    if (!insert)
        return station.id;
    return ok ? q.lastInsertId().toLongLong() : 0;
}

int Database::addStations(const QList<Station>& stations)
{
    QSqlQuery q = prepare(
        QStringLiteral("INSERT INTO stations (name, url, logo, tags, grp, favorite) VALUES (?,?,?,?,?,?)"));
    int stored = 0;
    for (const Station& station : stations) {
        // Positional binds let one prepared insert serve every station, since each pass overwrites
        // all six values.
        q.bindValue(0, station.name);
        q.bindValue(1, station.url);
        q.bindValue(2, station.logo);
        q.bindValue(3, station.tags);
        q.bindValue(4, station.grp.isEmpty() ? QStringLiteral("radio") : station.grp);
        q.bindValue(5, int(station.favorite));
        if (!exec(q))
            break;   // the rest would fail alike
        ++stored;
    }
    // If the first insert fails, nothing is stored and nothing is emitted; with five stations and
    // a failure at the third, two are kept and reported.
    if (stored > 0)
        emit stationsChanged();
    return stored;
}

bool Database::hasStationUrl(const QString& url) const
{
    QSqlQuery q = prepare(QStringLiteral("SELECT 1 FROM stations WHERE url=? AND grp='radio'"));
    q.addBindValue(url);
    return exec(q) && q.next();
}

void Database::deleteStation(qint64 id)
{
    if (id < 1)
        return;
    QSqlQuery q = prepare(QStringLiteral("DELETE FROM stations WHERE id=?"));
    q.addBindValue(id);
    exec(q);
    emit stationsChanged();
}

void Database::deleteStationGroup(const QString& grp)
{
    QSqlQuery q = prepare(QStringLiteral("DELETE FROM stations WHERE grp=?"));
    q.addBindValue(grp);
    exec(q);
    emit stationsChanged();
}

void Database::setStationFavorite(qint64 id, bool on)
{
    if (id < 1)
        return;
    QSqlQuery q = prepare(QStringLiteral("UPDATE stations SET favorite=? WHERE id=?"));
    q.addBindValue(int(on));
    q.addBindValue(id);
    exec(q);
    emit stationsChanged();
}
