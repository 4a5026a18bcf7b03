/*
 * Checks the media table through Database's public calls. Direct SQL is used only for states the
 * API cannot set, such as dates, counts and a refusing trigger. The database stays open from
 * initTestCase, and init empties media before every test. The tests show which calls emit
 * libraryChanged: scan writes through upsertMedia and removeMissing do, while plays, favourites
 * and durations do not. Rows created by ensureMedia or setFavorite exist for lookup but are not
 * returned by media().
 */
#include "Database.h"
#include "Lang.h"
#include "TestEnv.h"

#include <QSignalSpy>
#include <QSqlQuery>

// The media catalogue: how scans, plays and favourites merge into one row,
// and which rows each read returns.
class TestDatabase : public QObject
{
    Q_OBJECT

    Database* db = nullptr;

    // folder is everything before the last slash, so "/m/a/song.flac" gives "/m/a". A path with no
    // slash gives left(-1), which is the whole string.
    static MediaItem item(const QString& path, const QString& kind = "audio", const QString& title = QString())
    {
        MediaItem m;
        m.path = path;
        m.kind = kind;
        m.title = title;
        m.folder = path.left(path.lastIndexOf('/'));
        return m;
    }

    // Runs on Qt's default connection, which these tests take to be the one Database opened.
    static void sql(const QString& text)
    {
        QSqlQuery q;
        QVERIFY2(q.exec(text), qPrintable(text));
    }

    // Keeps the list's order, so the order assertions below are meaningful.
    static QStringList paths(const QList<MediaItem>& list)
    {
        QStringList out;
        for (const MediaItem& m : list)
            out << m.path;
        return out;
    }

private slots:
    void initTestCase()
    {
        db = Database::instance();
        QVERIFY(db->open());
    }

    // Cleared before each test, so the row counts and orders below start from an empty table.
    void init() { sql("DELETE FROM media"); }

