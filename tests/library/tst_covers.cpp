/*
 * Tests cover lookup through its public calls only. Covers::cover answers from memory at once;
 * otherwise it returns a null pixmap and later emits ready with the path, so the tests wait
 * through coverWhenReady or a QSignalSpy. Fixtures are written under m_root with MediaGen, TagLib
 * and QImage. Results are judged by sampling the centre pixel within a tolerance, not by exact
 * colours. Covers is a singleton whose memory and disk caches outlive each test, so every test
 * uses its own folder. initTestCase must run first: it opens the database and installs solidIcon
 * as the icon source.
 */
#include "App.h"
#include "Covers.h"
#include "Database.h"
#include "MediaGen.h"
#include "TestEnv.h"
#include "Thumbnailer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>

#include <sys/stat.h>

namespace {

// Icon source handed to Covers in initTestCase. It ignores the icon name and returns a
// size-by-size square of the given colour, so the placeholder's pixels are predictable.
QPixmap solidIcon(const QString&, int size, const QColor& color)
{
    QPixmap p(size, size);
    p.fill(color);
    return p;
}

// Encodes a solid-colour image as PNG bytes for use as embedded picture data. The save result is
// not checked, so a failed encode would give an empty array.
QByteArray png(const QColor& color, int w = 32, int h = 32)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Each channel must differ by less than 40, which absorbs scaling and compression error. For
// example, (230, 10, 10) is near red, but (200, 0, 0) is not, since 255 - 200 = 55.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40
        && qAbs(a.blue() - b.blue()) < 40;
}

// Samples the middle pixel, such as (50, 50) in a 100x100 image. That point stays clear of rounded
// corners and edge blending.
QColor centre(const QImage& img)
{
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

}  // namespace

class TestCovers : public QObject
{
    Q_OBJECT

private:
    // Set in initTestCase to the media folder under the test environment root. dir() creates
    // subfolders below it.
    QString m_root;

    // mkpath also succeeds when the folder already exists, so asking twice for the same name is
    // harmless. The returned path has no trailing slash.
    QString dir(const QString& name)
    {
        const QString d = m_root + "/" + name;
        QDir().mkpath(d);
        return d;
    }

    // Appends one FLAC picture block per entry, typed FrontCover when the flag is set and Other
    // when it is not. List order is kept, so the preference rules can be tested. The TagLib file
    // takes ownership of each new Picture. A failed save fails the calling test, even though
    // QVERIFY here returns only from this helper.
    static void addPictures(const QString& path, const QList<QPair<QByteArray, bool>>& pictures)
    {
        TagLib::FLAC::File file(QFile::encodeName(path).constData());
        for (const auto& [data, front] : pictures) {
            auto* pic = new TagLib::FLAC::Picture;
            pic->setType(front ? TagLib::FLAC::Picture::FrontCover : TagLib::FLAC::Picture::Other);
            pic->setMimeType("image/png");
            pic->setData(TagLib::ByteVector(data.constData(), uint(data.size())));
            file.addPicture(pic);
        }
        QVERIFY(file.save());
    }

    // Where earlier versions kept a path's cover.
    static QString legacyFile(const QString& path)
    {
        // The name is the first 20 hex digits of the SHA-1 of the UTF-8 path, plus .jpg, inside
        // the covers folder.
        const QString hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
        return App::dataDir() + "/covers/" + hash.left(20) + ".jpg";
    }

