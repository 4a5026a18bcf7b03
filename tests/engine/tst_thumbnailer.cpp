/*
 * Tests the thumbnail engine in its plain and OpenGL modes against short videos made at start-up:
 * a red band over a blue band, and copies whose top band turns green at 2 s. Each test builds its
 * own engine through make, which sets or clears an environment variable before constructing it.
 * The test then drives the engine with request or requestPreview and reads the ready and
 * previewReady signals through spies or lambdas. The checks cover cache keys and files,
 * orientation, size, preview position and rotation, failing inputs, queue order, cancelling, the
 * disabled switch and the shared instance.
 */
#include "App.h"
#include "MediaGen.h"
#include "TestEnv.h"
#include "Thumbnailer.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// Runs under Xvfb: the OpenGL mode needs an off-screen context.
class TestThumbnailer : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_video;      // red on top, blue below, 2 s
    QString m_changing;   // top red for 2 s, then green; blue below; 4 s
    QString m_sparse;     // as m_changing, its only keyframe at 0

    // The loose thresholds absorb colour drift from encoding and JPEG. Green has a lower bar
    // because the ffmpeg colour name green is 0x008000, about 128 on its channel.
    static bool isRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; }
    static bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; }
    static bool isGreen(QRgb c) { return qGreen(c) > 100 && qRed(c) < 80 && qBlue(c) < 80; }

    static bool upright(const QImage& image)
    {
        // Samples the centre column at a quarter and at three quarters of the height. A flipped or
        // turned frame puts blue or green where red is expected and fails. The null check
        // short-circuits before any pixel is read.
        const int x = image.width() / 2;
        return !image.isNull() && isRed(image.pixel(x, image.height() / 4))
            && isBlue(image.pixel(x, image.height() * 3 / 4));
    }

    static std::unique_ptr<Thumbnailer> make(bool gl)
    {
        // qputenv is process-wide, so the variable must be set or cleared before construction for
        // the new engine to take this mode.
        if (gl)
            qputenv("ORVEL_THUMB_GL", "1");
        else
            qunsetenv("ORVEL_THUMB_GL");
        return std::make_unique<Thumbnailer>();
    }

    static void addModes()
    {
        // Each _data slot calls this, so its test runs twice, once per row.
        QTest::addColumn<bool>("gl");
        QTest::newRow("image") << false;
        QTest::newRow("opengl") << true;
    }