    void scanMergeKeepsPlaysFavouriteAndDates()
    {
        QSignalSpy changed(db, &Database::libraryChanged);
        const QString path = "/m/a/song.flac";
        db->ensureMedia(path, "audio", "first");
        // A second ensureMedia on the same path changes neither kind nor title.
        db->ensureMedia(path, "video", "second");
        QCOMPARE(db->mediaByPath(path)->title, QString("first"));
        QCOMPARE(db->mediaByPath(path)->folder, QString("/m/a"));
        // A row made only by ensureMedia is not part of the library listing.
        QVERIFY(db->media("audio").isEmpty());

        db->countPlay(path);
        db->countPlay(path);
        db->setFavorite(path, true);
        db->setDuration(path, 100);
        db->setDuration(path, 200);
        // Fixed dates let the scan below prove that it keeps them.
        sql("UPDATE media SET added_at=1000, last_played=2000");
        // Plays, favourite and duration changes emit no libraryChanged.
        QCOMPARE(changed.count(), 0);

        MediaItem scanned = item(path, "audio", "Tagged");
        scanned.artist = "Artist";
        scanned.year = 1999;
        // Five billion exceeds 32 bits, so the size must be stored as a 64-bit value.
        scanned.size = 5'000'000'000LL;
        db->upsertMedia({scanned});
        QCOMPARE(changed.count(), 1);

        std::optional<MediaItem> row = db->mediaByPath(path);
        QVERIFY(row.has_value());
        QCOMPARE(row->title, QString("Tagged"));
        QCOMPARE(row->artist, QString("Artist"));
        QCOMPARE(row->year, 1999);
        QCOMPARE(row->size, 5'000'000'000LL);
        // The scan carried no duration, so the stored 100 survives. The second setDuration did not
        // replace it either.
        QCOMPARE(row->duration, 100.0);
        QCOMPARE(row->play_count, 2);
        QCOMPARE(row->last_played, 2000);
        QCOMPARE(row->added_at, 1000);
        QVERIFY(row->favorite);
        QCOMPARE(paths(db->media("audio")), QStringList{path});

        // A scan that does carry a duration replaces the stored one.
        scanned.duration = 250;
        db->upsertMedia({scanned});
        QCOMPARE(db->mediaByPath(path)->duration, 250.0);
        db->upsertMedia({});
        // The empty upsert adds no signal: the count of 2 comes from the duration scan alone.
        QCOMPARE(changed.count(), 2);

        // Counting a play for an unknown path creates no row.
        db->countPlay("/m/unknown.mp3");
        QVERIFY(!db->mediaByPath("/m/unknown.mp3").has_value());
    }

    void newRowsGetTheTimeOfTheScan()
    {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        MediaItem dated = item("/m/dated.mp3");
        dated.added_at = 42;
        // A new row with added_at 0 gets the scan time, while an explicit 42 is kept.
        db->upsertMedia({item("/m/new.mp3"), dated});
        QVERIFY(db->mediaByPath("/m/new.mp3")->added_at >= before);
        QCOMPARE(db->mediaByPath("/m/dated.mp3")->added_at, 42);
    }

    void readsFilterAndOrder()
    {
        db->upsertMedia({item("/m/1.mp3", "audio", "b"), item("/m/2.mp3", "audio", "a"),
                         item("/m/3.mp4", "video", "c")});
        db->ensureMedia("http://radio/x", "stream", "x");
        // SQLite's substr is 1-based, so position 4 is the digit: "/m/1.mp3" gets added_at 1. The
        // stream path does not match '/m/%' and is left alone.
        sql("UPDATE media SET added_at=CAST(substr(path, 4, 1) AS INTEGER) WHERE path LIKE '/m/%'");
        sql("UPDATE media SET play_count=3, last_played=10 WHERE path IN ('/m/1.mp3', 'http://radio/x')");
        sql("UPDATE media SET play_count=3, last_played=20 WHERE path='/m/3.mp4'");
        sql("UPDATE media SET play_count=5 WHERE path='/m/2.mp3'");
        sql("UPDATE media SET last_played=5 WHERE path='http://radio/x'");
        db->setFavorite("http://radio/x", true);
        db->setFavorite("/m/1.mp3", true);

        // Newest first and cut to two. A limit of -1 means no cut, and the stream is never listed.
        QCOMPARE(paths(db->recentlyAdded(2)), (QStringList{"/m/3.mp4", "/m/2.mp3"}));
        QCOMPARE(paths(db->recentlyAdded(-1)), (QStringList{"/m/3.mp4", "/m/2.mp3", "/m/1.mp3"}));
        sql("UPDATE media SET added_at=7, album='A', track=CAST(substr(path, 4, 1) AS INTEGER) WHERE path LIKE '/m/%'");
        // With equal added_at, the songs count as one scan and are ordered by album and track.
        QCOMPARE(paths(db->recentlyAdded(-1)), (QStringList{"/m/1.mp3", "/m/2.mp3", "/m/3.mp4"}));   // one scan
        sql("UPDATE media SET added_at=CAST(substr(path, 4, 1) AS INTEGER) WHERE path LIKE '/m/%'");
        // Ordered by plays, then by last play: 2.mp3 has 5 plays; 3.mp4 and 1.mp3 tie at 3 and
        // split by 20 > 10; the stream also has 3 plays but was last played at 5. Streams are
        // included here.
        QCOMPARE(paths(db->mostPlayed(-1)), (QStringList{"/m/2.mp3", "/m/3.mp4", "/m/1.mp3", "http://radio/x"}));
        QCOMPARE(paths(db->mostPlayed(1)), QStringList{"/m/2.mp3"});
        QCOMPARE(paths(db->favorites()), (QStringList{"/m/1.mp3", "http://radio/x"}));
        QCOMPARE(paths(db->media("video")), QStringList{"/m/3.mp4"});
        // The stream was only ensured, so it is not in the library.
        QVERIFY(db->media("stream").isEmpty());

        // Every local path here has 8 characters, so each size is 8e9. This also checks 64-bit
        // sizes in the stamps.
        sql("UPDATE media SET size=length(path) * 1000000000");
        QCOMPARE(db->libraryStamps("audio"), (QHash<QString, FileStamp>{{"/m/1.mp3", {8'000'000'000LL, 0}},
                                                                        {"/m/2.mp3", {8'000'000'000LL, 0}}}));
        QCOMPARE(db->libraryStamps("video"), (QHash<QString, FileStamp>{{"/m/3.mp4", {8'000'000'000LL, 0}}}));
        QVERIFY(db->libraryStamps("stream").isEmpty());
    }

    void removeMissing_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("left");
        const QString a = "/m/Music/a.mp3", b = "/m/Music/sub/b.mp3", c = "/m/Music2/c.mp3",
                      d = "/other/d.mp3";
        // With no folders, every library row of the kind that is not present is removed.
        QTest::newRow("no folders: all absent rows") << QStringList() << QStringList{a} << QStringList{a};
        // Removal matches folder boundaries: /m/Music takes its sub folder but not /m/Music2.
        QTest::newRow("one folder, not its sibling Music2") << QStringList{"/m/Music"} << QStringList() << QStringList{c, d};
        QTest::newRow("sibling folder only")
            << QStringList{"/m/Music2"} << QStringList() << QStringList{a, b, d};
        // A trailing slash on the folder behaves the same as none.
        QTest::newRow("trailing slash") << QStringList{"/m/Music/"} << QStringList{b} << QStringList{b, c, d};
        QTest::newRow("two folders") << QStringList{"/other", "/m/Music/sub"} << QStringList()
                                     << QStringList{a, c};
        QTest::newRow("all present") << QStringList{"/m"} << QStringList{a, b, c, d} << QStringList{a, b, c, d};
    }
    void removeMissing()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, present);
        QFETCH(QStringList, left);
        // The video under /m/Music shows that removal touches only the named kind.
        db->upsertMedia({item("/m/Music/a.mp3"), item("/m/Music/sub/b.mp3"), item("/m/Music2/c.mp3"),
                         item("/other/d.mp3"), item("/m/Music/v.mp4", "video")});
        QSignalSpy changed(db, &Database::libraryChanged);
        db->removeMissing("audio", folders, QSet<QString>(present.begin(), present.end()));
        QStringList actual = paths(db->media("audio"));
        actual.sort();
        QCOMPARE(actual, left);
        // libraryChanged is emitted once when anything was removed, and not at all when nothing
        // was.
        QCOMPARE(changed.count(), left.size() < 4 ? 1 : 0);
        QCOMPARE(db->media("video").size(), 1);
        // Removal only takes a row out of the library. a.mp3 still has its row even in the cases
        // that remove it.
        QVERIFY(db->mediaByPath("/m/Music/a.mp3").has_value());
    }

    void favouriteKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("nullFolder");
        // Favouriting an unknown path creates a row. Kind comes from the extension, in any case.
        // Title is the file name without its last extension, so "Song.live.flac" gives
        // "Song.live". URLs are streams unless the extension names a video, and they get a NULL
        // folder.
        QTest::newRow("local audio") << "/m/Song.live.flac" << "audio" << "Song.live" << false;
        QTest::newRow("local video") << "/m/Film.MKV" << "video" << "Film" << false;
        QTest::newRow("stream") << "http://host/live" << "stream" << "live" << true;
        QTest::newRow("url to a video") << "https://host/clip.mp4" << "video" << "clip" << true;
    }
    void favouriteKinds()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(bool, nullFolder);
        QSignalSpy changed(db, &Database::favoritesChanged);
        QVERIFY(!db->isFavorite(path));
        db->setFavorite(path, true);
        QVERIFY(db->isFavorite(path));
        std::optional<MediaItem> row = db->mediaByPath(path);
        QVERIFY(row.has_value());
        QCOMPARE(row->kind, kind);
        QCOMPARE(row->title, title);
        // A row made by setFavorite is not listed as library media.
        QVERIFY(db->media(kind).isEmpty());
        // init cleared the table, so the favourite's row is the only one.
        QSqlQuery q("SELECT folder IS NULL FROM media");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toBool(), nullFolder);
        db->setFavorite(path, false);
        db->setFavorite(path, false);
        QVERIFY(!db->isFavorite(path));
        QCOMPARE(changed.count(), 3);
    }

    void awkwardPathsRoundTrip()
    {
        // Quotes and separators that SQL text or lists could split on, a newline, non-ASCII text,
        // a name of 4000 characters, and percent signs that resemble format placeholders.
        const QStringList odd = {"/m/it's \"quoted\".mp3", "/m/a, b; c.mp3", "/m/line\nfeed.mp3",
                                 "/m/ação/日本語 ñ.mp3", "/m/" + QString(4000, QChar(u'é')) + ".mp3",
                                 "/m/percent %1 %% ?.mp3"};
        QList<MediaItem> items;
        for (const QString& p : odd)
            items << item(p, "audio", p);
        db->upsertMedia(items);
        for (const QString& p : odd) {
            std::optional<MediaItem> row = db->mediaByPath(p);
            QVERIFY2(row.has_value(), qPrintable(p.left(40)));
            QCOMPARE(row->path, p);
            // The path comes back whole, but the title has newlines turned into spaces and is cut
            // to 1024 characters.
            QCOMPARE(row->title, QString(p).replace('\n', ' ').left(1024));   // a title shows as one line
        }
        QStringList all = paths(db->media("audio"));
        QCOMPARE(QSet<QString>(all.begin(), all.end()), QSet<QString>(odd.begin(), odd.end()));
        // With every path present, nothing is removed, so the odd paths are matched exactly.
        db->removeMissing("audio", {"/m"}, QSet<QString>(odd.begin(), odd.end()));
        QCOMPARE(db->media("audio").size(), odd.size());
    }

    void failedRowLeavesTheLibraryAsItWas()
    {
        db->upsertMedia({item("/m/old.mp3", "audio", "old")});
        // A temporary trigger aborts any insert of bad.mp3, making one row in a batch fail.
        sql("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.media WHEN NEW.path='/m/bad.mp3' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^SQL: .*refused"));
        // bad.mp3 sits in the middle of the batch. Neither the rename before it nor the row after
        // it survives, so the whole batch is rolled back.
        db->upsertMedia({item("/m/old.mp3", "audio", "renamed"), item("/m/bad.mp3"), item("/m/later.mp3")});
        sql("DROP TRIGGER refuse");
        QCOMPARE(paths(db->media("audio")), QStringList{"/m/old.mp3"});
        QCOMPARE(db->mediaByPath("/m/old.mp3")->title, QString("old"));
        // Once the trigger is dropped, the same row goes in alone.
        db->upsertMedia({item("/m/later.mp3")});
        QCOMPARE(db->media("audio").size(), 2);
    }

    void displayTexts()
    {
        MediaItem m = item("/a/b/Song.live.flac");
        QCOMPARE(m.displayTitle(), QString("Song.live"));
        // With no artist, the default text is Portuguese unless the English flag is set. The flag
        // is reset so later tests see the default.
        QCOMPARE(m.displayArtist(), QString("Artista desconhecido"));
        Lang::englishFlag() = true;
        QCOMPARE(m.displayArtist(), QString("Unknown artist"));
        Lang::englishFlag() = false;
        m.title = "T";
        m.artist = "A";
        QCOMPARE(m.displayTitle() + m.displayArtist(), QString("TA"));

        // A library written before tag texts were cut may hold a title of
        // megabytes, with control characters: it is read cut and clean.
        QSqlQuery q;
        QVERIFY(q.prepare("INSERT INTO media (path, kind, title, artist, in_library) VALUES (?, 'audio', ?, ?, 1)"));
        q.addBindValue("/m/huge.mp3");
        // 10 << 20 is 10,485,760 characters, written straight to the table, bypassing upsertMedia.
        q.addBindValue(QString("ctl\x01\n\u202e") + "evil" + QString(10 << 20, 'T'));
        q.addBindValue(QString(10 << 20, 'A'));
        QVERIFY(q.exec());
        // The control characters come back as one space, giving "ctl evil", 8 characters. 1016 T
        // follow, so the title is cut to 1024.
        QCOMPARE(db->mediaByPath("/m/huge.mp3")->title, "ctl evil" + QString(1024 - 8, 'T'));
        QCOMPARE(db->media("audio").value(0).artist, QString(1024, 'A'));
    }
};

ORVEL_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
