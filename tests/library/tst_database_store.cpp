/*
 * Exercises the Database singleton's history, playlist and station stores and its caller-owned
 * transactions against one SQLite file opened in initTestCase. All tests share that file, so each
 * test removes what it added or checks only rows it can tell apart. QSignalSpy counts show how
 * many change signals a run of writes emits, failures included. A second named connection to the
 * same file holds an exclusive lock to show which writes queue and which fail. Temporary triggers
 * make chosen inserts or deletes abort.
 */
#include "App.h"
#include "Database.h"
#include "TestEnv.h"
#include "TextCleaner.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

// History, playlists and stations, and the batch helpers.
class TestDatabaseStore : public QObject
{
    Q_OBJECT

    Database* db = nullptr;

    // The title always equals the path and the position is fixed. Only duration and last_played
    // vary, so a merge test can see which of the two saves each stored value came from.
    static HistoryItem entry(const QString& path, const QString& kind, double duration, qint64 when)
    {
        HistoryItem h;
        h.path = path;
        h.kind = kind;
        h.title = path;
        h.position = 12.5;
        h.duration = duration;
        h.last_played = when;
        return h;
    }

    // Keeps the order the store returned, so comparing against a literal list also checks the
    // ordering.
    static QStringList historyPaths(const QList<HistoryItem>& list)
    {
        QStringList out;
        for (const HistoryItem& h : list)
            out << h.path;
        return out;
    }

    static Station station(const QString& name, const QString& url, const QString& grp)
    {
        Station s;
        s.name = name;
        s.url = url;
        s.grp = grp;
        return s;
    }

    // Runs on Qt's default connection, the same one the raw playlist_items queries below read. The
    // statement text is the failure message.
    static void sql(const QString& text)
    {
        QSqlQuery q;
        QVERIFY2(q.exec(text), qPrintable(text));
    }

private slots:
    void initTestCase()
    {
        // Every later test uses this pointer, so the open must succeed first.
        db = Database::instance();
        QVERIFY(db->open());
    }

    void historyMergesAndOrders()
    {
        QSignalSpy changed(db, &Database::historyChanged);
        db->saveHistory(entry("/v/a.mkv", "video", 600, 100));
        db->saveHistory(entry("http://s/live", "stream", 0, 300));
        db->saveHistory(entry("/a/b.mp3", "audio", 0, 200));
        // The second save for the same path has zero duration and zero time. The test expects the
        // stored row to keep 600 s, take the finished flag, and stamp last_played with the current
        // time rather than 0.
        HistoryItem again = entry("/v/a.mkv", "video", 0, 0);
        again.finished = true;
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        db->saveHistory(again);
        // One historyChanged per save, the merging save included: 4.
        QCOMPARE(changed.count(), 4);

        std::optional<HistoryItem> row = db->historyFor("/v/a.mkv");
        QVERIFY(row.has_value());
        QCOMPARE(row->duration, 600.0);
        QVERIFY(row->finished);
        QVERIFY(row->last_played >= before);
        QVERIFY(!db->historyFor("/nothing").has_value());

        // Newest first: a.mkv (stamped now) ahead of live (300) ahead of b.mp3 (200).
        QCOMPARE(historyPaths(db->history("", 10)), (QStringList{"/v/a.mkv", "http://s/live", "/a/b.mp3"}));
        QCOMPARE(historyPaths(db->history("", 1)), QStringList{"/v/a.mkv"});
        QCOMPARE(historyPaths(db->history("stream", 10)), QStringList{"http://s/live"});

        db->removeHistory("/a/b.mp3");
        // A kind clears only rows of that kind. The empty kind below clears every row.
        db->clearHistory("video");
        QCOMPARE(historyPaths(db->history("", 10)), QStringList{"http://s/live"});
        db->clearHistory("");
        QVERIFY(db->history("", 10).isEmpty());
        // 4 saves + one remove + two clears = 7, so each removal emits once.
        QCOMPARE(changed.count(), 7);
    }

