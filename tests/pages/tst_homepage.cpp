/*
 * Exercises the home page's card strips and its update banner against the real database, which is
 * emptied before each test. Each test writes history or media rows through Database, builds a
 * fresh HomePage around a RecordingHost, and then reads the strips by position among the page's
 * CardView children. Strip 0 holds continue-watching cards and strip 2 holds recently added songs.
 * Files a row should point at are created empty in a temporary folder, and paths that are never
 * created play the part of deleted files. The banner test sends desktop URL opening to a local
 * sink so it can see which addresses get through.
 */
#include "CardView.h"
#include "Database.h"
#include "HomePage.h"
#include "Lang.h"
#include "RecordingHost.h"
#include "TestEnv.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextDocument>

namespace {

// Remembers the addresses handed to the desktop's opener.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Every URL the sink received, in arrival order. The test compares it whole, so an extra open
    // or a missing one both fail.
    QList<QUrl> opened;
public slots:
    // This must be a slot: QDesktopServices::setUrlHandler is given the method name "open" and
    // calls it by that name.
    void open(const QUrl& url) { opened << url; }
};

// Builds a video history row. Position and duration are seconds, as the expected texts show: 600
// formats as "10:00" and 7200 as "2:00:00". The value of when becomes last_played, which orders
// the strip newest first.
HistoryItem watched(const QString& path, double position, double duration, qint64 when, bool finished = false)
{
    HistoryItem h;
    h.path = path;
    h.kind = QStringLiteral("video");
    h.position = position;
    h.duration = duration;
    h.last_played = when;
    h.finished = finished;
    return h;
}

// Builds a media row whose folder is the absolute directory of path. added becomes added_at, which
// orders the recently added strip newest first.
MediaItem media(const QString& path, const QString& kind, qint64 added)
{
    MediaItem m;
    m.path = path;
    m.kind = kind;
    m.folder = QFileInfo(path).absolutePath();
    m.added_at = added;
    return m;
}

// Tests index this list by position, so they rely on the order in which findChildren returns the
// page's CardViews.
QList<CardView*> strips(HomePage& page) { return page.findChildren<CardView*>(); }

// Collects the display text of every row in the strip's model, from top to bottom.
QStringList titles(CardView* view)
{
    QStringList out;
    for (int r = 0; r < view->model->rowCount(); ++r)
        out << view->model->item(r)->text();
    return out;
}

}  // namespace