    // Asks until the picture is there, as a repainting view would.
    QPixmap coverWhenReady(const QString& path, int size)
    {
        // The spy is created before the first ask so that a ready emitted during that call is not
        // missed.
        QSignalSpy ready(Covers::instance(), &Covers::ready);
        const QPixmap first = Covers::instance()->cover(path, size);
        if (!first.isNull())
            return first;
        // Waits up to 10 s. A ready for another path also gives null, so a stray answer cannot
        // pass for this path's result.
        if (!ready.wait(10000) || ready.first().at(0).toString() != path)
            return QPixmap();
        return Covers::instance()->cover(path, size);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Database::instance()->open());
        Covers::setIconSource(&solidIcon);
        m_root = TestEnv::current()->root() + "/media";
    }

    // Neither a URL nor an empty path is looked up: both return null, and no ready follows within
    // 100 ms, so no extraction was queued.
    void urlsHaveNoCover()
    {
        QSignalSpy ready(Covers::instance(), &Covers::ready);
        QVERIFY(Covers::instance()->cover("http://host/a.mp3", 64).isNull());
        QVERIFY(Covers::instance()->cover(QString(), 64).isNull());
        QTest::qWait(100);
        QCOMPARE(ready.count(), 0);
    }

    void embeddedCoverIsCachedInMemoryAndOnDisk()
    {
        const QString path = dir("embedded") + "/song.flac";
        MediaGen::Spec spec;
        spec.cover = true;
        spec.coverColor = Qt::red;
        QVERIFY2(MediaGen::make(path, spec), qPrintable(MediaGen::lastError()));
        // The first ask starts extraction; a 100-pixel square comes back once ready fires.
        const QPixmap pm = coverWhenReady(path, 100);
        QCOMPARE(pm.size(), QSize(100, 100));
        QVERIFY(near(centre(pm.toImage()), Qt::red));
        // Another size comes from the decoded picture at once.
        QCOMPARE(Covers::instance()->cover(path, 40).size(), QSize(40, 40));

        // Kept at its own size: only larger pictures are shrunk to 512.
        const QImage disk(Covers::diskFile(path));
        QCOMPARE(disk.size(), QSize(64, 64));
        QVERIFY(near(centre(disk), Qt::red));
        const QDir covers(App::dataDir() + "/covers");
        // Exactly one file in the covers folder. This holds only if no earlier test in this run
        // wrote a disk cover.
        QCOMPARE(covers.entryList(QDir::Files).size(), 1);

        // Songs that carry the same picture share its file.
        for (int i = 0; i < 3; ++i) {
            // Each copy has a new path but the same picture bytes. An equal diskFile, with the
            // file count still 1 afterwards, shows that the disk name follows the picture's
            // content, not the path.
            const QString copy = dir(QStringLiteral("embedded%1").arg(i)) + "/song.flac";
            QVERIFY(QFile::copy(path, copy));
            QVERIFY(near(centre(coverWhenReady(copy, 100).toImage()), Qt::red));
            QCOMPARE(Covers::diskFile(copy), Covers::diskFile(path));
        }
        QCOMPARE(covers.entryList(QDir::Files).size(), 1);
    }

    // A cover in the disk cache is taken from there, and a path is
    // extracted once however often it is asked for meanwhile.
    void diskCacheServesAndOneExtractionPerPath()
    {
        const QString path = dir("cached") + "/song.flac";
        MediaGen::Spec spec;
        spec.cover = true;
        spec.coverColor = Qt::red;
        QVERIFY2(MediaGen::make(path, spec), qPrintable(MediaGen::lastError()));
        // The song embeds red while a blue image sits at the old cache location. A blue result
        // therefore proves the disk cache was used instead of extraction.
        QVERIFY(MediaGen::image(legacyFile(path), 32, 32, Qt::blue));
        Covers* covers = Covers::instance();
        QSignalSpy ready(covers, &Covers::ready);
        // Three asks at two sizes all return null while the work is pending.
        QVERIFY(covers->cover(path, 64).isNull());
        QVERIFY(covers->cover(path, 64).isNull());
        QVERIFY(covers->cover(path, 32).isNull());
        QVERIFY(ready.wait(10000));
        QTest::qWait(300);
        // The extra 300 ms gives any duplicate job time to finish, yet only one ready arrives.
        QCOMPARE(ready.count(), 1);
        QVERIFY(near(centre(covers->cover(path, 64).toImage()), Qt::blue));
    }

    void embeddedPicturesPreferTheFrontCover()
    {
        const QString plain = dir("pics") + "/front.flac";
        QVERIFY2(MediaGen::audio(plain, 1), qPrintable(MediaGen::lastError()));
        // The blue picture is first but typed Other; the green one is the front cover and wins.
        addPictures(plain, {{png(Qt::blue), false}, {png(Qt::green), true}});
        QVERIFY(near(centre(Covers::embeddedCover(plain)), Qt::green));

        const QString other = dir("pics") + "/other.flac";
        QVERIFY2(MediaGen::audio(other, 1), qPrintable(MediaGen::lastError()));
        // The front-cover entry holds bytes that do not decode. The lookup falls back to the first
        // decodable picture, which is blue, ahead of green.
        addPictures(other, {{QByteArray("not a picture"), true}, {png(Qt::blue), false},
                            {png(Qt::green), false}});
        QVERIFY(near(centre(Covers::embeddedCover(other)), Qt::blue));

        // MP3 and MP4 containers go through the same embeddedCover call, with MediaGen embedding
        // the picture.
        for (const QString ext : {"mp3", "m4a"}) {
            const QString path = dir("pics") + "/cover." + ext;
            MediaGen::Spec spec;
            spec.cover = true;
            spec.coverColor = Qt::yellow;
            QVERIFY2(MediaGen::make(path, spec), qPrintable(MediaGen::lastError()));
            QVERIFY2(near(centre(Covers::embeddedCover(path)), Qt::yellow), qPrintable(ext));
        }
    }

    void folderImagesByName()
    {
        const QString both = dir("byname");
        QVERIFY(MediaGen::image(both + "/Front.PNG", 16, 16, Qt::green));
        QVERIFY(MediaGen::image(both + "/cover.jpg", 16, 16, Qt::red));
        // Both names qualify, and cover.jpg is chosen over Front.PNG.
        QVERIFY(near(centre(Covers::folderCover(both)), Qt::red));

        const QString one = dir("single");
        QVERIFY(MediaGen::image(one + "/zzz.png", 16, 16, Qt::blue));
        // A lone image is used whatever its name.
        QVERIFY(near(centre(Covers::folderCover(one)), Qt::blue));

        const QString two = dir("two");
        QVERIFY(MediaGen::image(two + "/a.png", 16, 16, Qt::blue));
        QVERIFY(MediaGen::image(two + "/b.png", 16, 16, Qt::blue));
        // Two images with no cover-like name are ambiguous, so no folder cover is chosen.
        QVERIFY(Covers::folderCover(two).isNull());

        // A FIFO named like a cover must not block the reader.
        const QString fifo = dir("fifo");
        // mkfifo returns 0 on success. folder.jpg is then made a symlink to the same FIFO, so both
        // cover names lead to it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo + "/cover.jpg").constData(), 0644), 0);
        QVERIFY(QFile::link(fifo + "/cover.jpg", fifo + "/folder.jpg"));
        QVERIFY(Covers::folderCover(fifo).isNull());
    }

    void wideFolderCoverIsCroppedToItsCentre()
    {
        const QString d = dir("wide");
        // Three 400-pixel bands: red, green and blue. The centred 300x300 square spans x 450..750,
        // which lies wholly in the green band.
        QImage wide(1200, 300, QImage::Format_RGB32);
        QPainter p(&wide);
        p.fillRect(0, 0, 400, 300, Qt::red);
        p.fillRect(400, 0, 400, 300, Qt::green);
        p.fillRect(800, 0, 400, 300, Qt::blue);
        p.end();
        QVERIFY(wide.save(d + "/albumart.png"));
        // A tagless fake MP3 has no embedded picture, so the folder image must be used.
        QFile noise(d + "/track.mp3");
        QVERIFY(noise.open(QIODevice::WriteOnly));
        noise.write(QByteArray(2048, 'x'));
        noise.close();
        const QImage img = coverWhenReady(d + "/track.mp3", 100).toImage();
        QCOMPARE(img.size(), QSize(100, 100));
        // At 100 pixels the scale is 3, so x = 3 maps to about 459 and x = 96 to about 738. Both
        // are green, which shows the crop is centred and not squeezed.
        QVERIFY(near(img.pixelColor(3, 50), Qt::green));
        QVERIFY(near(img.pixelColor(96, 50), Qt::green));
        // The disk copy keeps the aspect ratio and is cut to 512 wide: 300 * 512 / 1200 = 128.
        QCOMPARE(QImage(Covers::diskFile(d + "/track.mp3")).size(), QSize(512, 128));   // shrunk
    }

    void missingCoverIsRememberedAsFailed()
    {
        const QString path = dir("none") + "/a.mp3";
        QVERIFY2(MediaGen::audio(path, 1), qPrintable(MediaGen::lastError()));
        // Two images with ordinary names give no folder cover, as in the folder named two, and the
        // song has no picture.
        QVERIFY(MediaGen::image(dir("none") + "/x.png", 8, 8, Qt::red));
        QVERIFY(MediaGen::image(dir("none") + "/y.png", 8, 8, Qt::red));
        QVERIFY(coverWhenReady(path, 64).isNull());
        QSignalSpy ready(Covers::instance(), &Covers::ready);
        // A second ask returns null without new work: no ready within 100 ms, so the failure was
        // remembered.
        QVERIFY(Covers::instance()->cover(path, 64).isNull());
        QTest::qWait(100);
        QCOMPARE(ready.count(), 0);
    }

    void videoThumbnails()
    {
        const QString path = dir("video") + "/clip.mp4";
        QVERIFY2(MediaGen::video(path, 2), qPrintable(MediaGen::lastError()));
        // The row exists so the thumbnail pass has somewhere to store the clip's duration, checked
        // below.
        Database::instance()->ensureMedia(path, "video", "clip");
        Covers* covers = Covers::instance();
        QSignalSpy made(Thumbnailer::instance(), &Thumbnailer::ready);
        QSignalSpy ready(covers, &Covers::ready);
        // Two sizes with the same key and position produce one Thumbnailer job, as the count of 1
        // shows. Both sizes are then served from it.
        QVERIFY(covers->videoThumb(path, 200, -0.15, "lib").isNull());
        QVERIFY(covers->videoThumb(path, 300, -0.15, "lib").isNull());
        QVERIFY(ready.wait(20000));
        QCOMPARE(ready.first().at(0).toString(), path);
        QCOMPARE(made.count(), 1);
        QCOMPARE(covers->videoThumb(path, 200, -0.15, "lib").width(), 200);
        QCOMPARE(covers->videoThumb(path, 300, -0.15, "lib").width(), 300);
        // The 2 s clip's duration has been written to its row by this pass.
        QVERIFY(Database::instance()->mediaByPath(path)->duration > 1.5);

        const QString file = Thumbnailer::cacheFile(Thumbnailer::keyFor(path, "lib"));
        QVERIFY(QFile::exists(file));
        // Invalidating deletes the cached file. The next ask is null again and starts a second
        // job.
        covers->invalidateVideoThumb(path, "lib");
        QVERIFY(!QFile::exists(file));
        QVERIFY(covers->videoThumb(path, 200, -0.15, "lib").isNull());
        QVERIFY(ready.wait(20000));
        QCOMPARE(made.count(), 2);

        // A thumbnail that cannot be made is not asked for again.
        const QString bad = dir("video") + "/bad.mp4";
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1024, 'z'));
        f.close();
        QVERIFY(covers->videoThumb(bad, 200, -0.15, "lib").isNull());
        // Thumbnailer still answers for an undecodable file, and that answer brings the count to
        // 3.
        QTRY_COMPARE_WITH_TIMEOUT(made.count(), 3, 20000);
        // The failure is remembered: a repeated ask returns null and starts no fourth job.
        QVERIFY(covers->videoThumb(bad, 200, -0.15, "lib").isNull());
        QTest::qWait(100);
        QCOMPARE(made.count(), 3);

        // Answers that were never asked for are ignored.
        ready.clear();
        // A key that was never requested produces no Covers ready.
        emit Thumbnailer::instance()->ready("lib_0123456789abcdef0123", QImage(), 5);
        QCOMPARE(ready.count(), 0);

        // A thumbnail invalidated while it is being made is dropped, not
        // saved: the next ask makes a new one.
        const QString hist = Thumbnailer::cacheFile(Thumbnailer::keyFor(path, "hist"));
        // The hist key starts a job that is invalidated before it finishes. Its answer still
        // arrives but is not saved to disk. The later ask, at another position, then makes a fresh
        // thumbnail.
        QVERIFY(covers->videoThumb(path, 200, 0.5, "hist").isNull());
        covers->invalidateVideoThumb(path, "hist");
        QVERIFY(ready.wait(20000));
        QVERIFY(!QFile::exists(hist));
        QVERIFY(covers->videoThumb(path, 200, 1.5, "hist").isNull());
        QVERIFY(ready.wait(20000));
        QCOMPARE(covers->videoThumb(path, 200, 1.5, "hist").width(), 200);
    }

    void placeholderAndRoundedCorners()
    {
        const QImage video = Covers::placeholder(160, true).toImage();
        // The video placeholder is 16:9, so 160 gives 160x90. Its corner is fully transparent.
        QCOMPARE(video.size(), QSize(160, 90));
        QCOMPARE(video.pixelColor(0, 0).alpha(), 0);
        // The 30-pixel icon sits at (65, 30), drawn at 0.55 opacity.
        const QColor icon = video.pixelColor(80, 45);
        // Inside the icon area, which spans 65..95 by 30..60. The two probes below fall just left
        // of and just above it.
        QVERIFY(icon.blue() > 150 && icon.green() > 130);
        QVERIFY(video.pixelColor(63, 45).blue() < 80);
        QVERIFY(video.pixelColor(80, 28).blue() < 80);
        QCOMPARE(Covers::placeholder(100, false).size(), QSize(100, 100));

        // A null pixmap stays null instead of being painted.
        QVERIFY(Covers::rounded(QPixmap(), 8).isNull());
        QPixmap solid(40, 40);
        solid.fill(Qt::red);
        // A device pixel ratio of 2 must survive rounding. The image still holds all 40x40 device
        // pixels, with a clear corner and a red centre.
        solid.setDevicePixelRatio(2.0);
        const QPixmap round = Covers::rounded(solid, 6);
        QCOMPARE(round.devicePixelRatio(), 2.0);
        const QImage r = round.toImage();
        QCOMPARE(r.size(), QSize(40, 40));
        QCOMPARE(r.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(r.pixelColor(20, 20), QColor(Qt::red));
    }
};

ORVEL_TEST_MAIN(TestCovers)
#include "tst_covers.moc"
