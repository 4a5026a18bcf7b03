// IPTV lists: extended M3U files read into a station group named after the file.
#include "RadiosPage.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

#include "App.h"
#include "Database.h"
#include "Host.h"
#include "Lang.h"
#include "TextCleaner.h"

namespace {
// The group of a list file, its name made readable as a tag is: lists are
// often downloaded under names others chose. "radio" holds the user's own
// stations (and an empty name would be stored as "radio"): such a list gets
// a name of its own.
QString groupOf(const QString& path)
{
    const QString base = TextCleaner::line(QFileInfo(path).completeBaseName(), RadiosPage::kMaxGroupName);
    if (base.isEmpty())
        return QStringLiteral("IPTV");
    if (base == QLatin1String("radio"))
        return QStringLiteral("radio (IPTV)");
    return base;
}

QByteArray readList(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = QFileInfo(path).isFile() && file.size() <= RadiosPage::kMaxIptvFile
        && file.open(QIODevice::ReadOnly);
    return *ok ? file.read(RadiosPage::kMaxIptvFile) : QByteArray();
}

// The line of text that starts at *from, without its line feed; moves *from
// past it.
QByteArrayView nextLine(const QByteArray& text, qsizetype* from)
{
    qsizetype end = text.indexOf('\n', *from);
    if (end < 0)
        end = text.size();
    const QByteArrayView line(text.constData() + *from, end - *from);
    *from = end + 1;
    return line;
}

// What an "#EXTINF" line says of the entry that follows it. The line is
// read only when an entry follows it.
struct Pending
{
    QString extinf;
    QString title;
    QString logo;
    QString groupTitle;
};

// The name follows the first comma outside the quoted attributes, and may
// hold commas of its own ("Canal, Notícias 24h").
qsizetype titleComma(const QString& line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (line[i] == QLatin1Char(',') && !quoted)
            return i;
    }
    return -1;
}

void readExtinf(Pending* p)
{
    // Lists are read on a worker as well as on the GUI thread.
    thread_local const QRegularExpression logoRe(QStringLiteral("tvg-logo=\"([^\"]*)\""));
    thread_local const QRegularExpression grpRe(QStringLiteral("group-title=\"([^\"]*)\""));
    if (p->extinf.isNull())
        return;
    const QString line = std::exchange(p->extinf, QString());
    const qsizetype comma = titleComma(line);
    p->title = comma < 0 ? QString() : line.mid(comma + 1).trimmed();
    p->logo = logoRe.match(line).captured(1);
    p->groupTitle = grpRe.match(line).captured(1);
}

Station stationOf(const QString& line, const Pending& pending, const QString& group)
{
    Station station;
    station.name = TextCleaner::line(pending.title.isEmpty() ? line : pending.title);
    station.url = line;
    station.logo = pending.logo;
    station.tags = TextCleaner::line(pending.groupTitle);
    station.grp = group;
    return station;
}
}

bool RadiosPage::importIptv(const QString& path)
{
    return storeIptv(readIptv(path));
}

// Reads and sorts out the whole list without touching the library, so it
// can run on a worker.
RadiosPage::IptvList RadiosPage::readIptv(const QString& path)
{
    IptvList list;
    const QByteArray text = readList(path, &list.readable);
    if (!list.readable)
        return list;
    list.group = groupOf(path);
    Pending pending;
    for (qsizetype from = 0; from < text.size();) {
        const QByteArrayView raw = nextLine(text, &from);
        if (raw.size() > kMaxIptvLine)
            continue;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("#EXTINF"), Qt::CaseInsensitive)) {
            pending.extinf = line;
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (list.stations.size() == kMaxIptvChannels) {
            list.cut = true;
            break;
        }
        readExtinf(&pending);
        // An entry that is no network stream is dropped with its description.
        if (App::isNetworkStream(line))
            list.stations.append(stationOf(line, pending, list.group));
        // What an #EXTINF line told belongs to its own entry only.
        pending = Pending();
    }
    return list;
}

// Stores a list read by readIptv as its group, in place of an earlier
// import of the same name, and tells the user.
bool RadiosPage::storeIptv(const IptvList& list)
{
    if (!list.readable || list.stations.isEmpty())
        return false;
    Database* db = Database::instance();
    QSignalBlocker blocker(db);
    if (!Database::transaction())
        return false;
    // The earlier import goes in the same transaction, so a list that
    // cannot be stored leaves it in place.
    db->deleteStationGroup(list.group);
    const int count = db->addStations(list.stations);
    const bool stored = count == list.stations.size() && Database::commit();
    if (!stored)
        Database::rollback();
    blocker.unblock();
    if (!stored)
        return false;
    emit db->stationsChanged();   // one rebuild for the whole list
    if (list.cut) {
        qInfo().noquote() << "lista IPTV" << list.group << "cortada em" << count << "canais";
        m_host->warn(L("Lista longa: importados só os primeiros %1 canais", "Long list: only the first %1 channels imported")
                         .arg(count));
    } else {
        m_host->toast(L("Lista \"%1\" importada: %2", "List \"%1\" imported: %2").arg(list.group, channelCount(count)));
    }
    return true;
}
