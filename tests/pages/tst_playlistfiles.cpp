/*
 * Runs the playlist reader and writer against real files made under the test environment's home
 * folder. Import rows feed raw bytes to importM3U and compare the name and the entries it appends.
 * Refused files must leave the caller's name and list as they were. Nested and oversized lists
 * must produce the expected notice. Export tests either compare the written bytes or import the
 * result again. initTestCase must run first: it opens the database, sets home and lists, and
 * creates the folders and empty songs that the Windows rows look for.
 */
#include "Database.h"
#include "MediaGen.h"
#include "PlaylistFile.h"
#include "PlaylistsPage.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

// Reading and writing playlist files: both grammars, the entry rules, files
// that cannot be read safely, and exports that must survive a round trip or
// leave the old file when they fail.
class TestPlaylistFiles : public QObject
{
    Q_OBJECT

    QString home;   // stands for /home/u
    // Playlists are written here, so relative entries in import rows resolve against this folder
    // and ".." resolves against home.
    QString lists;  // stands for /home/u/lists

    // True only when the file opened truncated and every byte was written; an empty array still
    // yields an existing empty file, which is what the Windows rows need.
    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    // Returns placeholder text rather than nothing when the file cannot be opened, so a comparison
    // with expected content fails instead of matching by accident.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // Builds a library row of kind audio whose folder is the path up to its last slash, e.g.
    // "/m/song.flac" gives "/m".
    static MediaItem row(const QString& path, const QString& artist, const QString& title, double duration)
    {
        MediaItem m;
        m.path = path;
        m.kind = "audio";
        m.artist = artist;
        m.title = title;
        m.duration = duration;
        m.folder = path.left(path.lastIndexOf('/'));
        return m;
    }

private slots:
    void initTestCase()
    {
        // The database must be open before exportFormat upserts rows and exports look labels and
        // durations up.
        QVERIFY(Database::instance()->open());
        home = TestEnv::current()->root() + "/home/u";
        lists = home + "/lists";
        // Artist holds the b.mp3 that drive-letter entries must find; Playlists holds the list of
        // the "windows forms" row, so its ".." lands in lists.
        QVERIFY(QDir().mkpath(lists + "/Artist") && QDir().mkpath(lists + "/Playlists"));
        // The C++ literal names a file with one real backslash in it; it exists so the reader
        // keeps that backslash instead of splitting on it.
        QVERIFY(writeFile(lists + "/Artist/b.mp3", "") && writeFile(lists + "/AC\\DC.mp3", ""));
    }

    void import_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries");
        const QString l = lists;

