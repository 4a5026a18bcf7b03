/*
 * Drives Database::open against files prepared on disk: a fresh file, a reopen, an older schema at
 * user_version 1, garbage, damaged pages, a directory in the file's place and a conflicting schema
 * object. The tests share one data folder and run in order. removeAll closes the database and
 * deletes every biblioteca* file; freshFileHasExactSchema runs first without it. The side
 * connections "old" and "other" write the file directly and are closed and removed before Database
 * opens it. Set-aside files are found by their biblioteca-corrupt-* name and reported through
 * setAsideFile.
 */
#include "App.h"
#include "Database.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

// Opening the file: the schema on disk, and what happens to a file that is
// not a usable database.
class TestDatabaseOpen : public QObject
{
    Q_OBJECT

    static QString file() { return App::dataDir() + "/biblioteca.db"; }

    static QVariant pragma(const QString& name)
    {
        QSqlQuery q("PRAGMA " + name);
        return q.next() ? q.value(0) : QVariant();
    }

    // The file is closed when f goes out of scope, so its data is on disk before open reads it.
    static void write(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Sorted by name, so "X.db" comes before "X.db-shm" and "X.db-wal".
    static QStringList asideFiles()
    {
        return QDir(App::dataDir()).entryList({"biblioteca-corrupt-*"}, QDir::Files, QDir::Name);
    }

    // The sizes a rescan compares the files on disk with.
    static QHash<QString, qint64> sizes(const QHash<QString, FileStamp>& stamps)
    {
        QHash<QString, qint64> out;
        for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
            out.insert(it.key(), it->size);
        return out;
    }

    static void removeAll()
    {
        // Closed first, so the deleted files are not held open and the WAL is not written back
        // afterwards.
        Database::instance()->close();
        for (const QString& name : QDir(App::dataDir()).entryList({"biblioteca*"}, QDir::Files))
            QFile::remove(App::dataDir() + "/" + name);
    }

private slots:
    void freshFileHasExactSchema()
    {
        QVERIFY(Database::instance()->open());
        QVERIFY(QFile::exists(file()));
        // SQLite reports synchronous NORMAL as 1.
        QCOMPARE(pragma("journal_mode").toString(), QString("wal"));
        QCOMPARE(pragma("synchronous").toInt(), 1);
        QCOMPARE(pragma("user_version").toInt(), 4);

        const QStringList expected = {
            "table|history|CREATE TABLE history (path TEXT PRIMARY KEY, kind TEXT, title TEXT, position REAL, "
            "duration REAL, last_played INTEGER, finished INTEGER DEFAULT 0)",
            "table|media|CREATE TABLE media (path TEXT PRIMARY KEY, kind TEXT, title TEXT, artist TEXT, "
            "album TEXT, album_artist TEXT, genre TEXT, year INTEGER, track INTEGER, duration REAL, folder TEXT, "
            "size INTEGER, added_at INTEGER, play_count INTEGER DEFAULT 0, last_played INTEGER DEFAULT 0, "
            "favorite INTEGER DEFAULT 0, in_library INTEGER DEFAULT 1, disc INTEGER, compilation INTEGER, "
            "modified INTEGER)",
            "index|media_added|CREATE INDEX media_added ON media(added_at)",
            "index|media_kind|CREATE INDEX media_kind ON media(kind)",
            "index|pl_items|CREATE INDEX pl_items ON playlist_items(playlist_id, idx)",
            "table|playlist_items|CREATE TABLE playlist_items (playlist_id INTEGER, idx INTEGER, path TEXT)",
            "table|playlists|CREATE TABLE playlists (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, created INTEGER)",
            "index|sqlite_autoindex_history_1|",
            "index|sqlite_autoindex_media_1|",
            "table|sqlite_sequence|CREATE TABLE sqlite_sequence(name,seq)",
            "table|stations|CREATE TABLE stations (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, url TEXT, "
            "logo TEXT, tags TEXT, grp TEXT, favorite INTEGER DEFAULT 0)",
        };
        // Lists every schema object by name. Automatic indexes have a NULL sql, which shows as an
        // empty third field.
        QSqlQuery q("SELECT type, name, sql FROM sqlite_master ORDER BY name");
        QStringList actual;
        while (q.next())
            actual << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
        QCOMPARE(actual, expected);
    }

    void reopenKeepsRowsAndSchema()
    {
        Database::instance()->ensureMedia("/m/kept.mp3", "audio", "kept");
        Database::instance()->close();
        QVERIFY(Database::instance()->open());
        QVERIFY(Database::instance()->mediaByPath("/m/kept.mp3").has_value());
        QCOMPARE(pragma("user_version").toInt(), 4);
        // A normal reopen sets nothing aside and reports no file.
        QVERIFY(asideFiles().isEmpty());
        QVERIFY(Database::instance()->setAsideFile().isEmpty());
    }

    // A library written before discs were stored: the same file is upgraded
    // in place, every row, favourite, history entry, playlist and station
    // kept, and its songs are read again by the next scan.
    void versionOneFileIsUpgradedInPlace()
    {
        removeAll();
        {
            QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "old");
            old.setDatabaseName(file());
            QVERIFY(old.open());
            const QStringList statements = {
                "PRAGMA journal_mode=WAL",
                "CREATE TABLE media (path TEXT PRIMARY KEY, kind TEXT, title TEXT, artist TEXT, album TEXT, "
                "album_artist TEXT, genre TEXT, year INTEGER, track INTEGER, duration REAL, folder TEXT, "
                "size INTEGER, added_at INTEGER, play_count INTEGER DEFAULT 0, last_played INTEGER DEFAULT 0, "
                "favorite INTEGER DEFAULT 0, in_library INTEGER DEFAULT 1)",
                "CREATE INDEX media_kind ON media(kind)",
                "CREATE TABLE history (path TEXT PRIMARY KEY, kind TEXT, title TEXT, position REAL, "
                "duration REAL, last_played INTEGER, finished INTEGER DEFAULT 0)",
                "CREATE TABLE playlists (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, created INTEGER)",
                "CREATE TABLE playlist_items (playlist_id INTEGER, idx INTEGER, path TEXT)",
                "CREATE INDEX pl_items ON playlist_items(playlist_id, idx)",
                "CREATE TABLE stations (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, url TEXT, "
                "logo TEXT, tags TEXT, grp TEXT, favorite INTEGER DEFAULT 0)",
                "INSERT INTO media VALUES ('/m/a.flac', 'audio', 'Um', 'Ana', 'Azul', '', 'Pop', 2001, 3, 200.5, "
                "'/m', 1234, 100, 7, 500, 1, 1)",
                "INSERT INTO media VALUES ('/v/b.mkv', 'video', 'b', '', '', '', '', 0, 0, 60, '/v', 99, 101, 0, 0, "
                "0, 1)",
                "INSERT INTO media VALUES ('http://r/s', 'stream', 's', '', '', '', '', 0, 0, 0, NULL, 0, 102, 0, 0, "
                "1, 0)",
                "INSERT INTO history VALUES ('/v/b.mkv', 'video', 'b', 12.5, 60, 600, 0)",
                "INSERT INTO playlists (name, created) VALUES ('Lista', 50)",
                "INSERT INTO playlist_items VALUES (1, 0, '/m/a.flac')",
                "INSERT INTO stations (name, url, grp, favorite) VALUES ('Rádio', 'http://r/s', 'radio', 1)",
                "PRAGMA user_version=1",
            };
            // Each statement fails with its own text, so a broken fixture is easy to find.
            for (const QString& sql : statements)
                QVERIFY2(QSqlQuery(old).exec(sql), qPrintable(sql));
            old.close();
        }
        // Called after the block, once no QSqlDatabase copy for "old" is still alive.
        QSqlDatabase::removeDatabase("old");

        Database* db = Database::instance();
        QVERIFY(db->open());
        QCOMPARE(pragma("user_version").toInt(), 4);
        QVERIFY(asideFiles().isEmpty());
        const MediaItem song = db->mediaByPath("/m/a.flac").value();
        QCOMPARE(song.title, QString("Um"));
        QCOMPARE(song.track, 3);
        // Rows from before discs were stored read back as disc 0.
        QCOMPARE(song.disc, 0);
        QCOMPARE(song.play_count, 7);
        QCOMPARE(song.duration, 200.5);
        // The song and the stream were the two favourites in the old file.
        QCOMPARE(db->favorites().size(), 2);
        QCOMPARE(db->media("video").size(), 1);
        QCOMPARE(db->history("video", 10).value(0).position, 12.5);
        QCOMPARE(db->playlists().value(0).name, QString("Lista"));
        QCOMPARE(db->playlistItems(db->playlists().value(0).id), QStringList{"/m/a.flac"});
        QCOMPARE(db->stations("radio").value(0).name, QString("Rádio"));
        // The song's tags are read again by the next scan; the video's are not.
        QCOMPARE(sizes(db->libraryStamps("audio")), (QHash<QString, qint64>{{"/m/a.flac", -1}}));
        QCOMPARE(sizes(db->libraryStamps("video")), (QHash<QString, qint64>{{"/v/b.mkv", 99}}));

        MediaItem rescanned = song;
        rescanned.disc = 2;
        // The rescan stores the disc and the real size again, while the play count is kept.
        db->upsertMedia({rescanned});
        QCOMPARE(db->mediaByPath("/m/a.flac")->disc, 2);
        QCOMPARE(db->mediaByPath("/m/a.flac")->play_count, 7);
        QCOMPARE(sizes(db->libraryStamps("audio")), (QHash<QString, qint64>{{"/m/a.flac", 1234}}));

        db->close();
        QVERIFY(db->open());   // a second open finds nothing left to do
        QCOMPARE(pragma("user_version").toInt(), 4);
        QCOMPARE(db->mediaByPath("/m/a.flac")->disc, 2);
    }