class TestHomePage : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // One recording host is shared by all tests, and activations keep adding to it. Tests
    // therefore read only last().
    RecordingHost m_host;

    // Creates an empty file at the name inside the temporary folder, so the path exists on disk
    // when the page checks it, and returns the full path.
    QString file(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Set before any page is built, so every page in the run sees ORVEL_NO_THUMBS.
        qputenv("ORVEL_NO_THUMBS", "1");
        // Forces English texts so that expected strings such as "Good morning" and "0:00 left"
        // match.
        Lang::englishFlag() = true;
        // Every test uses the same Database::instance(), so it must open once here.
        QVERIFY(Database::instance()->open());
    }

    void init()
    {
        // Both tables are cleared because continue-watching reads history and the recently added
        // strip reads media. Without this, rows from one test would show up in another's strips.
        // QSqlQuery() with no arguments runs on Qt's default connection.
        QSqlQuery().exec(QStringLiteral("DELETE FROM media"));
        QSqlQuery().exec(QStringLiteral("DELETE FROM history"));
    }

    // Finished, zero-length, URL and deleted videos stay out; what remains
    // gets its card texts, and an empty strip hides its section.
    void continueWatching()
    {
        Database* db = Database::instance();
        // Four rows the strip must drop: a finished one, one with duration 0, a web address, and a
        // path that was never created on disk.
        db->saveHistory(watched(file("done.mp4"), 50, 600, 100, true));
        db->saveHistory(watched(file("nolength.mp4"), 50, 0, 101));
        db->saveHistory(watched(QStringLiteral("https://example.org/v.mp4"), 50, 600, 102));
        db->saveHistory(watched(m_dir.filePath("gone.mp4"), 50, 600, 103));
        // This page is built while only excluded rows exist, so strip 0 is empty and its section,
        // the CardView's parent widget, is hidden.
        HomePage empty(&m_host);
        QVERIFY(strips(empty)[0]->model->rowCount() == 0);
        QVERIFY(strips(empty)[0]->parentWidget()->isHidden());

        // Position 0 of 600 is expected as progress 0.0, "10:00 left" and badge "10:00".
        db->saveHistory(watched(file("start.mp4"), 0, 600, 104));
        // Position 700 is past the duration of 600. The expected "0:00 left" and progress 1.0 show
        // that the remainder and the fraction are held at their limits rather than going negative.
        HistoryItem past = watched(file("past.mp4"), 700, 600, 105);
        past.title = QStringLiteral("Past.mp4 Film");
        db->saveHistory(past);
        // The title equals the file name, so the card shows "long" without the extension, while a
        // real title such as "Past.mp4 Film" is kept whole.
        HistoryItem named = watched(file("long.mp4"), 60, 7200, 106);
        named.title = QStringLiteral("long.mp4");   // an untagged file as the engine names it
        db->saveHistory(named);
        HomePage page(&m_host);
        QStandardItemModel* model = strips(page)[0]->model;
        // Newest last_played first: 106, then 105, then 104.
        QCOMPARE(titles(strips(page)[0]), QStringList({"long", "Past.mp4 Film", "start"}));
        // The badge is the total duration: 7200 s gives "2:00:00", while 600 s drops the hour and
        // gives "10:00".
        QCOMPARE(model->item(0)->data(BadgeRole).toString(), QStringLiteral("2:00:00"));
        QCOMPARE(model->item(1)->data(SubtitleRole).toString(), QStringLiteral("0:00 left"));
        QCOMPARE(model->item(1)->data(ProgressRole).toDouble(), 1.0);
        QCOMPARE(model->item(2)->data(SubtitleRole).toString(), QStringLiteral("10:00 left"));
        QCOMPARE(model->item(2)->data(ProgressRole).toDouble(), 0.0);
        QCOMPARE(model->item(2)->data(BadgeRole).toString(), QStringLiteral("10:00"));

        // Activating row 2 (start.mp4) must ask the host to resume playback and pass that file's
        // path.
        emit strips(page)[0]->activatedPath(model->index(2, 0));
        QCOMPARE(m_host.last().method, QStringLiteral("playResume"));
        QCOMPARE(m_host.last().text, m_dir.filePath("start.mp4"));
    }

    // Twenty qualifying videos stamped 200 to 219: the strip keeps 16, newest first, so v19 (stamp
    // 219) leads.
    void sixteenCardsAtMost()
    {
        for (int i = 0; i < 20; ++i)
            Database::instance()->saveHistory(watched(file(QStringLiteral("v%1.mp4").arg(i)), 30, 600, 200 + i));
        HomePage page(&m_host);
        QCOMPARE(strips(page)[0]->model->rowCount(), 16);
        QCOMPARE(strips(page)[0]->model->item(0)->text(), QStringLiteral("v19"));
    }

    // The newest songs, however many videos were added after them.
    void recentlyAddedSongs()
    {
        // One song at stamp 10, followed by 24 videos at 100 to 123. All the videos are newer, yet
        // the songs strip must still show "old".
        QList<MediaItem> rows{media(file("old.mp3"), QStringLiteral("audio"), 10)};
        for (int i = 0; i < 24; ++i)
            rows << media(file(QStringLiteral("n%1.mp4").arg(i)), QStringLiteral("video"), 100 + i);
        Database::instance()->upsertMedia(rows);
        HomePage page(&m_host);
        // Index 2 is the recently added songs strip.
        QCOMPARE(titles(strips(page)[2]), QStringList({"old"}));
        QVERIFY(!strips(page)[2]->parentWidget()->isHidden());

        // A change while hidden waits for the next refresh.
        Database::instance()->upsertMedia({media(file("new.mp3"), QStringLiteral("audio"), 500)});
        QCOMPARE(strips(page)[2]->model->rowCount(), 1);
        // Only refresh re-reads the rows, and the new song at 500 then comes before the old one at
        // 10.
        page.refresh();
        QCOMPARE(titles(strips(page)[2]), QStringList({"new", "old"}));
        QVERIFY(!strips(page)[2]->parentWidget()->isHidden());
    }

    // One scan: the strip shows its albums in track order, however the
    // folder listed their files, two of one title in one folder one after
    // the other, and leaves out an album its end would cut after whole ones.
    void recentlyAddedWholeAlbums()
    {
        // Scrambles file order within an album: track = i*7 % tracks + 1. For 30 tracks, i = 0..4
        // gives 1, 8, 15, 22, 29. Because 7 shares no factor with 30, 10, 20 or 3, each track
        // number still occurs exactly once. Every row gets added_at 50.
        auto album = [this](const QString& name, int tracks) {
            QList<MediaItem> rows;
            for (int i = 0; i < tracks; ++i) {
                const int track = i * 7 % tracks + 1;   // as a folder lists them
                rows << media(file(QStringLiteral("%1/%2.mp3").arg(name).arg(track)), QStringLiteral("audio"), 50);
                rows.last().album = name;
                rows.last().track = track;
            }
            return rows;
        };
        // Produces "1" through "last". These are the expected card titles, because each file's
        // base name is its track number.
        auto numbers = [](int last) {
            QStringList out;
            for (int n = 1; n <= last; ++n)
                out << QString::number(n);
            return out;
        };
        Database::instance()->upsertMedia(album(QStringLiteral("Zênite"), 30));
        HomePage first(&m_host);
        // A lone 30-track album is cut to its first 24 tracks, in track order, rather than left
        // out.
        QCOMPARE(titles(strips(first)[2]), numbers(24));
        QSqlQuery().exec(QStringLiteral("DELETE FROM media"));
        // Grão (10 tracks) plus Mar (20) makes 30. Mar would be cut, so only Grão's ten tracks
        // show.
        Database::instance()->upsertMedia(album(QStringLiteral("Grão"), 10) + album(QStringLiteral("Mar"), 20));
        HomePage second(&m_host);
        QCOMPARE(titles(strips(second)[2]), numbers(10));
        QSqlQuery().exec(QStringLiteral("DELETE FROM media"));
        // Two three-track "Hits" albums in one folder. Below they are told apart by file names a1
        // to a3 and b1 to b3, and by artists Ana and Bia; each title is the artist's name followed
        // by the track number.
        QList<MediaItem> twoOfOne = album(QStringLiteral("Hits"), 3) + album(QStringLiteral("Hits"), 3);
        for (int i = 0; i < 6; ++i) {
            twoOfOne[i].path = file(QStringLiteral("Hits/%1%2.mp3").arg(i < 3 ? "a" : "b").arg(twoOfOne[i].track));
            twoOfOne[i].folder = QFileInfo(twoOfOne[i].path).absolutePath();
            twoOfOne[i].artist = i < 3 ? QStringLiteral("Ana") : QStringLiteral("Bia");
            twoOfOne[i].title = twoOfOne[i].artist + QString::number(twoOfOne[i].track);
        }
        Database::instance()->upsertMedia(twoOfOne);
        HomePage third(&m_host);
        // Each artist's tracks stay together in track order, and Ana's come before Bia's.
        QCOMPARE(titles(strips(third)[2]), QStringList({"Ana1", "Ana2", "Ana3", "Bia1", "Bia2", "Bia3"}));
    }

    void greeting()
    {
        // Boundary hours: 11 is morning, 12 and 17 are afternoon, and 18 is evening.
        QCOMPARE(HomePage::greeting(11), QStringLiteral("Good morning"));
        QCOMPARE(HomePage::greeting(12), QStringLiteral("Good afternoon"));
        QCOMPARE(HomePage::greeting(17), QStringLiteral("Good afternoon"));
        QCOMPARE(HomePage::greeting(18), QStringLiteral("Good evening"));
    }

    // Manifest text shows literally, and only https addresses are opened.
    void updateBanner()
    {
        UrlSink sink;
        // Calls to QDesktopServices::openUrl for these three schemes go to sink.open instead of
        // the desktop. They are removed at the end so that no handler outlives the sink.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &sink, "open");
        HomePage page(&m_host);
        QPushButton* download = nullptr;
        // The button is found by its English text, which relies on englishFlag from initTestCase.
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Download update"))
                download = b;
        QVERIFY(download);
        // Each address is set and then clicked in turn. Only the https one may reach the sink. The
        // file and http schemes have handlers installed, so they would be recorded if the page
        // opened them.
        const QStringList urls{"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x",
                               "not a url", "", "https://example.org/orvel.deb", "http://example.org/o"};
        for (const QString& url : urls) {
            // Both the version and the notes contain markup characters, which must come out as
            // literal text.
            page.setUpdateBanner(QStringLiteral("<b>&"), QStringLiteral("<i>&"), url);
            download->click();
        }
        QCOMPARE(sink.opened, QList<QUrl>({QUrl("https://example.org/orvel.deb")}));

        // The second QLabel inside the widget named "Banner" holds the message. Rendering its rich
        // text through QTextDocument turns it back into plain text so the escaping can be checked.
        QLabel* text = page.findChild<QWidget*>(QStringLiteral("Banner"))->findChildren<QLabel*>()[1];
        QTextDocument doc;
        doc.setHtml(text->text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("New version available: <b>&\n<i>&"));

        // A \r\n line ending in the notes must turn into a single line break.
        page.setUpdateBanner(QStringLiteral("1.0.3"), QStringLiteral("- Um\r\n- Dois"), QString());
        doc.setHtml(text->text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("New version available: 1.0.3\n- Um\n- Dois"));

        // Long notes show their start; the whole text is the tool tip.
        const QString notes = QStringLiteral("Fixes and more. ").repeated(125);
        // 125 repeats of the 16-character phrase make 2000 characters. The label must show fewer
        // than 260 and end with an ellipsis (U+2026).
        page.setUpdateBanner(QStringLiteral("1.0.3"), notes, QString());
        doc.setHtml(text->text());
        QVERIFY2(doc.toPlainText().size() < 260 && doc.toPlainText().endsWith(QChar(0x2026)), qPrintable(doc.toPlainText()));
        doc.setHtml(text->toolTip());
        // simplified() ignores the whitespace differences that HTML rendering introduces.
        QCOMPARE(doc.toPlainText().simplified(), notes.simplified());
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
};

ORVEL_TEST_MAIN(TestHomePage)
#include "tst_homepage.moc"