    void historyOffWritesNothing()
    {
        // Turned back on before the asserts, so later tests save history even if a check below
        // fails.
        App::set("privacy/history", false);
        QSignalSpy changed(db, &Database::historyChanged);
        db->saveHistory(entry("/v/private.mkv", "video", 10, 0));
        App::set("privacy/history", true);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!db->historyFor("/v/private.mkv").has_value());
    }

    // Another program holds the write lock: history rows and plays wait
    // without holding up the caller, and land once the lock is let go.
    void writesWaitOutAnotherProgramsLock()
    {
        // Creates a media row so that countPlay has a play_count to raise and the test can read it
        // back.
        db->ensureMedia("/m/locked.mp3", "audio", "locked");
        {
            // Declared inside the block so the QSqlDatabase handle is gone before
            // removeDatabase("other") runs after the closing brace.
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
            other.setDatabaseName(App::dataDir() + "/biblioteca.db");
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec("BEGIN EXCLUSIVE"));
            QSignalSpy changed(db, &Database::historyChanged);
            // While the other connection holds the exclusive lock, these three calls return
            // without waiting.
            db->saveHistory(entry("/v/locked.mkv", "video", 60, 0));
            db->countPlay("/m/locked.mp3");
            db->saveHistory(entry("/v/locked.mkv", "video", 0, 0));
            QVERIFY(!db->historyFor("/v/locked.mkv").has_value());
            QCOMPARE(db->mediaByPath("/m/locked.mp3")->play_count, 0);
            QVERIFY(QSqlQuery(other).exec("COMMIT"));
            // Queued writes land only after the lock is released. They get up to 30 s.
            QTRY_VERIFY_WITH_TIMEOUT(db->historyFor("/v/locked.mkv").has_value(), 30000);
            // The second queued save, with zero duration, merged into the first rather than
            // replacing its 60 s.
            QCOMPARE(db->historyFor("/v/locked.mkv")->duration, 60.0);
            QTRY_COMPARE_WITH_TIMEOUT(db->mediaByPath("/m/locked.mp3")->play_count, 1, 30000);
            // Both queued saves for the path are reported by a single historyChanged.
            QCOMPARE(changed.count(), 1);

            // What waits is bounded: the oldest row makes room, and the
            // user hears once that history is not being saved.
            QSignalSpy told(db, &Database::storageFault);
            QVERIFY(QSqlQuery(other).exec("BEGIN EXCLUSIVE"));
            // Inclusive bound: kCapacity + 1 saves, one more than the queue holds, so the oldest,
            // /v/0.mkv, has to make room.
            for (int i = 0; i <= DatabaseWriteQueue::kCapacity; ++i)
                db->saveHistory(entry(QString("/v/%1.mkv").arg(i), "video", 60, 0));
            QVERIFY(QSqlQuery(other).exec("COMMIT"));
            QTRY_VERIFY_WITH_TIMEOUT(db->historyFor("/v/200.mkv").has_value(), 30000);
            QVERIFY(!db->historyFor("/v/0.mkv").has_value());
            // kCapacity of the loop's rows survive, plus /v/locked.mkv from above: kCapacity + 1.
            QCOMPARE(db->history("", 1000).size(), DatabaseWriteQueue::kCapacity + 1);
            QCOMPARE(told.size(), 1);
        }
        QSqlDatabase::removeDatabase("other");
        db->clearHistory("");
    }

    void playlistsKeepOrderAndDuplicates()
    {
        QSignalSpy changed(db, &Database::playlistsChanged);
        // Creation alone stores no items. Both ids are positive and distinct.
        const qint64 b = db->createPlaylist("beta");
        const qint64 a = db->createPlaylist("Alpha");
        QVERIFY(a > 0 && b > 0 && a != b);
        // Holds quotes, a comma, a newline, non-ASCII text and a repeated path. Reading back the
        // same list shows each item is kept whole, in order, duplicates included.
        const QStringList odd = {"/m/x.mp3", "/m/it's, \"odd\"\n.mp3", "/m/ação.mp3", "/m/x.mp3"};
        db->setPlaylistItems(b, odd);
        QCOMPARE(db->playlistItems(b), odd);
        // Appends after the existing four and keeps the repeated /m/x.mp3 again.
        db->addToPlaylist(b, {"/m/x.mp3", "/m/y.mp3"});
        QCOMPARE(db->playlistItems(b), odd + QStringList({"/m/x.mp3", "/m/y.mp3"}));
        QSqlQuery idx(QString("SELECT group_concat(idx) FROM playlist_items WHERE playlist_id=%1").arg(b));
        QVERIFY(idx.next());
        // After the append, idx runs contiguously from 0 over all six rows.
        QCOMPARE(idx.value(0).toString(), QString("0,1,2,3,4,5"));

        db->renamePlaylist(a, "gamma");
        const QList<Playlist> lists = db->playlists();
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists.at(0).name, QString("beta"));
        // count is the number of items: 4 set + 2 added.
        QCOMPARE(lists.at(0).count, 6);
        QCOMPARE(lists.at(1).id, a);
        QCOMPARE(lists.at(1).count, 0);

        db->setPlaylistItems(b, {});
        QVERIFY(db->playlistItems(b).isEmpty());
        db->setPlaylistItems(a, {"/m/z.mp3"});
        db->deletePlaylist(a);
        // An id that never existed is accepted without error.
        db->deletePlaylist(12345);
        QCOMPARE(db->playlists().size(), 1);
        QVERIFY(db->playlistItems(a).isEmpty());
        // Nine calls from createPlaylist("beta") through deletePlaylist(12345) each emit once, the
        // unknown id included. The delete of b below comes after the count.
        QCOMPARE(changed.count(), 9);
        db->deletePlaylist(b);
    }

    // Every playlist write answers whether it was stored; one that was not
    // leaves the lists as they were, a new list included.
    void playlistWriteFailuresKeepOldItems()
    {
        const qint64 id = db->createPlaylist("kept", {"/m/1.mp3", "/m/2.mp3"});
        QCOMPARE(db->playlistItems(id), (QStringList{"/m/1.mp3", "/m/2.mp3"}));
        // A TEMP trigger exists only on this connection, hence main.playlist_items. It aborts the
        // third insert (idx 2) of any replacement.
        sql("CREATE TEMP TRIGGER third BEFORE INSERT ON main.playlist_items WHEN NEW.idx=2 "
            "BEGIN SELECT RAISE(ABORT, 'third refused'); END");
        // Marks the "SQL: " warning as expected; the test fails if it is not logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQL: .*third refused"));
        // The replacement fails on the third item, and the old two items survive, so the replace
        // is all-or-nothing.
        QVERIFY(!db->setPlaylistItems(id, {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3"}));
        QCOMPARE(db->playlistItems(id), (QStringList{"/m/1.mp3", "/m/2.mp3"}));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQL: .*third refused"));
        // The new list fails on its third item and returns 0. No playlist row is left behind, so
        // the count stays 1.
        QCOMPARE(db->createPlaylist("half", {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}), 0);
        QCOMPARE(db->playlists().size(), 1);
        sql("DROP TRIGGER third");

        // Another program holding the write lock.
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locker");
            other.setDatabaseName(App::dataDir() + "/biblioteca.db");
            QVERIFY(other.open());
            QSqlQuery hold(other);
            QVERIFY(hold.exec("BEGIN EXCLUSIVE"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQL: .*locked"));
            // Unlike history and plays, a playlist write under another program's lock returns
            // false with a "locked" warning instead of queueing.
            QVERIFY(!db->addToPlaylist(id, {"/m/3.mp3"}));
            QVERIFY(hold.exec("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase("locker");
        QCOMPARE(db->playlistItems(id), (QStringList{"/m/1.mp3", "/m/2.mp3"}));

        sql("CREATE TEMP TRIGGER keep BEFORE DELETE ON main.playlists "
            "BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQL: .*delete refused"));
        // The playlist row cannot go, and its items stay too (2), so items and list are removed
        // together or not at all.
        QVERIFY(!db->deletePlaylist(id));
        QCOMPARE(db->playlistItems(id).size(), 2);
        sql("DROP TRIGGER keep");

        sql("CREATE TEMP TRIGGER nonew BEFORE INSERT ON main.playlists "
            "BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQL: .*insert refused"));
        // The insert is refused and creation answers 0, which the calls below then use as an id.
        const qint64 none = db->createPlaylist("never");
        sql("DROP TRIGGER nonew");
        QCOMPARE(none, 0);
        QSignalSpy changed(db, &Database::playlistsChanged);
        // Ids 0 and -1 emit nothing and store no rows; the count below checks that no item row has
        // playlist_id < 1.
        db->setPlaylistItems(none, {"/m/orphan.mp3"});
        db->addToPlaylist(-1, {"/m/orphan.mp3"});
        db->renamePlaylist(0, "x");
        db->deletePlaylist(0);
        QCOMPARE(changed.count(), 0);
        QSqlQuery orphans("SELECT COUNT(*) FROM playlist_items WHERE playlist_id<1");
        QVERIFY(orphans.next());
        QCOMPARE(orphans.value(0).toInt(), 0);
        db->deletePlaylist(id);
    }

    void stationsAndGroups()
    {
        QSignalSpy changed(db, &Database::stationsChanged);
        // Ids grow in save order: zeta < Alpha < B one.
        const qint64 zeta = db->saveStation(station("zeta", "http://z", ""));
        const qint64 alpha = db->saveStation(station("Alpha", "http://a", "radio"));
        const qint64 iptv2 = db->saveStation(station("B one", "http://b1", "TV"));
        // Shares zeta's URL in another group; both saves are accepted.
        db->saveStation(station("A two", "http://z", "TV"));
        db->saveStation(station("C", "http://c", "News"));
        QVERIFY(zeta > 0 && alpha > zeta && iptv2 > alpha);

        QStringList names;
        for (const Station& s : db->stations(""))
            names << s.name;
        // The list of all stations comes back in name order.
        QCOMPARE(names, (QStringList{"A two", "Alpha", "B one", "C", "zeta"}));
        const QList<Station> tv = db->stations("TV");
        QCOMPARE(tv.size(), 2);
        // Within "TV", "B one", saved first, comes before "A two", unlike the name order of the
        // full list.
        QCOMPARE(tv.at(0).id, iptv2);
        QCOMPARE(db->stations("radio").at(0).grp, QString("radio"));
        // The test expects neither "radio" nor the empty group in this list.
        QCOMPARE(db->stationGroups(), (QStringList{"News", "TV"}));

        // True for a URL held by an ungrouped station. False below for one held only in the "TV"
        // group, and for the same URL in another case.
        QVERIFY(db->hasStationUrl("http://z"));
        QVERIFY(!db->hasStationUrl("http://b1"));
        QVERIFY(!db->hasStationUrl("http://Z"));

        // The "radio" list holds at least two stations here, and the second is Alpha, which the
        // test edits.
        Station edited = db->stations("radio").at(1);
        edited.name = "Alpha FM";
        edited.grp.clear();
        // Saving a station that has an id updates it and returns the same id. The cleared group is
        // read back below as "radio".
        QCOMPARE(db->saveStation(edited), alpha);
        db->setStationFavorite(alpha, true);
        const Station stored = db->stations("radio").at(1);
        QCOMPARE(stored.name, QString("Alpha FM"));
        QCOMPARE(stored.grp, QString("radio"));
        QVERIFY(stored.favorite);

        db->deleteStationGroup("TV");
        db->deleteStation(zeta);
        // Id 0 deletes nothing and emits nothing: 5 saves + the edit + the favourite + the group
        // delete + the zeta delete = 9.
        db->deleteStation(0);
        QCOMPARE(db->stationGroups(), QStringList{"News"});
        QCOMPARE(db->stations("").size(), 2);
        QCOMPARE(changed.count(), 9);

        // Names stored from lists anyone writes read back cut and cleaned.
        db->saveStation(station(QString(1000000, 'N'), "http://long", "Junk"));
        // Control bytes, an escape sequence, a right-to-left override and a newline. None below
        // 0x20 and no U+202E may survive.
        db->saveStation(station("ctl\x01\x1b[31mRED\u202eevil\u202c\nline2", "http://ctl", "Junk"));
        const QList<Station> junk = db->stations("Junk");
        QVERIFY(junk.at(0).name.size() <= TextCleaner::kMaxLength);
        const QString odd = junk.at(1).name;
        QVERIFY2(std::none_of(odd.begin(), odd.end(), [](QChar c) { return c < QChar(0x20) || c == QChar(0x202e); }),
                 qPrintable(odd));
    }

    void batchesNestInCallerTransactions()
    {
        // Writes made inside the caller's transaction join it instead of committing on their own.
        QVERIFY(Database::transaction());
        const qint64 s = db->saveStation(station("temp", "http://t", "Import"));
        const qint64 p = db->createPlaylist("temp");
        db->setPlaylistItems(p, {"/m/1.mp3"});
        QCOMPARE(db->playlistItems(p), QStringList{"/m/1.mp3"});
        // The rollback undoes the station, the playlist and its items, yet the ids handed out
        // before it were positive.
        QVERIFY(Database::rollback());
        QVERIFY(db->stations("Import").isEmpty());
        QVERIFY(db->playlistItems(p).isEmpty());
        QVERIFY(s > 0);

        QVERIFY(Database::transaction());
        db->saveStation(station("kept", "http://k", "Import"));
        QVERIFY(Database::commit());
        QCOMPARE(db->stations("Import").size(), 1);
        // With no transaction open, COMMIT fails, logs the statement as a warning and answers
        // false.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQL: .*COMMIT"));
        QVERIFY(!Database::commit());
    }
};

ORVEL_TEST_MAIN(TestDatabaseStore)
#include "tst_database_store.moc"
