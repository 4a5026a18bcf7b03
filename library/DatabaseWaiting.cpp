/*
 * Holds library writes that met another program's lock in m_waiting and replays them in order on
 * the m_retry timer. startWaiting sets SQLite's busy_timeout to 0 so that each retry fails at once
 * instead of blocking. Once the queue is empty and the lock is gone, the timeout goes back to
 * kBusyMs and lockReleased is emitted.
 */
#include "Database.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A history row that waits this long is told to the user.
constexpr qint64 kTellAfterMs = 10000;

// With nothing waiting, a write transaction begun and dropped at once tells
// whether the lock is gone.
bool lockIsFree()
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // The low byte is SQLite's primary result code, where 5 is SQLITE_BUSY and 6 is
        // SQLITE_LOCKED; any other failure is not taken as the lock.
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        return code != 5 && code != 6;
    }
    q.exec(QStringLiteral("ROLLBACK"));
    return true;
}

}  // namespace

void Database::kept(bool added)
{
    if (!added) {
        qWarning().noquote() << "gravacao na biblioteca descartada: fila de espera cheia";
        tellOnce(Fault::HistoryWaiting);
    }
    startWaiting();
}

void Database::startWaiting()
{
    if (m_retry.isActive())
        return;
    qWarning().noquote() << "biblioteca bloqueada por outro programa; gravacoes aguardando";
    QSqlQuery q;
    q.exec(QStringLiteral("PRAGMA busy_timeout=0"));
    m_retry.start();
}

Database::Outcome Database::writeKept(const DatabaseWriteQueue::Entry& entry)
{
    switch (entry.kind) {
    case DatabaseWriteQueue::Kind::History:
        return writeHistory(entry.row);
    case DatabaseWriteQueue::Kind::Play:
        return writePlays(entry.row.path, entry.plays, entry.at);
    case DatabaseWriteQueue::Kind::Media:
        break;
    }
    return writeMedia(entry.row.path, entry.row.kind, entry.row.title, entry.at);
}

// Writes what waits, oldest first, up to the first that still meets the lock.
void Database::retryWaiting()
{
    bool wroteHistory = false;
    // Stopping at the first Busy entry keeps the writes in order. Failed entries are dropped, and
    // only history rows written in full count toward historyChanged.
    while (!m_waiting.isEmpty()) {
        const DatabaseWriteQueue::Entry entry = m_waiting.first();
        const Outcome outcome = writeKept(entry);
        if (outcome == Outcome::Busy)
            break;
        m_waiting.dropFirst();
        if (entry.kind != DatabaseWriteQueue::Kind::History)
            continue;
        wroteHistory = wroteHistory || outcome == Outcome::Done;
        if (outcome == Outcome::Failed)
            tellOnce(Fault::HistoryFailed);
    }
    if (wroteHistory)
        emit historyChanged();
    if (!m_waiting.isEmpty()) {
        tellIfLong();
        return;
    }
    // The queue is empty here, but the timer keeps running until a probe transaction succeeds.
    if (!lockIsFree())
        return;
    m_retry.stop();
    QSqlQuery q;
    q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(kBusyMs));
    qInfo().noquote() << "biblioteca liberada; gravacoes em espera feitas";
    emit lockReleased();
}

void Database::tellIfLong()
{
    const qint64 oldest = m_waiting.oldestHistory();
    // A history row queued at 1000 ms is reported once the clock reads 11000 or later.
    if (oldest > 0 && QDateTime::currentMSecsSinceEpoch() - oldest >= kTellAfterMs)
        tellOnce(Fault::HistoryWaiting);
}
