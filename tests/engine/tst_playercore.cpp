/*
 * Tests the playback core against a real libmpv. Each slot builds its own core with makeCore,
 * opens media generated into the temporary folder or links served by a local FakeWeb, and polls
 * with the QTRY macros until the core's state matches: queue, path, position, tracks and the
 * signals it emitted. The core learns libmpv's state asynchronously, so most checks wait instead
 * of reading at once. initTestCase makes the shared media once and installs holdRead as
 * LoadedFile's read gate. A test can then arm s_holdRead to stall exactly one load and free it
 * again through s_readRelease.
 */
#include "App.h"
#include "FakeWeb.h"
#include "LoadedFile.h"
#include "MediaGen.h"
#include "PlayerCore.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {
// Each QTRY wait ends as soon as its condition holds, so this bound costs time only when a check
// fails; some slots multiply it for slow, paced or parallel work.
constexpr int kWait = 30000;   // generous: tests share the machine

// Holds the core's reader of a loaded file once, when armed.
std::atomic<bool> s_holdRead{false};
// Starts with no permits, so the reader that acquires it blocks until the test calls release.
QSemaphore s_readRelease;

// Runs as LoadedFile's read gate. exchange tests and disarms the flag in one atomic step, so only
// the first read after arming blocks. The test knows the reader is held when it sees the flag turn
// false.
void holdRead()
{
    if (s_holdRead.exchange(false))
        s_readRelease.acquire();
}

// Reduces a queue to its paths in order, so a whole queue can be checked with one QCOMPARE against
// a QStringList.
QStringList paths(const QList<QueueEntry>& queue)
{
    QStringList list;
    for (const QueueEntry& e : queue)
        list << e.path;
    return list;
}
}  // namespace

