// The radio directory client against a fake web: the request, the walk
// over the mirrors, the answer's stations, late answers and station logos.
#include <QBuffer>
#include <QHostInfo>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QThread>
#include <QtTest>

#include <memory>

#include <zlib.h>

#include "CardDelegate.h"
#include "CardView.h"
#include "Database.h"
#include "FakeWeb.h"
#include "HostCheck.h"
#include "LogoDecoder.h"
#include "RadiosPage.h"
#include "RecordingHost.h"
#include "TestEnv.h"

namespace {
// The mirrors in the order the page tries them: mirrorWalk and allMirrorsFail expect each failure
// to move from M0 towards M3.
const QString M0 = "all.api.radio-browser.info";
const QString M1 = "de2.api.radio-browser.info";
const QString M2 = "fi1.api.radio-browser.info";
const QString M3 = "nl1.api.radio-browser.info";
const QString kPath = "/json/stations/search";
// Every search path ends with this, after any name and country parts.
const QString kTail = "hidebroken=true&order=clickcount&reverse=true&limit=120";
// Shortens every request deadline of the page.
const char* const kDeadlineVar = "ORVEL_NET_DEADLINE_MS";
const QString kFailed = "Sem conexão com o diretório de rádios. Tente de novo em instantes.";

// JSON written with single quotes, for legibility.
QByteArray j(const char* text)
{
    // Swaps every single quote for a double quote, so {'a':1} becomes {"a":1}; text holding its
    // own apostrophes cannot be written this way.
    return QByteArray(text).replace('\'', '"');
}

QByteArray stationsJson(const QString& prefix, int n, const QString& logo = QString())
{
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) {
        out += (i ? "," : "")
            + QString::fromUtf8(j("{'name':'%1 %2','url_resolved':'http://s.test/%1/%2','favicon':'%3'}"))
                   .arg(prefix, QString::number(i), logo).toUtf8();
    }
    return out + "]";
}

QByteArray png(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A one-pixel PNG whose header claims the given size.
QByteArray claimingPng(quint32 w, quint32 h)
{
    // After the 8-byte signature and the 4-byte length, the IHDR chunk has its type at 12, width
    // at 16, height at 20 and CRC at 29. Sizes are big-endian, so 30000 (0x7530) is written as 00
    // 00 75 30. The CRC over the 4 type bytes and 13 data bytes is recomputed so the header still
    // checks out.
    QByteArray data = png(1, 1);
    for (int i = 0; i < 4; ++i) {
        data[16 + i] = char(w >> (24 - 8 * i));
        data[20 + i] = char(h >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.constData() + 12), 17);   // type and data
    for (int i = 0; i < 4; ++i)
        data[29 + i] = char(crc >> (24 - 8 * i));
    return data;
}

// Answers every name with a public address, except the names given with
// their own addresses.
void answerLookups(const QHash<QString, QStringList>& own = {})
{
    // Each lookup is answered on a later event-loop turn. A host listed in own gets exactly its
    // listed addresses; any other host gets the one default address.
    HostCheck::setLookup([own](const QString& host, QObject* context, HostCheck::Done done) {
        QTimer::singleShot(0, context, [own, host, done] {
            QHostInfo info;
            info.setHostName(host);
            QList<QHostAddress> addresses;
            for (const QString& address : own.value(host, {QStringLiteral("203.0.113.10")}))
                addresses << QHostAddress(address);
            info.setAddresses(addresses);
            done(info);
        });
    });
}

QString found(int n)
{
    // Status text expected after a search that shows n rows.
    return QStringLiteral("%1 rádios encontradas · clique com o botão direito para salvar").arg(n);
}
}

class TestRadioDirectory : public QObject
{
    Q_OBJECT

    FakeWeb web;
    RecordingHost host;
    std::unique_ptr<RadiosPage> page;