        // No entries, and the lowercase "#playlist" line does not set the name, so it comes from
        // the file name with only the last suffix dropped: "a.b.m3u" gives "a.b".
        QTest::newRow("directives only")
            << "a.b.m3u" << QByteArray("#EXTM3U\n#EXTINF:12,A - B\n#playlist:Summer\n#EXTINF:-1,C\n") << "a.b"
            << QStringList();
        // The name is trimmed of the spaces and tab around it, and a relative entry resolves
        // against lists.
        QTest::newRow("playlist name") << "x.m3u8" << QByteArray("#EXTM3U\n#PLAYLIST:  Summer \t\na.mp3\n")
                                       << "Summer" << QStringList{l + "/a.mp3"};
        // A name others chose: no mark turns the program's words after it
        // around, no control character shows, and a long one is cut.
        QTest::newRow("playlist name cleaned")
            << "x.m3u" << "#PLAYLIST:Mix\u202eevil\x1b[31m " + QByteArray(3000, 'P') + "\n/a.mp3\n"
            << "Mixevil[31m " + QString(PlaylistFile::kMaxNameLength - 12, 'P') << QStringList{"/a.mp3"};
        // PLS keys match in any case and with spaces around "=", entries follow line order rather
        // than their numbers, Title lines add no entry, and the upper-case ".PLS" suffix still
        // selects this grammar.
        QTest::newRow("pls in line order")
            << "x.PLS" << QByteArray("[playlist]\nFile2=b.mp3\nTitle2=B\nfile1 = a.mp3\nNumberOfEntries=2\n")
            << "x" << QStringList{l + "/b.mp3", l + "/a.mp3"};
        // The file URL is percent-decoded, and the encoded newline stays inside the resulting
        // name.
        QTest::newRow("file url") << "x.m3u" << QByteArray("file:///tmp/My%20Song%20%C3%A9%0A.mp3\n") << "x"
                                  << QStringList{QString::fromUtf8("/tmp/My Song \xC3\xA9\n.mp3")};
        // Doubled slashes, "." and ".." are resolved, so "/a//b/./c/../d.mp3" becomes
        // "/a/b/d.mp3"; the repeated "../b.flac" is kept twice.
        QTest::newRow("relative and unclean")
            << "x.m3u" << QByteArray("music/a.mp3\n../b.flac\n/a//b/./c/../d.mp3\n../b.flac\n") << "x"
            << QStringList{l + "/music/a.mp3", home + "/b.flac", "/a/b/d.mp3", home + "/b.flac"};
        // http and rtsp links pass unchanged, keeping scheme case and query text, while the udp
        // line is dropped.
        QTest::newRow("network links as written")
            << "x.m3u" << QByteArray("http://h/a.mp3?x=1&y=%20\nRTSP://cam:554/live\nudp://@239.0.0.1:1234\n")
            << "x" << QStringList{"http://h/a.mp3?x=1&y=%20", "RTSP://cam:554/live"};
        // Every scheme here is dropped, including a file URL with a host, leaving only the plain
        // path.
        QTest::newRow("other schemes dropped")
            << "x.m3u"
            << QByteArray("fd://0\nfdclose://3\nav://lavfi:sine\nlavf://x\nedl://a.mp3\nmemory://abc\n"
                          "file://elsewhere/x.mp3\nsmb://h/x\n/kept.mp3\n")
            << "x" << QStringList{"/kept.mp3"};
        // CR endings, blank lines and leading or trailing whitespace are stripped before entries
        // and the name are read.
        QTest::newRow("crlf and indentation")
            << "x.m3u" << QByteArray("#EXTM3U\r\n#PLAYLIST:Road\r\n\r\n  music/a.mp3\r\n\t/abs/b.mp3  \r\n")
            << "Road" << QStringList{l + "/music/a.mp3", "/abs/b.mp3"};
        // A leading byte-order mark does not stop the first line from being read as the name
        // directive.
        QTest::newRow("utf-8 bom") << "x.m3u" << QByteArray("\xEF\xBB\xBF#PLAYLIST:Bom\n/a.mp3\n") << "Bom"
                                   << QStringList{"/a.mp3"};
        // Undecodable bytes on one line do not change how the valid UTF-8 line in the same file is
        // read.
        QTest::newRow("latin-1") << "x.m3u" << QByteArray("/m\xFAsica/caf\xE9.mp3\n/ok/\xC3\xBCn.mp3\n") << "x"
                                 << QStringList{QString::fromUtf8("/m\xC3\xBAsica/caf\xC3\xA9.mp3"),
                                                QString::fromUtf8("/ok/\xC3\xBCn.mp3")};
        // As Windows writes them: a drive path is looked for under the
        // playlist's folder; a name with a backslash that exists stays.
        QTest::newRow("windows separators")
            << "x.m3u" << QByteArray("..\\Artist\\song.mp3\r\nSub\\a.mp3\r\nC:\\Users\\Ana\\Music\\Artist\\b.mp3\r\n"
                                     "AC\\DC.mp3\r\n")
            << "x" << QStringList{home + "/Artist/song.mp3", l + "/Sub/a.mp3", l + "/Artist/b.mp3", l + "/AC\\DC.mp3"};
        // Other Windows forms, from a list kept in a folder beside the
        // music, in another letter case than the disk's.
        QTest::newRow("windows forms")
            << "Playlists/y.m3u" << QByteArray("D:/Users/Ana/Music/Artist/b.mp3\nfile:///C:/Music/ARTIST/B.MP3\n"
                                               "..\\artist\\B.mp3\n")
            << "y" << QStringList{l + "/Artist/b.mp3", l + "/Artist/b.mp3", l + "/Artist/b.mp3"};
        // longest is exactly kMaxLineLength bytes, a slash plus kMaxLineLength-1 letters. The
        // first line is one byte longer and is skipped; the second sits at the limit and is kept;
        // a last line with no newline is still read.
        const QByteArray longest = '/' + QByteArray(PlaylistFile::kMaxLineLength - 1, 'a');
        QTest::newRow("over-long line skipped")
            << "x.m3u" << longest + "a\n" + longest + "\nb.mp3" << "x"
            << QStringList{QString::fromLatin1(longest), l + "/b.mp3"};
    }

    // The list starts with "before", so the comparison also proves importM3U appends rather than
    // replaces.
    void import()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        // file may name a subfolder, as "Playlists/y.m3u" does, which initTestCase created.
        const QString path = lists + '/' + file;
        QVERIFY(writeFile(path, bytes));
        QString name;
        QList<QString> got{"before"};
        QVERIFY(PlaylistsPage::importM3U(path, &name, &got));
        QTEST(name, "name");
        QFETCH(QStringList, entries);
        QCOMPARE(got, QStringList{"before"} + entries);
        QFile::remove(path);
    }

    // Files that are not small regular text files are refused without
    // waiting and without touching the caller's name and list.
    void unreadable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("readable");
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("fifo") << "fifo" << false;
        QTest::newRow("nul byte") << "nul" << false;
        QTest::newRow("over the size limit: its lines within it") << "oversized" << true;
        QTest::newRow("at the size limit") << "limit" << true;
    }

    void unreadable()
    {
        QFETCH(QString, kind);
        const QString dir = lists + "/unreadable-" + kind;
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + "/x.m3u";
        QByteArray sized = "/ok.mp3\n";
        // sized is exactly kMaxFileSize bytes: eight for "/ok.mp3\n" and the rest '#'. "limit"
        // writes it as is; "oversized" adds one newline, so the file goes one byte over while all
        // its lines fall within the limit.
        sized += QByteArray(PlaylistFile::kMaxFileSize - sized.size(), '#');
        // "missing" creates nothing, so the folder exists but x.m3u does not.
        if (kind == "folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "nul")
            QVERIFY(writeFile(path, QByteArray("/a.mp3\n/b\0.mp3\n", 15)));
        else if (kind == "oversized")
            QVERIFY(writeFile(path, sized + '\n'));
        else if (kind == "limit")
            QVERIFY(writeFile(path, sized));

        QString name = "kept";
        QList<QString> entries{"kept"};
        QFETCH(bool, readable);
        QCOMPARE(PlaylistsPage::importM3U(path, &name, &entries), readable);
        // A read file takes its name from "x.m3u"; a refused one leaves "kept" untouched.
        QCOMPARE(name, QString(readable ? "x" : "kept"));
        const QStringList expected = readable ? QStringList{"kept", "/ok.mp3"} : QStringList{"kept"};
        QCOMPARE(entries, expected);
        QDir(dir).removeRecursively();
    }

    // Lists nested too deep and a text budget spent are told by their
    // reason, with what they left out.
    void leftOutTold()
    {
        const QString dir = lists + "/deep";
        QVERIFY(QDir().mkpath(dir));
        // Each l<i> names l<i+1> and then its own song; l4 would lead to l5.m3u, which never
        // exists.
        for (int i = 0; i < 5; ++i)
            QVERIFY(writeFile(dir + QStringLiteral("/l%1.m3u").arg(i), QStringLiteral("l%1.m3u\n/s%1.mp3\n").arg(i + 1).toUtf8()));
        QList<QString> entries;
        PlaylistFile::Outcome outcome;
        QVERIFY(PlaylistFile::read(dir + "/l0.m3u", nullptr, &entries, &outcome));
        // A nested list's entries come before the line after it, so the deepest read list, l3,
        // gives s4 first; l4 is the one too deep and is named in the notice.
        QCOMPARE(entries, (QStringList{"/s4.mp3", "/s3.mp3", "/s2.mp3", "/s1.mp3"}));
        QCOMPARE(PlaylistFile::notice(dir + "/l0.m3u", outcome),
                 QStringLiteral("Playlist aninhada demais ignorada: l4.m3u"));

        // Each half is kMaxTotalBytes/2 + 2 bytes, so a.m3u and b.m3u together exceed the total
        // budget, and nothing after that, including /after.mp3, is added.
        const QByteArray half = QByteArray(PlaylistFile::kMaxTotalBytes / 2 + 1, '#') + '\n';
        QVERIFY(writeFile(dir + "/a.m3u", half) && writeFile(dir + "/b.m3u", half));
        QVERIFY(writeFile(dir + "/top.m3u", "a.m3u\nb.m3u\n/after.mp3\n"));
        entries.clear();
        QVERIFY(PlaylistFile::read(dir + "/top.m3u", nullptr, &entries, &outcome));
        QVERIFY(entries.isEmpty());
        QCOMPARE(PlaylistFile::notice(dir + "/top.m3u", outcome),
                 QStringLiteral("Playlist grande demais, lida só em parte: top.m3u"));

        // big.m3u is kMaxFileSize + 12 bytes; only its leading part is read, which still yields
        // /first.mp3 along with the partial-read notice.
        QVERIFY(writeFile(dir + "/big.m3u", "/first.mp3\n" + QByteArray(PlaylistFile::kMaxFileSize, '#') + '\n'));
        entries.clear();
        QVERIFY(PlaylistFile::read(dir + "/big.m3u", nullptr, &entries, &outcome));
        QCOMPARE(entries, QStringList{"/first.mp3"});
        QCOMPARE(PlaylistFile::notice(dir + "/big.m3u", outcome),
                 QStringLiteral("Playlist grande demais, lida só em parte: big.m3u"));
        QDir(dir).removeRecursively();
    }

    // Durations and labels come from the library, else from the file's
    // tags; local paths and links are written as they are.
    void exportFormat()
    {
        // Expected labels: 245.7 is written as 245; the tab and newline in a title become spaces,
        // giving "A B C"; empty artist and title fall back to the base name with a duration of 0;
        // paths and links unknown to the library get -1 and their name without the last suffix, as
        // in "Road trip.v2".
        Database::instance()->upsertMedia({row("/m/song.flac", "Ana", "Rio, ao vivo", 245.7),
                                           row("/m/untitled.ogg", "", "", 0),
                                           row("/m/ctl.mp3", "", "A\tB\nC", 12.0)});
        const QString path = lists + "/out.m3u";
        QVERIFY(PlaylistsPage::exportM3U(path, {"/m/song.flac", "http://radio.example/live.mp3",
                                                "/m/untitled.ogg", "/m/ctl.mp3", "/m/Road trip.v2.mp3"}));
        const QString tagged = lists + "/tagged.ogg";
        // The generated file is absent from the library, so "Bia - Um" and the duration of 3 can
        // only come from its tags.
        QVERIFY2(MediaGen::audio(tagged, 3.0, {{"title", "Um"}, {"artist", "Bia"}}), qPrintable(MediaGen::lastError()));
        QVERIFY(PlaylistsPage::exportM3U(lists + "/tagged.m3u", {tagged}));
        QCOMPARE(readFile(lists + "/tagged.m3u"), "#EXTM3U\n#EXTINF:3,Bia - Um\n" + tagged.toUtf8() + '\n');
        QCOMPARE(readFile(path), QByteArray("#EXTM3U\n"
                                            "#EXTINF:245,Ana - Rio, ao vivo\n/m/song.flac\n"
                                            "#EXTINF:-1,live\nhttp://radio.example/live.mp3\n"
                                            "#EXTINF:0,untitled\n/m/untitled.ogg\n"
                                            "#EXTINF:12,A B C\n/m/ctl.mp3\n"
                                            "#EXTINF:-1,Road trip.v2\n/m/Road trip.v2.mp3\n"));

        const QString pls = lists + "/out.pls";
        // The .pls suffix selects PLS output, with NumberOfEntries and Version written after the
        // entries.
        QVERIFY(PlaylistsPage::exportM3U(pls, {"/m/song.flac", "http://radio.example/live.mp3"}));
        QCOMPARE(readFile(pls), QByteArray("[playlist]\n"
                                           "File1=/m/song.flac\nTitle1=Ana - Rio, ao vivo\nLength1=245\n"
                                           "File2=http://radio.example/live.mp3\nTitle2=live\nLength2=-1\n"
                                           "NumberOfEntries=2\nVersion=2\n"));
    }

    // Names that a plain line would mangle still come back exactly, and
    // every entry keeps to its two lines.
    void exportRoundTrip()
    {
        const QList<QString> paths{lists + "/line\nfeed.mp3",
                                   lists + "/trailing.mp3 ",
                                   QString::fromUtf8("/m/nbsp\xC2\xA0"),
                                   QString::fromUtf8("/m/\xC3\xBCn\xC3\xAF c\xC3\xB8" "d\xC3\xA9 \xE2\x98\x83.flac"),
                                   "/m/tab\there\r.mp3",
                                   "/m/100% #1?.mp3",
                                   "/m/dup.mp3",
                                   "/m/dup.mp3",
                                   "https://h/a.mp3?x=1"};
        const QString path = lists + "/Mix 1.m3u8";
        QVERIFY(PlaylistsPage::exportM3U(path, paths));
        const QByteArray text = readFile(path);
        // One header line plus an EXTINF line and a location line per path: nine paths give 19
        // newlines, so the newline inside a name must be written in encoded form.
        QCOMPARE(text.count('\n'), 1 + 2 * paths.size());
        // Tabs and carriage returns inside names are encoded too, never written raw.
        QVERIFY(!text.contains('\r') && !text.contains('\t'));

        QString name;
        QList<QString> back;
        QVERIFY(PlaylistsPage::importM3U(path, &name, &back));
        QCOMPARE(name, QString("Mix 1"));
        // Duplicates, trailing spaces and special characters all come back in order, unchanged.
        QCOMPARE(back, paths);

        // Under a PLS name it is written as PLS, which reads back the same.
        const QString pls = lists + "/Mix 2.pls";
        QVERIFY(PlaylistsPage::exportM3U(pls, paths));
        QVERIFY(readFile(pls).startsWith("[playlist]\n"));
        back.clear();
        QVERIFY(PlaylistsPage::importM3U(pls, &name, &back));
        QCOMPARE(name, QString("Mix 2"));
        QCOMPARE(back, paths);
    }

    // A failed export returns false and leaves what was there.
    void failedExport_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("write fails midway") << "limit";
        QTest::newRow("parent is a file") << "parent";
    }

    void failedExport()
    {
        QFETCH(QString, how);
        const QString dir = lists + "/failed-" + how;
        QVERIFY(QDir().mkpath(dir));
        QString target = dir + "/old.m3u";
        QVERIFY(writeFile(target, "#EXTM3U\n#EXTINF:-1,old\n/old.mp3\n"));
        // The target now lies beneath a regular file, so it cannot be created.
        if (how == "parent")
            target += "/new.m3u";
        QList<QString> paths;
        // Two hundred long entries make the output well over the 1024-byte limit set below.
        for (int i = 0; i < 200; ++i)
            paths << QStringLiteral("/music/some/long/folder/name/track %1.mp3").arg(i);

        bool ok = true;
        if (how == "limit") {
            // The file size limit makes the write fail as a full disk would.
            rlimit saved{};
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            rlimit small = saved;
            small.rlim_cur = 1024;
            // By default SIGXFSZ ends the process when a write passes the size limit; ignoring it
            // makes the write fail with an error instead.
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            ok = PlaylistsPage::exportM3U(target, paths);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        } else {
            ok = PlaylistsPage::exportM3U(target, paths);
        }
        QVERIFY(!ok);
        QCOMPARE(readFile(dir + "/old.m3u"), QByteArray("#EXTM3U\n#EXTINF:-1,old\n/old.mp3\n"));
        // Hidden entries are listed too, so a leftover dot-named temporary file would fail the
        // check.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"old.m3u"});
    }
};

ORVEL_TEST_MAIN(TestPlaylistFiles)
#include "tst_playlistfiles.moc"