private slots:
    void initTestCase()
    {
        MediaGen::Spec s;
        s.video = true;
        s.audio = false;
        // Two 320x120 colour sources are stacked into 320x240 frames, with red on top.
        s.videoSource = "color=c=red:s=320x120:r=25[t];color=c=blue:s=320x120:r=25[b];"
                        "[t][b]vstack[out0]";
        m_video = m_dir.path() + "/redblue.mp4";
        QVERIFY2(MediaGen::make(m_video, s), qPrintable(MediaGen::lastError()));
        // A keyframe interval of 5 keeps keyframes close to any asked time. m_sparse uses 250,
        // more than the 100 frames that 4 s at 25 fps holds.
        s.seconds = 4;
        s.keyint = 5;
        // The top band is 2 s of red joined to 2 s of green. The blue source has no duration, so
        // shortest=1 ends the stack with the 4 s top.
        s.videoSource = "color=c=red:s=320x120:r=25:d=2[r];color=c=green:s=320x120:r=25:d=2[g];"
                        "[r][g]concat=n=2:v=1:a=0[t];color=c=blue:s=320x120:r=25[b];"
                        "[t][b]vstack=shortest=1[out0]";
        m_changing = m_dir.path() + "/changing.mp4";
        QVERIFY2(MediaGen::make(m_changing, s), qPrintable(MediaGen::lastError()));
        s.keyint = 250;
        m_sparse = m_dir.path() + "/sparse.mp4";
        QVERIFY2(MediaGen::make(m_sparse, s), qPrintable(MediaGen::lastError()));
        // Hardware decoding is turned off for every later test.
        App::set("video/hwdec", false);
    }

    void keysAndCacheFiles()
    {
        const QString lib = Thumbnailer::keyFor("/videos/a.mp4", "lib");
        const QString hist = Thumbnailer::keyFor("/videos/a.mp4", "hist");
        QVERIFY(QRegularExpression("^lib_[0-9a-f]{20}$").match(lib).hasMatch());
        // mid(3) drops "lib" and keeps "_" plus the hash, so both prefixes share the 20 hex digits
        // for one path.
        QCOMPARE(hist, "hist" + lib.mid(3));
        QVERIFY(Thumbnailer::keyFor("/videos/b.mp4", "lib") != lib);
        // The data folder is removed first, to show that cacheFile creates the thumbs folder
        // again.
        QDir(App::dataDir()).removeRecursively();
        QCOMPARE(Thumbnailer::cacheFile(lib), App::dataDir() + "/thumbs/" + lib + ".jpg");
        QVERIFY(QFileInfo(App::dataDir() + "/thumbs").isDir());
    }

    void thumbnailIsUprightAndCached_data() { addModes(); }
    void thumbnailIsUprightAndCached()
    {
        QFETCH(bool, gl);
        auto t = make(gl);
        QSignalSpy spy(t.get(), &Thumbnailer::ready);
        QSignalSpy timedOut(t.get(), &Thumbnailer::jobTimedOut);
        // A different prefix per mode keeps the two rows from sharing a cache file. Removing the
        // file forces a real render.
        const QString key = Thumbnailer::keyFor(m_video, gl ? "hist" : "lib");
        QFile::remove(Thumbnailer::cacheFile(key));
        // A job that runs out of time on a busy machine is asked again.
        for (int tries = 0; tries < 3 && (spy.isEmpty() || !timedOut.isEmpty()); ++tries) {
            // Clearing both spies means the checks below see only the last attempt.
            spy.clear();
            timedOut.clear();
            t->request(m_video, 1.0, 250, key);
            QVERIFY(spy.wait(30000));
        }
        QVERIFY(timedOut.isEmpty());
        QCOMPARE(spy.at(0).at(0).toString(), key);
        const QImage image = spy.at(0).at(1).value<QImage>();
        QVERIFY(upright(image));
        QCOMPARE(image.width(), 250);
        // 250 x 240 / 320 = 187.5: an even height below it
        QCOMPARE(image.height(), gl ? 186 : 188);
        // The third argument equals m_video's 2 s length.
        QCOMPARE(spy.at(0).at(2).toDouble(), 2.0);

        const QImage cached(Thumbnailer::cacheFile(key), "JPG");
        QVERIFY(upright(cached));
        QCOMPARE(cached.size(), image.size());
        // filter matches substrings, so this counts the jpg files whose names contain the key and
        // requires exactly one.
        QCOMPARE(QDir(App::subDir("thumbs")).entryList({"*.jpg"}).filter(key).size(), 1);
    }

    // Previews follow the asked position, also when OpenGL mode only seeks
    // in the file it has open.
    void previewsShowTheirPositionAndAreNotCached_data() { addModes(); }
    void previewsShowTheirPositionAndAreNotCached()
    {
        QFETCH(bool, gl);
        auto t = make(gl);
        QSignalSpy spy(t.get(), &Thumbnailer::previewReady);
        // Counted now, to show at the end that previews add no files.
        const int cachedBefore = QDir(App::subDir("thumbs")).entryList({"*.jpg"}).size();
        // The flag says whether the top band must be green. The times jump back and forth, so each
        // answer must come from a new seek and not the previous frame.
        const QList<QPair<double, bool>> asks = {{0.5, false}, {3.0, true}, {1.0, false},
                                                 {-0.9, true}, {-0.1, false}};
        for (const auto& [time, green] : asks) {
            t->requestPreview(m_changing, time);
            QVERIFY(spy.wait(20000));
            // The answer echoes the asked time unchanged.
            QCOMPARE(spy.last().at(0).toDouble(), time);
            const QImage image = spy.last().at(1).value<QImage>();
            QVERIFY(!image.isNull());
            // 240 is the width a preview gets when none is passed, so x = 120 is its centre.
            QCOMPARE(image.width(), 240);
            const QRgb top = image.pixel(120, image.height() / 4);
            QVERIFY2(green ? isGreen(top) : isRed(top), qPrintable(QString::number(time)));
            QVERIFY(isBlue(image.pixel(120, image.height() * 3 / 4)));
        }
        // Far past the only keyframe it is still the frame asked for.
        t->requestPreview(m_sparse, 3.0);
        QVERIFY(spy.wait(20000));
        // 30 lies in the top band: a 240-wide preview of a 320x240 frame is 180 high.
        QVERIFY(isGreen(spy.last().at(1).value<QImage>().pixel(120, 30)));
        // Turned as the player turns it: a quarter turn puts the top right.
        t->requestPreview(m_video, 1.0, 240, 90);
        QVERIFY(spy.wait(20000));
        const QImage turned = spy.last().at(1).value<QImage>();
        // A 320x240 frame turned a quarter becomes taller than wide.
        QVERIFY(turned.height() > turned.width());
        QVERIFY(isRed(turned.pixel(turned.width() * 3 / 4, turned.height() / 2)));
        QVERIFY(isBlue(turned.pixel(turned.width() / 4, turned.height() / 2)));
        QCOMPARE(QDir(App::subDir("thumbs")).entryList({"*.jpg"}).size(), cachedBefore);
    }

    void unreadableFileGivesNullPicture_data() { addModes(); }
    void unreadableFileGivesNullPicture()
    {
        QFETCH(bool, gl);
        auto t = make(gl);
        // 4096 'x' bytes behind an .mp4 name, which no demuxer can read.
        const QString bogus = m_dir.path() + "/bogus.mp4";
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QSignalSpy spy(t.get(), &Thumbnailer::ready);
        QSignalSpy preview(t.get(), &Thumbnailer::previewReady);
        // The preview goes first. The three jobs then answer in the order asked, and the good file
        // still renders after two failures.
        t->requestPreview(bogus, 1.0);
        t->request(bogus, 0, 160, "bogus");
        t->request(m_dir.path() + "/missing.mp4", 0, 160, "missing");
        t->request(m_video, 0, 160, "good");
        while (spy.size() < 3)
            QVERIFY(spy.wait(20000));
        QCOMPARE(spy.at(0).at(0).toString(), QString("bogus"));
        QVERIFY(spy.at(0).at(1).value<QImage>().isNull());
        QCOMPARE(spy.at(1).at(0).toString(), QString("missing"));
        QVERIFY(spy.at(1).at(1).value<QImage>().isNull());
        // Failed jobs leave no cache file.
        QVERIFY(!QFile::exists(Thumbnailer::cacheFile("bogus")));
        QVERIFY(!QFile::exists(Thumbnailer::cacheFile("missing")));
        QVERIFY(upright(spy.at(2).at(1).value<QImage>()));
        QCOMPARE(preview.size(), 1);
        QVERIFY(preview.at(0).at(1).value<QImage>().isNull());
    }

    // A picture that cannot be stored in the cache is answered as a failure:
    // callers take thumbnails from the cache file.
    void unsavedThumbnailIsAFailure()
    {
        auto t = make(false);
        const QString key = Thumbnailer::keyFor(m_video, "unsaved");
        // A folder at the cache file's path makes saving the JPEG fail.
        QVERIFY(QDir().mkpath(Thumbnailer::cacheFile(key)));   // a folder in its place
        QSignalSpy spy(t.get(), &Thumbnailer::ready);
        // QtTest fails the test if this warning is never printed, so the failure must be logged.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^miniatura: falha ao gravar \".*" + key + "\\.jpg\"$"));
        t->request(m_video, 1.0, 160, key);
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.at(0).at(0).toString(), key);
        QVERIFY(spy.at(0).at(1).value<QImage>().isNull());
        // The length is still reported even though the picture is not.
        QCOMPARE(spy.at(0).at(2).toDouble(), 2.0);
        // rmdir succeeds only if the folder is still empty and in place.
        QVERIFY(QDir().rmdir(Thumbnailer::cacheFile(key)));
    }

    // A job in progress is never duplicated, nor a queued one; a preview is
    // served before the list, and a preview that has not started yet is
    // replaced by a newer one without an answer.
    void queueOrderAndDeduplication()
    {
        auto t = make(false);
        QStringList answers;
        connect(t.get(), &Thumbnailer::ready, this,
                [&](const QString& key, const QImage& img) {
                    answers << key + (img.isNull() ? ":null" : ":ok");
                });
        connect(t.get(), &Thumbnailer::previewReady, this,
                [&](double time, const QImage& img) {
                    answers << QString::number(time) + (img.isNull() ? ":null" : ":ok");
                });
        // "a" starts at once. The second "a", the second "b" and the 1.5 preview must produce no
        // answers.
        t->request(m_video, 0.2, 160, "a");
        t->request(m_video, 0.2, 160, "a");
        t->request(m_video, 0.4, 160, "b");
        t->request(m_video, 0.4, 160, "b");
        t->requestPreview(m_video, 1.5);
        // Neither preview has started, so 1.25 replaces 1.5 and is served ahead of the queued "b".
        t->requestPreview(m_video, 1.25);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 30000);
        // An extra second lets any late duplicate or dropped answer show up before the list is
        // compared.
        QTest::qWait(1000);
        QCOMPARE(answers, QStringList({"a:ok", "1.25:ok", "b:ok"}));

        // Once the job has ended its key may be asked for again.
        t->request(m_video, 0.2, 160, "a");
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 30000);
        QCOMPARE(answers.last(), QString("a:ok"));

        // Cancelling drops what waits, not what runs.
        t->request(m_video, 0.2, 160, "c");
        t->request(m_video, 0.2, 160, "d");
        t->requestPreview(m_video, 1.0);
        t->cancelAll();
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 5, 30000);
        // The wait shows that no answer for "d" or the preview arrives later.
        QTest::qWait(1000);
        QCOMPARE(answers.last(), QString("c:ok"));
        QCOMPARE(answers.size(), 5);
    }

    // A server that accepts and never answers: the job ends at the time-out,
    // and the abandoned file's late end-of-file must not end the next job.
    void hungFileTimesOutAndNextJobSucceeds_data() { addModes(); }
    void hungFileTimesOutAndNextJobSucceeds()
    {
        QFETCH(bool, gl);
        // The server accepts connections but never reads or writes. held keeps the sockets open so
        // the engine's read stalls.
        QTcpServer server;
        QList<QTcpSocket*> held;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = server.nextPendingConnection())
                held << s;
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/hang.mp4").arg(server.serverPort());
        auto t = make(gl);
        QSignalSpy spy(t.get(), &Thumbnailer::ready);
        // The time-out must log this warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^miniatura: tempo esgotado \".*hang.mp4\"$"));
        t->request(url, 0, 160, "hung");
        // "next" waits behind the hung job. It must still render once the time-out ends that job.
        t->request(m_video, 1.0, 160, "next");
        while (spy.size() < 2)
            QVERIFY(spy.wait(30000));
        QCOMPARE(spy.at(0).at(0).toString(), QString("hung"));
        QVERIFY(spy.at(0).at(1).value<QImage>().isNull());
        QCOMPARE(spy.at(1).at(0).toString(), QString("next"));
        QVERIFY(upright(spy.at(1).at(1).value<QImage>()));
        // Shows that the engine really connected to the server.
        QVERIFY(!held.isEmpty());
    }

    void disabledThumbnailsAnswerAtOnce()
    {
        // The variable is only set here. The checks below run with no wait, so each answer is
        // emitted inside the request call.
        qputenv("ORVEL_NO_THUMBS", "");
        auto t = make(false);
        QSignalSpy ready(t.get(), &Thumbnailer::ready);
        QSignalSpy preview(t.get(), &Thumbnailer::previewReady);
        t->request(m_video, 0, 160, "x");
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.at(0).at(0).toString(), QString("x"));
        QVERIFY(ready.at(0).at(1).value<QImage>().isNull());
        // Disabled answers report a length of 0.
        QCOMPARE(ready.at(0).at(2).toDouble(), 0.0);
        // A seek-bar popup waits for its preview: it is answered too.
        t->requestPreview(m_video, 2.5);
        QCOMPARE(preview.size(), 1);
        QCOMPARE(preview.at(0).at(0).toDouble(), 2.5);
        QVERIFY(preview.at(0).at(1).value<QImage>().isNull());
        t->request(m_video, 0, 160, "y");
        QCOMPARE(ready.size(), 2);
        // Cleared so that later tests render again.
        qunsetenv("ORVEL_NO_THUMBS");
    }

    // The process-wide one is left working in OpenGL mode, so that it is
    // torn down with the application object at exit.
    void singletonBelongsToTheApplication()
    {
        // Set before instance() so the shared engine is built in OpenGL mode. It is left set on
        // purpose.
        qputenv("ORVEL_THUMB_GL", "1");
        Thumbnailer* t = Thumbnailer::instance();
        QCOMPARE(t, Thumbnailer::instance());
        // Its parent is the application object, so it is destroyed when that object is.
        QCOMPARE(t->parent(), QCoreApplication::instance());
        QSignalSpy spy(t, &Thumbnailer::previewReady);
        t->requestPreview(m_video, 0.5);
        QVERIFY(spy.wait(20000));
        QVERIFY(upright(spy.at(0).at(1).value<QImage>()));
    }
};

ORVEL_TEST_MAIN(TestThumbnailer)
#include "tst_thumbnailer.moc"