    void garbageFileIsMovedAside()
    {
        removeAll();
        // 23 bytes repeated 200 times gives 4600 bytes that are not an SQLite header.
        const QByteArray garbage = QByteArray("this is not a database\n").repeated(200);
        write(file(), garbage);
        write(file() + "-wal", "old journal");
        write(file() + "-shm", "old index");
        // The warning text, in Portuguese, names the new location.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^banco corrompido movido para .*biblioteca-corrupt-"));
        QVERIFY(Database::instance()->open());

        const QStringList aside = asideFiles();
        // The file and its -wal and -shm companions are moved together under one base name,
        // contents unchanged.
        QCOMPARE(aside.size(), 3);
        QVERIFY(aside.at(0).endsWith(".db"));
        // Reported, so that start-up can tell the user where it went.
        QCOMPARE(Database::instance()->setAsideFile(), App::dataDir() + "/" + aside.at(0));
        QCOMPARE(aside.at(1), aside.at(0) + "-shm");
        QCOMPARE(aside.at(2), aside.at(0) + "-wal");
        QFile old(App::dataDir() + "/" + aside.at(0));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), garbage);
        QFile journal(App::dataDir() + "/" + aside.at(2));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCOMPARE(journal.readAll(), QByteArray("old journal"));

        QCOMPARE(pragma("journal_mode").toString(), QString("wal"));
        Database::instance()->ensureMedia("/m/new.mp3", "audio", "new");
        QVERIFY(Database::instance()->mediaByPath("/m/new.mp3").has_value());
        // The replacement file starts empty.
        QVERIFY(!Database::instance()->mediaByPath("/m/kept.mp3").has_value());
    }

    // Pages of the history overwritten, header and schema intact. After a
    // clean run the file is used, and the run that meets the damage says so
    // once; the next start sets it aside. After a run that did not end
    // cleanly the start finds the damage itself.
    void damagedPagesAreSetAside()
    {
        removeAll();
        Database* db = Database::instance();
        QSignalSpy told(db, &Database::storageFault);
        // Writes one history row, then finds the history table's root page. It closes the database
        // and overwrites that whole page with noise from seed 7, so every run damages it the same
        // way. Pages are numbered from 1, hence (page - 1) * pageSize. The header and schema pages
        // stay valid.
        const auto writeAndDamage = [db] {
            QVERIFY(db->open());
            HistoryItem h;
            h.path = "/v/a.mkv";
            h.kind = "video";
            db->saveHistory(h);
            QSqlQuery root("SELECT rootpage FROM sqlite_master WHERE name='history'");
            QVERIFY(root.next());
            const qint64 page = root.value(0).toLongLong();
            const qint64 pageSize = pragma("page_size").toLongLong();
            db->close();
            QByteArray noise(int(pageSize), Qt::Uninitialized);
            QRandomGenerator random(7);
            for (char& c : noise)
                c = char(random.bounded(256));
            QFile f(file());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek((page - 1) * pageSize));
            QCOMPARE(f.write(noise), pageSize);
        };
        writeAndDamage();
        // After a clean run the damaged file still opens, is not set aside, and reads as having no
        // history.
        QVERIFY(db->open());
        QVERIFY(db->setAsideFile().isEmpty());
        QVERIFY(db->history(QString(), 10).isEmpty());
        // Writing into the damaged table reports storageFault once and leaves a .damaged marker
        // beside the file.
        db->saveHistory(HistoryItem{"/v/b.mkv", "video", "b", 1, 2, 0, false});
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(QFile::exists(file() + ".damaged"));
        db->close();
        // The next open sees the marker, sets the file aside, reports it and removes the marker.
        QVERIFY(db->open());
        const QStringList kept = asideFiles().filter(QRegularExpression("\\.db$"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(db->setAsideFile(), App::dataDir() + "/" + kept.at(0));
        QVERIFY(!QFile::exists(file() + ".damaged"));

        writeAndDamage();
        write(file() + ".running", "");   // as a run that was killed leaves it
        // With .running present the start finds the damage itself. It sets the file aside, making
        // a second .db, and works on a fresh file.
        QVERIFY(db->open());
        QCOMPARE(asideFiles().filter(QRegularExpression("\\.db$")).size(), 2);
        QVERIFY(!db->setAsideFile().isEmpty());
        QVERIFY(db->history(QString(), 10).isEmpty());
        db->saveHistory(HistoryItem{"/v/c.mkv", "video", "c", 1, 2, 0, false});
        QCOMPARE(db->history(QString(), 10).size(), 1);
        QTest::qWait(50);
        // No further storageFault: the damage never reached this run.
        QCOMPARE(told.size(), 1);
    }

    void secondDamagedFileGetsItsOwnName()
    {
        removeAll();
        // An earlier set-aside file must neither be overwritten nor counted as the new one.
        write(App::dataDir() + "/biblioteca-corrupt-earlier.db", "keep me");
        write(file(), QByteArray(8192, 'x'));
        QVERIFY(Database::instance()->open());
        Database::instance()->close();
        write(file(), QByteArray(8192, 'y'));
        QVERIFY(Database::instance()->open());
        // The earlier file plus the two new set-aside files. Each new file has its own name.
        QCOMPARE(asideFiles().size(), 3);
        QFile earlier(App::dataDir() + "/biblioteca-corrupt-earlier.db");
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("keep me"));
    }

    void unusablePathFailsWithoutMovingAnything()
    {
        removeAll();
        // A directory where the file should be makes open fail. It is not treated as damage, so
        // nothing is moved.
        QVERIFY(QDir().mkpath(file()));
        QVERIFY(!Database::instance()->open());
        QVERIFY(QFileInfo(file()).isDir());
        QVERIFY(asideFiles().isEmpty());
        Database::instance()->close();
        // Once the directory is removed, the same instance opens normally.
        QVERIFY(QDir().rmdir(file()));
        QVERIFY(Database::instance()->open());
    }

    void failingSchemaStatementFailsOpen()
    {
        removeAll();
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
            other.setDatabaseName(file());
            QVERIFY(other.open());
            // A view named media makes the schema's media statement fail.
            QVERIFY(QSqlQuery("CREATE VIEW media AS SELECT 1 AS kind", other).isActive());
            other.close();
        }
        QSqlDatabase::removeDatabase("other");
        // Open fails, nothing is set aside, and the view is left as it was.
        QVERIFY(!Database::instance()->open());
        QVERIFY(asideFiles().isEmpty());
        QSqlQuery q("SELECT type FROM sqlite_master WHERE name='media'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("view"));
    }
};

ORVEL_TEST_MAIN(TestDatabaseOpen)
#include "tst_database_open.moc"