// The playback core against the real libmpv (no picture or sound output).
class TestPlayerCore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Paths of media made once in initTestCase and shared by every slot; the cores themselves are
    // never shared.
    QString m_a, m_b, m_c, m_d, m_short, m_mid, m_tracks, m_cover, m_chapters, m_video;

    // Joins a name to the temporary folder without cleaning it; queueMirror builds a "/./" path by
    // hand to check that the core cleans what it is given.
    QString f(const QString& name) const { return m_dir.path() + "/" + name; }

    // Returns the core even when init fails and only warns with the error text, so the test stops
    // at its first check of the core instead of on a null pointer.
    static std::unique_ptr<PlayerCore> makeCore()
    {
        auto core = std::make_unique<PlayerCore>();
        QString error;
        if (!core->init(&error))
            qWarning() << "init failed:" << error;
        return core;
    }

    // The title tag comes back as mediaTitle, e.g. "Curto" in fileLoadedSeesNewFile.
    static bool makeAudio(const QString& path, double seconds, const QString& title)
    {
        return MediaGen::audio(path, seconds, {{"title", title}});
    }

    // Gives an empty array when the file cannot be opened, so a missing file turns into an empty
    // body served, not a failure here.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        m_a = f("a.mp3"), m_b = f("b.mp3"), m_c = f("c.mp3"), m_d = f("d.mp3");
        m_short = f("short.mp3"), m_mid = f("mid.mp3");
        // Four ten-second songs for the queue tests, plus a 1-second and a 2-second file for tests
        // that need a file to end soon.
        for (const auto& [p, s, t] : {std::tuple{m_a, 10.0, "Um"}, {m_b, 10.0, "Dois"}, {m_c, 10.0, "Tres"},
                                      {m_d, 10.0, "Quatro"}, {m_short, 1.0, "Curto"}, {m_mid, 2.0, "Medio"}})
            QVERIFY2(makeAudio(p, s, t), qPrintable(MediaGen::lastError()));

        // One video, two audio and one subtitle track: the four that trackLists counts. The second
        // audio title is empty, so its label starts with the language alone.
        MediaGen::Spec tracks;
        tracks.video = true;
        tracks.seconds = 3;
        tracks.audioTracks = 2;
        tracks.audioLanguages = {"por", "eng"};
        tracks.audioTitles = {"Principal", ""};
        tracks.subtitle = true;
        m_tracks = f("tracks.mkv");
        QVERIFY2(MediaGen::make(m_tracks, tracks), qPrintable(MediaGen::lastError()));

        // A song with an attached picture; it gives two tracks, and the picture must not count as
        // video.
        MediaGen::Spec cover;
        cover.cover = true;
        m_cover = f("cover.mp3");
        QVERIFY2(MediaGen::make(m_cover, cover), qPrintable(MediaGen::lastError()));

        // Chapter marks at 0, 1.5 and 3 seconds in a 4-second file; chapters() checks the second
        // and third.
        MediaGen::Spec chapters;
        chapters.seconds = 4;
        chapters.chapters = {{0, "Abertura"}, {1.5, "Meio"}, {3, "Fim"}};
        m_chapters = f("chapters.mkv");
        QVERIFY2(MediaGen::make(m_chapters, chapters), qPrintable(MediaGen::lastError()));

        m_video = f("video.mp4");
        QVERIFY2(MediaGen::video(m_video, 3), qPrintable(MediaGen::lastError()));
        // Installed last, after the media are made. s_holdRead starts false, so every read passes
        // until a test arms it.
        LoadedFile::setReadGate(holdRead);
    }

    // ORVEL_OPT parts are split on ';' (empty parts skipped) and on the first
    // '='; hardware decoding follows the mirror.
    void optionsAndVideoModes()
    {
        // Restored right after init, so the extra option reaches only this core and not the cores
        // of later slots.
        const QByteArray saved = qgetenv("ORVEL_OPT");
        // ";;" adds two empty parts that must be skipped; "title=a=b" splits at its first '='
        // only, so the title reads back as "a=b".
        qputenv("ORVEL_OPT", saved + ";;title=a=b");
        auto core = makeCore();
        qputenv("ORVEL_OPT", saved);
        const MpvHandle h = core->handle();
        QVERIFY(!h.isNull());
        QCOMPARE(h.getString("title"), QString("a=b"));
        QCOMPARE(h.getString("hwdec"), QString("no"));   // ORVEL_HWDEC
        QCOMPARE(h.getString("keep-open"), QString("yes"));
        // Traced below: mirror on gives "auto-copy-safe" whether or not hardware decoding is on;
        // mirror off with it on gives "auto-safe"; with it off, "no".
        core->setMirror(true);
        QVERIFY(h.getString("vf").contains("hflip"));
        QCOMPARE(h.getString("hwdec"), QString("auto-copy-safe"));
        core->setHwdec(true);
        QCOMPARE(h.getString("hwdec"), QString("auto-copy-safe"));
        core->setMirror(false);
        QVERIFY(!h.getString("vf").contains("hflip"));
        QCOMPARE(h.getString("hwdec"), QString("auto-safe"));
        core->setHwdec(false);
        QCOMPARE(h.getString("hwdec"), QString("no"));
    }

    void queueMirror()
    {
        auto core = makeCore();
        PlayerCore& p = *core;
        // Start index 7 on a three-entry queue ends at position 2, the last entry, and the "/./"
        // path is compared as m_a once cleaned.
        p.openFiles({m_dir.path() + "/./a.mp3", m_b, m_c}, 7);
        QTRY_COMPARE_WITH_TIMEOUT(paths(p.queue()), (QStringList{m_a, m_b, m_c}), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(p.playlistPos(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.queue().value(2).current, kWait);

        // Start -1 plays from the first entry. The empty middle title gives no name, and the given
        // names are kept beside the queue libmpv reports.
        p.openFiles({m_a, m_b, m_c}, -1, {"Canal A", "", "Canal C"});
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), m_a, kWait);
        p.playIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), m_b, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!p.isIdle(), kWait);
        p.enqueue({m_d});
        QTRY_COMPARE_WITH_TIMEOUT(paths(p.queue()), (QStringList{m_a, m_b, m_c, m_d}), kWait);
        QCOMPARE(p.queue().value(0).title, QString("Canal A"));   // the names outlive a read-back
        QCOMPARE(p.givenTitle(m_c), QString("Canal C"));
        // Both files go right after the playing entry (m_b at index 1), in the order given.
        p.playNextInQueue({m_short, m_mid});
        const QStringList afterNext{m_a, m_b, m_short, m_mid, m_c, m_d};
        QTRY_COMPARE_WITH_TIMEOUT(paths(p.queue()), afterNext, kWait);
        // Moving entry 0 to 3 puts m_a before the entry that stood at 3 (m_mid), so it ends at
        // index 2. m_b, which was playing at 1, moves to 0.
        p.moveIndex(0, 3);
        QTRY_COMPARE_WITH_TIMEOUT(paths(p.queue()), (QStringList{m_b, m_short, m_a, m_mid, m_c, m_d}), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(p.playlistPos(), 0, kWait);
        // Index 5 is m_d, the last entry.
        p.removeIndex(5);
        QTRY_COMPARE_WITH_TIMEOUT(paths(p.queue()), (QStringList{m_b, m_short, m_a, m_mid, m_c}), kWait);
        p.playIndex(2);
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), m_a, kWait);
        p.removeIndex(0);   // before the current entry: the position follows
        QTRY_COMPARE_WITH_TIMEOUT(paths(p.queue()), (QStringList{m_short, m_a, m_mid, m_c}), kWait);
        QCOMPARE(p.playlistPos(), 1);
        QVERIFY(p.queue().value(1).current);
        p.prev();   // early in the file: the entry before
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), m_short, kWait);
        p.setPaused(true);
        // Clearing keeps only the playing entry, so the queue shrinks to m_short at position 0.
        p.clearQueue();
        QTRY_COMPARE_WITH_TIMEOUT(paths(p.queue()), QStringList{m_short}, kWait);
        QCOMPARE(p.playlistPos(), 0);
    }

    // fileEnded carries the path, the reason, the position reached and the length. The 1-second
    // file ends with "eof" and a length of 1.0 (10 tenths); replacing the queue ends m_a with
    // "stop" and its 10-second length.
    void fileEndedReports()
    {
        auto core = makeCore();
        PlayerCore& p = *core;
        QSignalSpy ended(&p, &PlayerCore::fileEnded);
        QSignalSpy errors(&p, &PlayerCore::errorMessage);
        p.openFiles({m_short, m_a});
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kWait);
        QCOMPARE(ended[0][0].toString(), m_short);
        QCOMPARE(ended[0][1].toString(), QString("eof"));
        QVERIFY2(ended[0][2].toDouble() > 0.3, qPrintable(ended[0][2].toString()));
        QCOMPARE(qRound(ended[0][3].toDouble() * 10), 10);

        QTRY_VERIFY_WITH_TIMEOUT(p.path() == m_a && p.position() > 0.2, kWait);
        p.openFiles({m_b});
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, kWait);
        QCOMPARE(ended[1][0].toString(), m_a);
        QCOMPARE(ended[1][1].toString(), QString("stop"));
        QVERIFY(ended[1][2].toDouble() > 0.2);
        QCOMPARE(qRound(ended[1][3].toDouble()), 10);

        QTRY_COMPARE_WITH_TIMEOUT(p.path(), m_b, kWait);
        const QString missing = f("missing.mp3");
        p.openFiles({missing});
        // Opening a missing file gives two ends: m_b, which it replaced, then the missing file
        // with "error" and zero position and length. It also gives exactly one error message,
        // which names the file.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 4, kWait);
        QCOMPARE(ended[2][0].toString(), m_b);
        QCOMPARE(ended[3][0].toString(), missing);
        QCOMPARE(ended[3][1].toString(), QString("error"));
        QCOMPARE(ended[3][2].toDouble(), 0.0);
        QCOMPARE(ended[3][3].toDouble(), 0.0);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0][0].toString().startsWith("Não foi possível abrir: missing.mp3 ("),
                 qPrintable(errors[0][0].toString()));

        // A file opened while the one before is still read at its load:
        // each end, with its position, is its own entry's.
        const auto unhold = qScopeGuard([] { s_holdRead = false, s_readRelease.release(); });
        // fileLoaded must name only the file that actually loaded; c is never reported loaded.
        QStringList loadedPaths;
        connect(&p, &PlayerCore::fileLoaded, this, [&] { loadedPaths << p.path(); });
        // Armed before opening c, so c's load stalls in holdRead. The wait below sees the flag
        // drop once the reader is held.
        s_holdRead = true;
        p.openFiles({m_c});
        QTRY_VERIFY_WITH_TIMEOUT(!s_holdRead, kWait);   // the reader is held
        // Opened while c's read is stalled; libmpv's own path moves to d before c's read is
        // released.
        p.openFiles({m_d});
        QTRY_COMPARE_WITH_TIMEOUT(p.handle().getString("path"), m_d, kWait);
        s_readRelease.release();
        QTRY_VERIFY_WITH_TIMEOUT(p.path() == m_d && p.position() > 0.2, kWait);
        p.stop();
        // Ends come in order, c then d, and d's end keeps d's position and 10-second length rather
        // than values left over from c.
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 6, kWait);
        QCOMPARE(ended[4][0].toString(), m_c);
        QCOMPARE(ended[5][0].toString(), m_d);
        QVERIFY(ended[5][2].toDouble() > 0.2);
        QCOMPARE(qRound(ended[5][3].toDouble()), 10);
        QCOMPARE(loadedPaths, QStringList{m_d});
    }

    // libmpv steps through a long queue of links to a closed port, each
    // failing at once; the event loop keeps turning meanwhile.
    void failingQueueKeepsLoopTurning()
    {
        // Enough that one drain without turns would far pass the bound below.
        constexpr int kEntries = 4000;
        // Listening and then closing leaves a local port with nothing behind it, so every link is
        // refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        auto core = makeCore();
        QStringList links;
        for (int i = 0; i < kEntries; ++i)
            links << QStringLiteral("http://127.0.0.1:%1/gone.ts?n=%2").arg(port).arg(i);
        // sinceTurn counts the ends handled since the last timer tick. most keeps the largest such
        // burst, checked against 300 of the 4000 entries.
        int ended = 0, sinceTurn = 0, most = 0;
        connect(core.get(), &PlayerCore::fileEnded, this, [&] { ++ended, ++sinceTurn; });
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&] { most = qMax(most, sinceTurn), sinceTurn = 0; });
        // A zero-interval timer fires on each turn of the event loop, so its ticks show whether
        // the loop turned between ends.
        turn.start(0);
        core->openFiles(links);
        QTRY_COMPARE_WITH_TIMEOUT(ended, kEntries, 6 * kWait);
        QVERIFY2(most <= 300, qPrintable(QString::number(most)));
        // Failed entries stay in the queue; all 4000 remain.
        QCOMPARE(core->queue().size(), kEntries);
    }

    // libmpv sends the new file's properties after file-loaded; the core has
    // them already when it says the file is loaded, and the position of the
    // file before is gone.
    void fileLoadedSeesNewFile()
    {
        auto core = makeCore();
        QStringList seen;
        connect(core.get(), &PlayerCore::fileLoaded, this, [&] {
            const PlayerCore& p = *core;
            // Each load is recorded as title, rounded length, file name, queue position, video
            // flag, chapter count and whether the position starts near 0. Files without a title
            // tag show their file name as title.
            seen << QStringLiteral("%1 %2 %3 %4 video=%5 chapters=%6 start=%7")
                        .arg(p.mediaTitle()).arg(qRound(p.duration()))
                        .arg(QFileInfo(p.path()).fileName()).arg(p.playlistPos())
                        .arg(int(p.hasVideo())).arg(p.chapters().size()).arg(int(p.position() < 0.5));
        });
        core->openFiles({m_short, m_video, m_chapters});
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 3, kWait);
        QCOMPARE(seen, (QStringList{"Curto 1 short.mp3 0 video=0 chapters=0 start=1",
                                    "video.mp4 3 video.mp4 1 video=1 chapters=0 start=1",
                                    "chapters.mkv 4 chapters.mkv 2 video=0 chapters=3 start=1"}));
        QCOMPARE(core->title(), QString("chapters.mkv"));
    }

    // Live or finite is what a stream says and where its entry came from,
    // never its pace. Live: a station (its entry came from the radio page),
    // ICY headers or titles (a Latin-1 title reads right), a length no audio
    // has, an HLS list without its end. Anything else is a file: finite
    // files keep their length over HTTP, chunked, without byte ranges or as
    // a finished HLS list; an endless link opened by hand has none.
    void streamsLiveOrFinite()
    {
        // The 2-second mp3 is written without a Xing header or ID3 tag, so it carries no length of
        // its own; it is then served repeated endlessly.
        const QString raw = f("raw.mp3"), fixed = f("fixed.mp3"), hls = f("hls"), ts = f("fixed.ts");
        QVERIFY(QDir().mkpath(hls));
        QVERIFY2(MediaGen::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "2", "-c:a", "libmp3lame",
                                   "-b:a", "64k", "-write_xing", "0", "-id3v2_version", "0", raw})
                     && MediaGen::audio(fixed, 6.0)
                     && MediaGen::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "8", "-c:a", "aac", "-f",
                                          "hls", "-hls_time", "1", "-hls_list_size", "0", "-hls_segment_filename",
                                          hls + "/%02d.ts", hls + "/vod.m3u8"})
                     && MediaGen::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "6", "-c:a", "aac", "-f",
                                          "mpegts", ts}),
                 qPrintable(MediaGen::lastError()));
        const QByteArray frames = readAll(raw);
        // An ICY metadata block: its length in 16-byte units, then the text padded.
        const QByteArray title = '\x02' + QByteArray("StreamTitle='Can\xe7\xe3o';").leftJustified(32, '\0');
        const QString host = QStringLiteral("127.0.0.1");
        FakeWeb web;
        QVERIFY(web.start());
        web.answerEndless(host, "/radio", frames);
        // The content type is written into the head as given: it carries the
        // ICY interval too, one whole copy of the frames between titles.
        web.answerEndless(host, "/icy", frames + title,
                          "audio/mpeg\r\nicy-metaint: " + QByteArray::number(frames.size()));
        // Same endless body with a huge length; the icy-name header makes this row a station too.
        web.answerEndless(host, "/sized-radio", frames, "audio/mpeg\r\nContent-Length: 2147483647\r\nicy-name: Radio");
        web.answerEndless(host, "/fake-length", frames, "audio/mpeg\r\nContent-Length: 2147483647");
        web.answer(host, "/fixed.mp3", 200, readAll(fixed), "audio/mpeg");
        web.answerUnsized(host, "/chunked.mp3", readAll(fixed), "audio/mpeg", true);
        web.answer(host, "/fixed.ts", 200, readAll(ts), "video/mp2t");   // FakeWeb serves no byte ranges
        for (const QString& name : QDir(hls).entryList(QDir::Files))
            web.answer(host, "/" + name, 200, readAll(hls + "/" + name),
                       name.endsWith(".ts") ? "video/mp2t" : "application/vnd.apple.mpegurl");
        // The live list: three segments, one further on at every reload, without an end.
        const QStringList segments = QDir(hls).entryList({"*.ts"});
        // Index of the first segment listed. It advances once per request but stops at size minus
        // 3, so the list keeps three segments and never gets an end mark.
        int first = 0;
        connect(&web, &FakeWeb::requestReceived, this, [&](const FakeWeb::Request& r) {
            if (r.path != "/live.m3u8")
                return;
            QByteArray list = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:"
                + QByteArray::number(first) + "\n";
            for (const QString& name : segments.mid(first, 3))
                list += "#EXTINF:1.0,\n" + name.toUtf8() + "\n";
            web.answer(host, r.path, 200, list, "application/vnd.apple.mpegurl");
            first = qMin(first + 1, int(segments.size()) - 3);
        });
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(web.serverPort());
        auto core = makeCore();
        QSignalSpy loaded(core.get(), &PlayerCore::fileLoaded);

        // Row fields: path, whether the entry comes from the station page, expected live flag,
        // expected length (0 for none) and expected stream title. "/radio" appears twice: live as
        // a station, a file with no length when opened by hand.
        for (const auto& [path, station, live, length, streamTitle] :
             {std::tuple{"/radio", true, true, 0, ""}, {"/icy", false, true, 0, "Canção"},
              {"/sized-radio", false, true, 0, ""}, {"/fake-length", false, true, 0, ""},
              {"/live.m3u8", false, true, 0, ""}, {"/radio", false, false, 0, ""},
              {"/chunked.mp3", false, false, 6, ""}, {"/fixed.ts", false, false, 6, ""},
              {"/fixed.mp3", false, false, 6, ""}, {"/vod.m3u8", false, false, 8, ""}}) {
            const QString what = QString("%1%2").arg(path, station ? " (station)" : "");
            loaded.clear();
            core->openFiles({base + path}, 0, {}, station);
            QVERIFY2(QTest::qWaitFor([&] { return loaded.count() == 1; }, kWait), qPrintable(what));
            // Two seconds played before checking, so the length and live flag have settled from
            // the stream itself.
            QTRY_VERIFY2_WITH_TIMEOUT(core->position() > 2, qPrintable(what), kWait);
            QTRY_VERIFY2_WITH_TIMEOUT(qAbs(core->duration() - length) < 1 && core->isLive() == live,
                                      qPrintable(QString("%1: %2").arg(what).arg(core->duration())), kWait);
            QTRY_COMPARE_WITH_TIMEOUT(core->streamTitle(), QString(streamTitle), kWait);
        }
        // The loop leaves the last row loaded: the finished HLS list, which must seek within its 8
        // seconds.
        core->seekAbsolute(4);   // the finished HLS list seeks
        QTRY_VERIFY_WITH_TIMEOUT(core->position() >= 4, kWait);
        QCOMPARE(qRound(core->duration()), 8);
    }

    // How streams end, each row in a core of its own, all at once. A song a
    // server sends chunked without its length, whatever its pace, plays
    // once and gives way to the next entry, with the length it reached. A
    // live stream whose server closes says so and is loaded again once,
    // wherever it stands in the queue (the next station is not opened
    // ahead), and then waits there; a file with a
    // length cut short says so and is not loaded again.
    void streamEnds()
    {
        // Written without a Xing header or ID3 tag, so the 8-second length is known only by
        // playing it through.
        const QString song = f("song8.mp3");
        QVERIFY2(MediaGen::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "8", "-c:a", "libmp3lame",
                                   "-b:a", "64k", "-write_xing", "0", "-id3v2_version", "0", song}),
                 qPrintable(MediaGen::lastError()));
        const QByteArray body = readAll(song);
        constexpr int kRate = 8 * 1024;   // 64 kbit/s: its playing pace
        const QString host = QStringLiteral("127.0.0.1");
        FakeWeb web;
        QVERIFY(web.start());
        web.answerUnsized(host, "/paced", body, "audio/mpeg", true, kRate);
        web.answerUnsized(host, "/paced4x", body, "audio/mpeg", true, 4 * kRate);
        web.answerUnsized(host, "/head", body, "audio/mpeg", true, kRate, 4 * kRate);
        web.answerUnsized(host, "/icy-drop", body, "audio/mpeg\r\nicy-name: Radio", false, kRate, 4 * kRate);
        web.answerUnsized(host, "/station-drop", body, "audio/mpeg", false, kRate, 4 * kRate);
        web.answerUnsized(host, "/cut", body.left(body.size() * 2 / 5),
                          "audio/mpeg\r\nContent-Length: " + QByteArray::number(body.size()), false);
        // lost and requests are the expected connectionLost count and number of requests to the
        // path. Each row holds its own core and spies through unique_ptr, since a QSignalSpy
        // cannot be copied.
        struct Row {
            const char* path;
            bool station;
            int lost, requests;
            bool next;   // the next entry plays after it
            std::unique_ptr<PlayerCore> core;
            std::unique_ptr<QSignalSpy> lostSpy, ended;
        };
        // Traced from the expectations: the two dropping live rows close, load once more (2
        // requests, 2 losses), close again and stay paused at the end; "/cut" reports one loss on
        // one request and moves on.
        Row rows[] = {{"/paced", false, 0, 1, true, {}, {}, {}},        {"/paced4x", false, 0, 1, true, {}, {}, {}},
                      {"/head", false, 0, 1, true, {}, {}, {}},         {"/icy-drop", false, 2, 2, false, {}, {}, {}},
                      {"/station-drop", true, 2, 2, false, {}, {}, {}}, {"/cut", false, 1, 1, true, {}, {}, {}}};
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(web.serverPort());
        for (Row& row : rows) {
            row.core = makeCore();
            row.lostSpy = std::make_unique<QSignalSpy>(row.core.get(), &PlayerCore::connectionLost);
            row.ended = std::make_unique<QSignalSpy>(row.core.get(), &PlayerCore::fileEnded);
            // Station rows get a next station that FakeWeb never serves and that must never be
            // requested.
            const QString next = row.station ? base + "/next-station" : m_short;
            row.core->openFiles({base + row.path, next}, 0, {}, row.station);
        }
        // Counts the requests for one path in FakeWeb's log.
        const auto requests = [&](const char* path) {
            return std::count_if(web.requests().cbegin(), web.requests().cend(),
                                 [path](const FakeWeb::Request& r) { return r.path == path; });
        };
        for (Row& row : rows) {
            const QString url = base + row.path;
            if (row.next) {
                // Tripled bound: all six cores play at once and the paced rows take real time. The
                // first end must be the link itself with "eof" and a length near 8 seconds.
                QTRY_COMPARE_WITH_TIMEOUT(row.core->path(), m_short, 3 * kWait);
                QCOMPARE(row.ended->first().at(0).toString() + row.ended->first().at(1).toString(), url + "eof");
                QVERIFY2(qAbs(row.ended->first().at(3).toDouble() - 8) < 0.5, row.path);
            } else {
                QTRY_VERIFY2_WITH_TIMEOUT(row.lostSpy->count() == row.lost && row.core->isPaused()
                                              && row.core->handle().getFlag("eof-reached", false),
                                          row.path, 3 * kWait);
                QCOMPARE(row.core->path(), url);   // held, not given way to the next entry
            }
            QVERIFY2(row.lostSpy->count() == row.lost, row.path);
            QVERIFY2(requests(row.path) == row.requests, row.path);
        }
        QCOMPARE(requests("/next-station"), 0);   // not opened ahead
    }

    // The file pauses at its end with eof-reached set; toggling pause there starts it again from
    // the beginning, so the position drops back below 1.5.
    void togglePauseAtEnd()
    {
        auto core = makeCore();
        core->openFiles({m_mid});
        QTRY_VERIFY_WITH_TIMEOUT(core->isPaused() && core->handle().getFlag("eof-reached", false), kWait);
        QVERIFY(core->position() > 1.5);
        core->togglePause();
        QTRY_VERIFY_WITH_TIMEOUT(!core->isPaused(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(core->position() < 1.5, kWait);
    }

    void trackLists()
    {
        auto core = makeCore();
        PlayerCore& p = *core;
        QSignalSpy loaded(&p, &PlayerCore::fileLoaded);
        p.openFiles({m_tracks});
        // Complete at the load: libmpv's own track-list changes pass
        // through lists with no track selected yet.
        QVERIFY(loaded.wait(kWait));
        // Four tracks: one video, two audio and one subtitle.
        QCOMPARE(p.tracks().size(), 4);
        p.setPaused(true);
        QVERIFY(p.hasVideo());
        const QList<MediaTrack> audio = p.tracksOfType("audio");
        QCOMPARE(audio.size(), 2);
        QCOMPARE(audio[0].label(), QString("Principal [por]  ·  aac 1ch"));
        QCOMPARE(audio[1].label(), QString("eng  ·  aac 1ch"));
        QVERIFY(audio[0].selected);
        const QList<MediaTrack> subs = p.tracksOfType("sub");
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0].label(), QString("por  ·  subrip"));
        QCOMPARE(p.tracksOfType("video").size(), 1);

        // Selecting the second audio track and then cycling moves the selection off it. Subtitle
        // id 0 turns subtitles off, which libmpv shows as sid "no".
        p.setTrack("audio", audio[1].id);
        QTRY_VERIFY_WITH_TIMEOUT(p.tracksOfType("audio").value(1).selected, kWait);
        p.cycleTrack("audio");
        QTRY_VERIFY_WITH_TIMEOUT(!p.tracksOfType("audio").value(1).selected, kWait);
        p.setTrack("sub", 0);
        QTRY_VERIFY_WITH_TIMEOUT(!p.tracksOfType("sub").value(0).selected, kWait);
        QCOMPARE(p.handle().getString("sid"), QString("no"));

        QFile srt(f("extra.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:02,000\nextra\n\n");
        srt.close();
        // An added subtitle file becomes a second, external, selected track, and its label ends in
        // a suffix marking it as a file.
        p.addSubtitle(srt.fileName());
        QTRY_COMPARE_WITH_TIMEOUT(p.tracksOfType("sub").size(), 2, kWait);
        const MediaTrack ext = p.tracksOfType("sub").value(1);
        QVERIFY(ext.external && ext.selected);
        QVERIFY2(ext.label().endsWith("  (arquivo)"), qPrintable(ext.label()));
        p.setSecondarySub(subs[0].id);
        // Read back without waiting, so the secondary subtitle is set on libmpv at once.
        QCOMPARE(p.handle().getString("secondary-sid"), QString::number(subs[0].id));
    }

    void coverArtIsNotVideo()
    {
        auto core = makeCore();
        // The picture must not change video presence; the spy stays empty for the song and gets
        // exactly one true for the real video that follows.
        QSignalSpy presence(core.get(), &PlayerCore::videoPresenceChanged);
        core->openFiles({m_cover});
        QTRY_COMPARE_WITH_TIMEOUT(core->tracks().size(), 2, kWait);
        QVERIFY(!core->hasVideo());
        QVERIFY(core->tracksOfType("video").isEmpty());
        QVERIFY(presence.isEmpty());
        // The codec is known once the decoder runs, which may be after the
        // track list on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(core->mediaInfo().contains("Áudio"), kWait);
        const QString info = core->mediaInfo();
        QVERIFY(info.contains("Duração"));
        QVERIFY(!info.contains("Resolução"));
        core->openFiles({m_video});
        QTRY_COMPARE_WITH_TIMEOUT(presence.size(), 1, kWait);
        QCOMPARE(presence[0][0].toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(core->mediaInfo().contains("320 × 240"), kWait);
    }

    void chapters()
    {
        auto core = makeCore();
        core->openFiles({m_chapters});
        QTRY_COMPARE_WITH_TIMEOUT(core->chapters().size(), 3, kWait);
        core->setPaused(true);
        const QList<Chapter> c = core->chapters();
        QCOMPARE(c[1].title, QString("Meio"));
        QCOMPARE(c[1].time, 1.5);
        QCOMPARE(c[2].title, QString("Fim"));
        core->nextChapter(true);
        QTRY_VERIFY_WITH_TIMEOUT(core->position() >= 1.4, kWait);
    }

    // A FIFO under a subtitle name beside a song would hold libmpv's loading
    // for good; the song plays, and a plain subtitle beside it still loads.
    void fifoSubtitleBesideSong()
    {
        // Folder of its own, so the FIFO and subtitle sit beside this song only. Exactly one
        // subtitle track, the external srt, must load.
        QTemporaryDir dir;
        const QString song = dir.path() + "/song.mp3";
        QVERIFY2(makeAudio(song, 3, "Fifo"), qPrintable(MediaGen::lastError()));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.path() + "/song.lrc").constData(), 0600), 0);
        QFile srt(dir.path() + "/song.en.srt");
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:02,000\nolá\n\n");
        srt.close();
        auto core = makeCore();
        QSignalSpy loaded(core.get(), &PlayerCore::fileLoaded);
        core->openFiles({song});
        QVERIFY(loaded.wait(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(core->position() > 0.3, kWait);
        const QList<MediaTrack> subs = core->tracksOfType("sub");
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0].external);
    }

    void abLoopClearedOnNextFile()
    {
        auto core = makeCore();
        PlayerCore& p = *core;
        QSignalSpy ab(&p, &PlayerCore::abLoopChanged);
        p.openFiles({m_a, m_b});
        QTRY_VERIFY_WITH_TIMEOUT(p.position() > 0.2, kWait);
        // The first press sets A at the position reached; after playing on, the second sets B past
        // it.
        p.cycleAbLoop();
        QTRY_VERIFY_WITH_TIMEOUT(p.abLoopA() >= 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(p.position() > p.abLoopA() + 0.2, kWait);
        p.cycleAbLoop();
        QTRY_VERIFY_WITH_TIMEOUT(p.abLoopB() > p.abLoopA(), kWait);
        ab.clear();
        // Moving to the next file clears both points in the core (-1) and in libmpv ("no"), with
        // at least one change signal for each.
        p.next();
        QTRY_COMPARE_WITH_TIMEOUT(p.path(), m_b, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(ab.size() >= 2, kWait);   // the engine's points went too
        QCOMPARE(p.abLoopA(), -1.0);
        QCOMPARE(p.abLoopB(), -1.0);
        QCOMPARE(p.handle().getString("ab-loop-a"), QString("no"));
        QCOMPARE(p.handle().getString("ab-loop-b"), QString("no"));

        // Two presses with no events handled between them (a busy GUI
        // thread) still set A, then B after it.
        QTRY_VERIFY_WITH_TIMEOUT(p.position() > 0.2, kWait);
        // The sleep blocks the event loop between presses. The check reads libmpv directly, so B
        // must be set after A without the core first hearing of A.
        p.cycleAbLoop();
        QThread::msleep(300);
        p.cycleAbLoop();
        QVERIFY(p.handle().getDouble("ab-loop-b", -1) > p.handle().getDouble("ab-loop-a", -1));
        QTRY_VERIFY_WITH_TIMEOUT(p.abLoopA() >= 0 && p.abLoopB() >= 0, kWait);
    }

    // A turn given to one picture stays with it; the next file, a phone
    // clip turned by its own tag, stands as its tag says and is told so.
    void rotationStaysWithItsFile()
    {
        // Copies the video without re-encoding and tags its stream with a quarter turn.
        const QString phone = f("phone.mp4");
        QVERIFY2(MediaGen::ffmpeg({"-i", m_video, "-c", "copy", "-metadata:s:v", "rotate=90", phone}),
                 qPrintable(MediaGen::lastError()));
        auto core = makeCore();
        PlayerCore& p = *core;
        // With nothing open, rotation returns -1; on m_video one call turns it to 90.
        QCOMPARE(p.rotateVideo(), -1);   // nothing open: nothing to turn
        p.openFiles({m_video, phone});
        QTRY_VERIFY_WITH_TIMEOUT(p.isLoaded() && p.hasVideo(), kWait);
        QCOMPARE(p.rotateVideo(), 90);
        QCOMPARE(p.handle().getString("video-rotate"), QString("90"));
        // The turn stays with m_video: the phone clip starts at libmpv rotation 0 with no turn of
        // the user's own. Its info lists the turned size with the stored size beside it.
        p.next();
        QTRY_VERIFY_WITH_TIMEOUT(p.path() == phone && p.isLoaded(), kWait);
        QCOMPARE(p.handle().getString("video-rotate"), QString("0"));
        QCOMPARE(p.userRotation(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(p.mediaInfo().contains(QString("240 × 320")), kWait);
        QVERIFY(p.mediaInfo().contains(QString("320 × 240)")));   // the stored size beside the turn
    }

    void screenshotFile()
    {
        auto core = makeCore();
        const QString shots = f("shots");
        App::set("video/screenshotDir", shots);
        core->openFiles({m_video});
        QTRY_VERIFY_WITH_TIMEOUT(core->hasVideo() && core->duration() > 0, kWait);
        core->setPaused(true);
        core->seekAbsolute(1.2);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(core->position() - 1.2) < 0.1, kWait);
        // The returned path must lie in the configured folder and match the pattern of the file
        // name, paused time and six digits. The size is polled because the PNG may still be
        // written after the call returns.
        const QString file = core->screenshot(false);
        // Cleared before the checks, so a failing check does not leave the folder set for later
        // slots.
        App::set("video/screenshotDir", QString());
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(shots) + "/video_0-01_\\d{6}\\.png$")
                     .match(file).hasMatch(),
                 qPrintable(file));
        QFile png(file);
        QTRY_VERIFY_WITH_TIMEOUT(png.size() > 100, kWait);
        QVERIFY(png.open(QIODevice::ReadOnly));
        // The first eight bytes must be the standard PNG signature.
        QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
    }

    void levelsAndModes()
    {
        auto core = makeCore();
        PlayerCore& p = *core;
        QTRY_COMPARE_WITH_TIMEOUT(p.volume(), 100.0, kWait);
        // Speed is clamped to 0.1 to 8 and volume to 0 to 200, as the out-of-range values show.
        p.setSpeed(20);
        QTRY_COMPARE_WITH_TIMEOUT(p.speed(), 8.0, kWait);
        p.setSpeed(0.01);
        QTRY_COMPARE_WITH_TIMEOUT(p.speed(), 0.1, kWait);
        p.setVolume(-5);
        QTRY_COMPARE_WITH_TIMEOUT(p.volume(), 0.0, kWait);
        p.setVolume(300);
        QTRY_COMPARE_WITH_TIMEOUT(p.volume(), 200.0, kWait);
        p.setMuted(true);
        QTRY_VERIFY_WITH_TIMEOUT(p.isMuted(), kWait);

        QSignalSpy repeat(&p, &PlayerCore::repeatChanged);
        QSignalSpy shuffle(&p, &PlayerCore::shuffleChanged);
        // Setting the same repeat mode twice emits twice, while setting shuffle to its current
        // value emits nothing. Repeat-one maps to loop-file and repeat-all to loop-playlist, each
        // set to "inf" with the other "no".
        p.setRepeat(PlayerCore::RepeatOne);
        p.setRepeat(PlayerCore::RepeatOne);
        QCOMPARE(repeat.size(), 2);
        QCOMPARE(p.handle().getString("loop-file"), QString("inf"));
        QCOMPARE(p.handle().getString("loop-playlist"), QString("no"));
        p.setRepeat(PlayerCore::RepeatAll);
        QCOMPARE(p.handle().getString("loop-file"), QString("no"));
        QCOMPARE(p.handle().getString("loop-playlist"), QString("inf"));
        p.setShuffle(false);
        QCOMPARE(shuffle.size(), 0);
        p.setShuffle(true);
        QCOMPARE(shuffle.size(), 1);
        QVERIFY(p.shuffle());
    }
};

ORVEL_TEST_MAIN(TestPlayerCore)
#include "tst_playercore.moc"