    CardView* view() const { return page->findChild<CardView*>(); }
    QStandardItemModel* model() const { return view()->model; }
    // The status is read from the label whose objectName is Muted.
    QString status() const { return page->findChild<QLabel*>("Muted")->text(); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < model()->rowCount(); ++i)
            out << model()->item(i)->text();
        return out;
    }
    // Creating the page starts a first search at once: request() sees it with no call to search().
    void newPage() { page = std::make_unique<RadiosPage>(&host); }
    void searchFor(const QString& text)
    {
        page->findChild<QLineEdit*>()->setText(text);
        page->search();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Database::instance()->open());
        QVERIFY(web.start());
        web.install();
        answerLookups({{"loop.test", {"127.0.0.1"}},
                       {"mixed.test", {"203.0.113.9", "::ffff:192.168.1.1"}},
                       {"link.test", {"fe80::1"}}});
    }

    void init()
    {
        // Every test starts with no answers and an empty log, so the request counts per host start
        // at zero.
        web.clearAnswers();
        web.clearLog();
    }

    void cleanup()
    {
        page.reset();
        // The shortened deadline is cleared so it does not carry over into the next test.
        qunsetenv(kDeadlineVar);
    }

    void request()
    {
        web.answer(M0, kPath, 200, "[]");
        newPage();
        QTRY_COMPARE(web.count(M0), 1);
        FakeWeb::Request first = web.requests().last();
        // The first search has no text and country BR.
        QCOMPARE(first.path, kPath + "?countrycode=BR&" + kTail);
        QCOMPARE(first.header("user-agent"), QByteArray("Orvel/1.0.1"));
        QTRY_COMPARE(status(), found(0));

        page->findChild<QLineEdit*>()->setText("  C++ rock ");
        // The text is trimmed and percent-encoded, so "  C++ rock " becomes C%2B%2B%20rock; with
        // index 3 the country part is gone.
        page->findChild<QComboBox*>()->setCurrentIndex(3);   // All countries: searches at once
        QTRY_COMPARE(web.count(M0), 2);
        QCOMPARE(web.requests().last().path, kPath + "?name=C%2B%2B%20rock&" + kTail);

        // Blank text sends only the tail, with no name part.
        searchFor("   ");
        QTRY_COMPARE(web.count(M0), 3);
        QCOMPARE(web.requests().last().path, kPath + "?" + kTail);
    }

    // A failure status, a refused tunnel and a mirror that trickles its
    // answer slower than any transfer time-out (ended by the deadline) each
    // move on to the next mirror.
    void mirrorWalk()
    {
        // Keeps the wait on the trickling mirror short, so the walk reaches M3 well within the 15
        // s the check allows.
        qputenv(kDeadlineVar, "2500");
        web.answer(M0, kPath, 503, "busy");
        web.refuse(M1);
        web.answerDrip(M2, kPath, 1000);
        web.answer(M3, kPath, 200, stationsJson("nl", 2));
        newPage();
        QTRY_COMPARE_WITH_TIMEOUT(names(), QStringList({"nl 0", "nl 1"}), 15000);
        QCOMPARE(status(), found(2));
        // Each failing mirror was tried exactly once.
        QCOMPARE(web.count(M0), 1);
        QCOMPARE(web.count(M1), 1);
        QCOMPARE(web.count(M2), 1);
        // A success keeps the mirror.
        searchFor("x");
        QTRY_COMPARE(web.count(M3), 2);
        QCOMPARE(web.count(M0), 1);
    }

    void allMirrorsFail()
    {
        for (const QString& m : {M0, M1, M2, M3})
            web.answer(m, kPath, 503, "busy");
        newPage();
        QTRY_COMPARE(status(), kFailed);
        // One request per mirror and no retries: four in all.
        QCOMPARE(web.count(), 4);
        for (const QString& m : {M0, M1, M2, M3})
            QCOMPARE(web.count(m), 1);
        QCOMPARE(model()->rowCount(), 0);
        // The walk starts over at M0, so M0's count goes from 1 to 2.
        page->search();   // the walk starts over at the first mirror
        QTRY_COMPARE(web.count(M0), 2);
    }

    void answerMapping()
    {
        // Of the 16 entries only four rows remain. Entries are dropped when they are not an
        // object, have a name that is blank after trimming, have no URL, or have a URL of the
        // local or special kinds listed. url_resolved wins over url when it is non-empty; B falls
        // back to url.
        const QByteArray answer = j("["
            "{'name':'  Rádio A  ','url_resolved':'http://a.test/live','url':'http://ignored','favicon':'',"
            "'state':'São Paulo','tags':'pop,rock,jazz,blues','bitrate':128},"
            "{'name':'B','url_resolved':'','url':'https://b.test/x','tags':'pop,,rock,jazz','bitrate':0},"
            "{'name':'C','url':'rtmp://c.test/x','bitrate':127.5},"
            "{'name':'   ','url':'http://blank.test'},"
            "{'name':'NoUrl'},"
            "'not an object', 42,"
            "{'name':'File','url':'file:///etc/passwd'},"
            "{'name':'Fd','url':'fd://0'},"
            "{'name':'FdClose','url':'fdclose://3'},"
            "{'name':'Av','url':'av://lavfi:sine'},"
            "{'name':'Lavf','url':'lavf://x'},"
            "{'name':'Edl','url':'edl://x'},"
            "{'name':'Mem','url':'memory://abc'},"
            "{'name':'Local','url':'/home/u/a.mp3'},"
            "{'name':'Udp','url':'udp://239.0.0.1:1234'}"
            "]");
        web.answer(M0, kPath, 200, answer);
        newPage();
        QTRY_COMPARE(names(), QStringList({"Rádio A", "B", "C", "Udp"}));
        QCOMPARE(status(), found(4));
        // The subtitle joins the state, the first three tags and the bitrate with " · ". B keeps
        // its empty tag, giving "pop, , rock", and drops its 0 bitrate. C's 127.5 adds no part
        // either.
        QCOMPARE(model()->item(0)->data(SubtitleRole).toString(), QString("São Paulo · pop, rock, jazz · 128 kbps"));
        QCOMPARE(model()->item(0)->data(PathRole).toString(), QString("http://a.test/live"));
        QCOMPARE(model()->item(1)->data(SubtitleRole).toString(), QString("pop, , rock"));
        QCOMPARE(model()->item(1)->data(PathRole).toString(), QString("https://b.test/x"));
        // No subtitle parts: the row shows its URL instead.
        QCOMPARE(model()->item(2)->data(SubtitleRole).toString(), QString("rtmp://c.test/x"));
        QCOMPARE(model()->item(2)->data(KindRole).toString(), QString("stream"));
    }

    void badAnswers()
    {
        web.answer(M0, kPath, 200, stationsJson("a", 3));
        newPage();
        QTRY_COMPARE(model()->rowCount(), 3);
        // An HTML body and a JSON object instead of an array both end with zero rows and the
        // found(0) status, not the failure text.
        for (const QByteArray& body : {QByteArray("<html>busy</html>"), QByteArray(j("{'name':'x'}"))}) {
            web.answer(M0, kPath, 200, body);
            page->search();
            QTRY_COMPARE(status(), found(0));
            QCOMPARE(model()->rowCount(), 0);
        }
        // Over 16 MiB is a failed search: the next mirror answers.
        web.answer(M0, kPath, 200, QByteArray(17 * 1024 * 1024, ' '));
        web.answer(M1, kPath, 200, stationsJson("de", 1));
        page->search();
        QTRY_COMPARE(names(), QStringList({"de 0"}));
    }

    // Only the latest search decides the rows and the status, and only it
    // moves on to another mirror.
    void olderSearchAnsweredLast()
    {
        web.answer(M0, kPath, 200, stationsJson("new", 2));
        // The old search is held open at M0 until it is released, so it answers after the fresh
        // one.
        web.hold(M0, kPath + "?name=old&countrycode=BR&" + kTail);
        newPage();
        QTRY_COMPARE(model()->rowCount(), 2);
        searchFor("old");
        searchFor("fresh");
        // Three requests: the first search, then old and fresh.
        QTRY_COMPARE(web.count(M0), 3);
        QTRY_COMPARE(status(), found(2));
        QCOMPARE(web.release(M0, kPath + "?name=old&countrycode=BR&" + kTail, 200, stationsJson("old", 5)), 1);
        // Gives the late answer time to land before checking that it changed nothing.
        QTest::qWait(300);
        QCOMPARE(names(), QStringList({"new 0", "new 1"}));
        QCOMPARE(status(), found(2));

        web.hold(M0, kPath + "?name=old&countrycode=BR&" + kTail);
        searchFor("old");
        searchFor("fresh");
        QTRY_COMPARE(web.count(M0), 5);
        QTRY_COMPARE(status(), found(2));
        QCOMPARE(web.release(M0, kPath + "?name=old&countrycode=BR&" + kTail, 503, "busy"), 1);
        QTest::qWait(300);
        // A late failure of the old search does not send it on to M1.
        QCOMPARE(web.count(M1), 0);
        QCOMPARE(status(), found(2));
    }

    void resultsWhileMineIsShown()
    {
        const QString held = kPath + "?name=late&countrycode=BR&" + kTail;
        web.answer(M0, kPath, 200, stationsJson("first", 1));
        web.hold(M0, held);
        newPage();
        QTRY_COMPARE(model()->rowCount(), 1);
        searchFor("late");
        QTRY_COMPARE(web.count(M0), 2);
        auto* sections = page->findChild<QListWidget*>();
        // Row 1 of the sections list hides the results while the late search is still held.
        sections->setCurrentRow(1);
        const QString mineStatus = status();
        QVERIFY(mineStatus.startsWith("Nenhuma rádio salva."));
        QCOMPARE(web.release(M0, held, 200, stationsJson("late", 3)), 1);
        QTest::qWait(300);
        // The late answer lands while row 1 is shown, so the visible rows and status stay as they
        // were.
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(status(), mineStatus);

        sections->setCurrentRow(0);
        // Going back to row 0 shows the late answer that was kept.
        QCOMPARE(names(), QStringList({"late 0", "late 1", "late 2"}));
        QCOMPARE(status(), found(3));
        QTest::qWait(100);
        // Still two requests: the kept answer was shown, not fetched again.
        QCOMPARE(web.count(M0), 2);
    }

    void logos()
    {
        // Each favicon tests one rule of the logo loader. The rules cover scaling, HTTP errors,
        // endless and trickling bodies, file URLs, pictures too large to unpack, and hosts that
        // are named or resolve as local.
        const QString dir = TestEnv::current()->root();
        QImage(8, 8, QImage::Format_RGB32).save(dir + "/local.png");
        web.answer("logos.test", "/wide.png", 200, png(1000, 500), "image/png");
        web.answer("logos.test", "/icon.png", 200, png(32, 32), "image/png");
        web.answer("logos.test", "/missing.png", 404, "no");
        web.answerEndless("logos.test", "/endless");
        web.answerDrip("logos.test", "/drip", 1000);
        // Small files that unpack to huge pictures.
        web.answer("img.test", "/huge.png", 200, png(5600, 5600, QImage::Format_Mono), "image/png");
        // Only the header claims 30000 × 30000; the image data holds one pixel.
        web.answer("cdn.test", "/claims.png", 200, claimingPng(30000, 30000), "image/png");
        qputenv(kDeadlineVar, "2500");
        const QByteArray answer = QString::fromUtf8(j("["
            "{'name':'Wide','url':'http://s.test/1','favicon':'https://logos.test/wide.png'},"
            "{'name':'Icon','url':'http://s.test/2','favicon':'http://logos.test/icon.png'},"
            "{'name':'Missing','url':'http://s.test/3','favicon':'https://logos.test/missing.png'},"
            "{'name':'Endless','url':'http://s.test/4','favicon':'https://logos.test/endless'},"
            "{'name':'Local','url':'http://s.test/5','favicon':'file://%1/local.png'},"
            "{'name':'Zero','url':'http://s.test/6','favicon':'file:///dev/zero'},"
            "{'name':'Drip','url':'http://s.test/7','favicon':'https://logos.test/drip'},"
            "{'name':'Huge','url':'http://s.test/8','favicon':'https://img.test/huge.png'},"
            "{'name':'Claims','url':'http://s.test/9','favicon':'https://cdn.test/claims.png'},"
            "{'name':'Nas','url':'http://s.test/10','favicon':'http://nas:5000/l.png'},"
            "{'name':'Router','url':'http://s.test/11','favicon':'http://router.lan/l.png'},"
            "{'name':'Loop','url':'http://s.test/12','favicon':'http://loop.test/l.png'},"
            "{'name':'Mixed','url':'http://s.test/13','favicon':'https://mixed.test/l.png'},"
            "{'name':'Link','url':'http://s.test/14','favicon':'http://link.test/l.png'}"
            "]")).arg(dir).toUtf8();
        // Hosts of the local network by their names, or by their addresses.
        const QStringList local = {"nas", "router.lan", "loop.test", "mixed.test", "link.test"};
        for (const QString& name : local)
            web.answer(name, "/l.png", 200, png(16, 16), "image/png");
        web.answer(M0, kPath, 200, answer);
        newPage();
        // Every body that arrived is decoded, never on the GUI thread.
        int decodes = 0, onGuiThread = 0;
        // A direct connection runs the lambda on the emitting thread, so onGuiThread counts
        // decodes done on the test's own thread.
        connect(page->findChild<LogoDecoder*>(), &LogoDecoder::decoded, this, [&] {
            ++decodes;
            onGuiThread += QThread::currentThread() == thread();
        }, Qt::DirectConnection);
        QTRY_COMPARE(model()->rowCount(), 14);
        auto picture = [this](int row) { return model()->item(row)->data(Qt::DecorationRole).value<QPixmap>(); };
        QTRY_VERIFY(!picture(0).isNull());
        // The long side is scaled to 128: 1000 × 500 becomes 128 × 64, and 32 × 32 is enlarged to
        // 128 × 128.
        QCOMPARE(picture(0).size(), QSize(128, 64));
        QTRY_VERIFY(!picture(1).isNull());
        QCOMPARE(picture(1).size(), QSize(128, 128));
        // The endless body was cut and the trickling one given up at its
        // deadline: the client closed both connections.
        QTRY_COMPARE_WITH_TIMEOUT(web.openConnections(), 0, 10000);
        QVERIFY(web.bytesSent("logos.test", "/endless") < 64 * 1024 * 1024);
        // Five requests to logos.test: wide, icon, missing, endless and drip.
        QCOMPARE(web.count("logos.test"), 5);
        // Both oversized pictures are fetched once each but refused at decode.
        QCOMPARE(web.count("img.test") + web.count("cdn.test"), 2);
        QTRY_COMPARE(decodes, 5);   // wide, icon, the cut endless body, huge, claims
        QCOMPARE(onGuiThread, 0);
        QVERIFY(picture(2).isNull());
        QVERIFY(picture(3).isNull());
        QVERIFY(picture(4).isNull());   // file: logos are never read
        QVERIFY(picture(6).isNull());
        QVERIFY(picture(7).isNull());   // 5600 x 5600 and 30000 x 30000: refused unread
        QVERIFY(picture(8).isNull());

        // A rebuild takes pictures from the cache and retries no failure.
        emit Database::instance()->stationsChanged();
        QCOMPARE(model()->rowCount(), 14);
        QCOMPARE(picture(0).size(), QSize(128, 64));
        QTest::qWait(300);
        QCOMPARE(web.count("logos.test") + web.count("img.test") + web.count("cdn.test"), 7);
        for (const QString& name : local)
            QVERIFY2(web.count(name) == 0, qPrintable(name));
        // Rows 9 to 13 are the five local hosts, and none of them has a picture.
        for (int row = 9; row < 14; ++row)
            QVERIFY(picture(row).isNull());
    }
};

ORVEL_TEST_MAIN(TestRadioDirectory)
#include "tst_radiodirectory.moc"
