/*
 * Tests the music page: its song table, its album cards, and its artist, genre and folder lists,
 * together with filters, search, sorting and what the page hands to the host. Most tests start
 * from the ten rows of library(), written straight to the database before each test. albumShapes
 * instead writes real files with ffmpeg and rescans the library, so the tags pass through the
 * scanner. Tabs are switched by index on the page's QTabBar: 0 is the song table, 1 the album
 * cards, 2 artists, 3 genres and 4 folders. Activating a card or a list row returns to tab 0 with
 * a filter set, and visiblePaths reads the table in its shown order.
 */
#include "App.h"
#include "CardView.h"
#include "Database.h"
#include "Lang.h"
#include "Library.h"
#include "MediaGen.h"
#include "MusicPage.h"
#include "PageRoles.h"
#include "RecordingHost.h"
#include "SongsAhead.h"
#include "TestEnv.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>

namespace {

// Builds an audio row. A zero or empty argument means the tag is absent: the cells test expects
// track 0 and duration 0 to show as empty cells. folder is derived from the path.
MediaItem song(const QString& path, const QString& title, const QString& artist, const QString& album,
               const QString& genre, int track = 0, double duration = 0, int year = 0,
               const QString& albumArtist = QString(), int disc = 0)
{
    MediaItem m;
    m.path = path;
    m.kind = QStringLiteral("audio");
    m.folder = QFileInfo(path).absolutePath();
    m.title = title;
    m.artist = artist;
    m.album = album;
    m.genre = genre;
    m.track = track;
    m.duration = duration;
    m.year = year;
    m.album_artist = albumArtist;
    m.disc = disc;
    return m;
}

// Grouping edge cases: album names differing in case, no album, no artist,
// an album artist, a first track without any artist, genres differing in
// case, accents, and years missing on some tracks.
QList<MediaItem> library()
{
    // Ten rows in folders /m/a to /m/e. Counts the tests rely on: 3 by Ana, 2 with no artist (x
    // and z), 3 Jazz, 3 Pop, 2 "Rock" plus 1 "rock", and 1 with no genre (x).
    return {song("/m/a/01.flac", "Sky", "Ana", "Blue", "Pop", 1, 200, 2001),
            song("/m/a/02.flac", "Sea", "Ana", "blue", "Pop", 2, 3700),
            song("/m/a/03.flac", "Sun", "Ana", "BLUE", "Pop", 10, 0, 2003),
            song("/m/b/x.mp3", "", "", "", ""),
            song("/m/b/y.mp3", "Yes", "bruno", "", "Rock", 3, 61),
            song("/m/c/z.ogg", "Zed", "", "Mixed", "rock"),
            song("/m/c/w.ogg", "Wave", "Carla", "Mixed", "Rock"),
            song("/m/d/e.flac", "Eco", "Élise", "Paris", "Jazz", 2, 0, 1999, "Various"),
            song("/m/d/f.flac", "Fim", "Zé", "Paris", "Jazz", 1),
            song("/m/e/n.flac", "Nada", "zé", "Só", "Jazz")};
}

void wipe()
{
    // Clears only the media table.
    QSqlQuery().exec(QStringLiteral("DELETE FROM media"));
}

QStringList texts(const QListWidget* list)
{
    // Collects the display text of every list row, in order.
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QPushButton* chipOf(MusicPage& page)
{
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->property("chip").toBool())
            return b;
    return nullptr;
}

// Writes a song with ffmpeg from "path|tag=value|tag=value...".
bool writeSong(const QString& folder, const QString& line)
{
    // For "CD1/1.mp3|album=X|track=1" the file is folder/CD1/1.mp3 and the tags are {album: X,
    // track: 1}. section(0, 0) takes the text before the first '=' and section(1) takes everything
    // after it, so a value keeps any later '='. A key with a space, such as "ALBUM ARTIST", is
    // kept as given. Each file is 0.2 s long.
    const QStringList parts = line.split(QLatin1Char('|'));
    MediaGen::Spec spec;
    spec.seconds = 0.2;
    for (const QString& tag : parts.mid(1))
        spec.tags.insert(tag.section(QLatin1Char('='), 0, 0), tag.section(QLatin1Char('='), 1));
    // Parent folders are created first because many lines name subfolders. Returns false if either
    // step fails; the caller then prints MediaGen::lastError().
    return QDir().mkpath(QFileInfo(folder + "/" + parts.first()).absolutePath())
        && MediaGen::make(folder + "/" + parts.first(), spec);
}

}  // namespace

class TestMusicPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ORVEL_NO_THUMBS", "1");
        // No language is forced here, so expected labels go through L(Portuguese, English) to
        // match whichever language is active.
        QVERIFY(Database::instance()->open());
    }

    void init()
    {
        wipe();
        // Every test starts from exactly the ten rows of library().
        Database::instance()->upsertMedia(library());
    }

    void groups()
    {
        RecordingHost host;
        MusicPage page(&host);
        // The same QListWidget is read after switching to tabs 2, 3 and 4, so its contents follow
        // the current tab.
        auto* tabs = page.findChild<QTabBar*>();
        auto* list = page.findChild<QListWidget*>();
        CardView* albums = page.findChild<CardView*>();

        tabs->setCurrentIndex(1);
        // The model pointer is taken once and read again after later tab changes, so the CardView
        // keeps one model and refills it.
        QStandardItemModel* cards = albums->model;
        QStringList names, subtitles, keys;
        for (int r = 0; r < cards->rowCount(); ++r) {
            names << cards->item(r)->text();
            subtitles << cards->item(r)->data(SubtitleRole).toString();
            keys << cards->item(r)->data(KeyRole).toString();
        }
        const QString noAlbum = L("Sem álbum", "No album");
        // A folder's album whose album artist is on some songs only is one
        // album; a song without an artist joins its folder's album; the songs
        // without an album are one card whoever sings them.
        QCOMPARE(names, QStringList({"BLUE", "Mixed", "Paris", noAlbum, "Só"}));
        // Blue's tracks carry years 2001, none and 2003, and the card shows 2003. The no-album
        // card is credited to bruno, the only artist on its two songs.
        QCOMPARE(subtitles, QStringList({"Ana · 2003", "Carla", "Various · 1999", "bruno", "zé"}));
        // KeyRole holds the filter key used on activation; the no-album card's key is empty.
        QCOMPARE(keys, QStringList({"BLUE", "Mixed", "Paris", "", "Só"}));
        // Paths follow track order 1, 2, 10 rather than text order.
        QCOMPARE(cards->item(0)->data(PathsRole).toStringList(),
                 QStringList({"/m/a/01.flac", "/m/a/02.flac", "/m/a/03.flac"}));
        // A card's cover path is its first track.
        QCOMPARE(cards->item(0)->data(PathRole).toString(), QStringLiteral("/m/a/01.flac"));
        QCOMPARE(cards->item(3)->data(PathRole).toString(), QString());   // no other album's cover

        tabs->setCurrentIndex(2);
        const QString unknown = L("Artista desconhecido", "Unknown artist");
        // The no-artist row comes first. Names are ordered ignoring case and accents, so "Élise"
        // follows "Carla". "zé" and "Zé" remain separate rows, with the lower case first. The
        // number after "   ·   " is the song count.
        QCOMPARE(texts(list), QStringList({unknown + "   ·   2", "Ana   ·   3", "bruno   ·   1", "Carla   ·   1",
                                           "Élise   ·   1", "zé   ·   1", "Zé   ·   1"}));
        QCOMPARE(list->item(0)->data(KeyRole).toString(), QString());
        // z.ogg has no artist, so it counts under the unknown artist here, even though its album
        // card is credited to Carla.
        QCOMPARE(list->item(0)->data(PathsRole).toStringList(), QStringList({"/m/b/x.mp3", "/m/c/z.ogg"}));
        QCOMPARE(list->item(0)->data(KindRole).toString(), QStringLiteral("artist"));

        tabs->setCurrentIndex(3);
        // "rock" and "Rock" are separate rows, and the no-genre row, holding only x.mp3, leads.
        QCOMPARE(texts(list), QStringList({L("Sem gênero", "No genre") + "   ·   1", "Jazz   ·   3",
                                           "Pop   ·   3", "rock   ·   1", "Rock   ·   2"}));
        tabs->setCurrentIndex(4);
        QCOMPARE(list->count(), 5);
        // Five rows, one per folder; row 3 is /m/d with its two songs.
        QCOMPARE(list->item(3)->text(), QStringLiteral("/m/d   ·   2"));
        QCOMPARE(list->item(3)->data(KindRole).toString(), QStringLiteral("folder"));

        // An empty key is a filter too ("no genre"), and a hit anywhere else
        // brings the song table back.
        tabs->setCurrentIndex(3);
        // Activating the no-genre row switches to tab 0 and filters on the empty key, which leaves
        // only x.mp3.
        emit list->itemActivated(list->item(0));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(page.visiblePaths(), QStringList({"/m/b/x.mp3"}));
        QCOMPARE(chipOf(page)->text(), L("Gênero: (vazio)", "Genre: (empty)"));
        QVERIFY(!chipOf(page)->isHidden());

        // Without an album artist, one title in one folder is one album,
        // credited to various artists when its songs name several; the
        // same title in another folder is another album.
        Database::instance()->upsertMedia({song("/m/v/3.flac", "Três", "Caio feat. Ana", "Mix", "", 3),
                                           song("/m/x/2.flac", "Menos", "Flor", "Mix", "", 2),
                                           song("/m/v/1.flac", "Um", "Ana", "Mix", "", 1),
                                           song("/m/x/1.flac", "Mais", "Elis", "Mix", "", 1),
                                           song("/m/v/2.flac", "Dois", "Bia", "Mix", "", 2)});
        // Switching to tab 1 re-reads the rows, so the five Mix rows just inserted appear.
        tabs->setCurrentIndex(1);
        QList<QStringList> mixes;
        for (int r = 0; r < cards->rowCount(); ++r) {
            if (cards->item(r)->text() != QLatin1String("Mix"))
                continue;
            // Both Mix cards name several artists ("Caio feat. Ana", Bia and Ana in /m/v; Flor and
            // Elis in /m/x), so each is credited to various artists.
            QCOMPARE(cards->item(r)->data(SubtitleRole).toString(), L("Vários artistas", "Various artists"));
            mixes << cards->item(r)->data(PathsRole).toStringList();
        }
        // Paths come out in track order although the rows were inserted out of order, and the /m/v
        // card precedes the /m/x one.
        QCOMPARE(mixes, QList<QStringList>({{"/m/v/1.flac", "/m/v/2.flac", "/m/v/3.flac"},
                                            {"/m/x/1.flac", "/m/x/2.flac"}}));
        // match searches from row 0 and returns the first "Mix" card, the /m/v one, whose three
        // paths the table must then show.
        emit albums->activatedPath(cards->match(cards->index(0, 0), Qt::DisplayRole, "Mix").value(0));
        QCOMPARE(page.visiblePaths(), mixes.value(0));
    }

    // Albums as a listener knows them, on songs written by ffmpeg and read
    // by the scanner: per shape, every card as "title: credit", and the
    // songs one of them plays, in order.
    void albumShapes_data()
    {
        // songs are writeSong lines; cards lists every card as "title: subtitle" in shown order;
        // opened is the card to activate; plays are paths relative to the row's folder, expected
        // both as that card's PathsRole and as the table's rows after activation.
        QTest::addColumn<QStringList>("songs");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QStringList>("plays");
        const QString various = L("Vários artistas", "Various artists");
        QStringList songs;
        // Case a: Queen and ABBA each have tracks 1 to 3 under one title in one folder. The result
        // is two cards, one per artist, with ABBA first.
        for (const char* artist : {"Queen", "ABBA"})
            for (int n = 1; n <= 3; ++n)
                songs << QString("%1%2.mp3|album=Greatest Hits|artist=%1|track=%2").arg(artist).arg(n);
        QTest::newRow("a: two albums of one title side by side")
            << songs << QStringList{"Greatest Hits: ABBA", "Greatest Hits: Queen"} << "Greatest Hits: Queen"
            << QStringList{"Queen1.mp3", "Queen2.mp3", "Queen3.mp3"};
        songs.clear();
        // Case b: folders "Coletânea Anos 80" and "Coletânea Anos 90" with a shared album artist.
        // The date tag supplies the year shown after " · ".
        for (const char* decade : {"80", "90"})
            for (int n = 1; n <= 2; ++n)
                songs << QString("Coletânea Anos %1/%2.ogg|album=Coletânea|album_artist=Various Artists|"
                                 "artist=Voz %2|date=19%1|track=%2").arg(decade).arg(n);
        QTest::newRow("b: one compilation title in two folders")
            << songs << QStringList{"Coletânea: Various Artists · 1980", "Coletânea: Various Artists · 1990"}
            << "Coletânea: Various Artists · 1990" << QStringList{"Coletânea Anos 90/1.ogg", "Coletânea Anos 90/2.ogg"};
        songs.clear();
        // Case c: eight tracks, with album_artist only on tracks 1 to 4 (appended by the last arg)
        // and a "feat." credit on track 6. The result is one card credited to Ana.
        for (int n = 1; n <= 8; ++n)
            songs << QString("%1.flac|album=Encontros|artist=%2|track=%1%3")
                         .arg(n).arg(n == 6 ? "Ana feat. Zé" : "Ana").arg(n <= 4 ? "|album_artist=Ana" : "");
        QTest::newRow("c: album artist on some songs") << songs << QStringList{"Encontros: Ana"} << "Encontros: Ana"
            << QStringList{"1.flac", "2.flac", "3.flac", "4.flac", "5.flac", "6.flac", "7.flac", "8.flac"};
        // Case d: "Various Artists" as album artist on three of five tracks gives one card using
        // that name.
        songs = QStringList{"1.m4a|album=Sucessos|album_artist=Various Artists|artist=Lia|track=1",
                            "2.m4a|album=Sucessos|album_artist=Various Artists|artist=Rui|track=2",
                            "3.m4a|album=Sucessos|album_artist=Various Artists|artist=Bia|track=3",
                            "4.m4a|album=Sucessos|artist=Caio|track=4", "5.m4a|album=Sucessos|artist=Dora|track=5"};
        QTest::newRow("d: various artists on some songs") << songs << QStringList{"Sucessos: Various Artists"}
            << "Sucessos: Various Artists" << QStringList{"1.m4a", "2.m4a", "3.m4a", "4.m4a", "5.m4a"};
        // Case e: "CD 2" and "CD1" carry disc tags, while "Disco 2" and "Disc 1" carry none. Each
        // pair forms one album, and disc 1 plays first although disc 2 is listed first.
        songs = QStringList{"CD 2/1.mp3|album=Dois Lados|artist=Rui|track=1|disc=2/2",
                            "CD1/2.mp3|album=Dois Lados|artist=Rui feat. Lia|track=2|disc=1/2",
                            "CD1/1.mp3|album=Dois Lados|artist=Rui|track=1|disc=1/2",
                            "Disco 2/1.flac|album=Verão|artist=Rui|track=1",
                            "Disc 1/1.flac|album=Verão|artist=Rui|track=1"};
        QTest::newRow("e: one artist on disc folders") << songs << QStringList{"Dois Lados: Rui", "Verão: Rui"}
            << "Dois Lados: Rui" << QStringList{"CD1/1.mp3", "CD1/2.mp3", "CD 2/1.mp3"};
        // Case f: Duetos carries an upper-case COMPILATION tag although three of its four songs
        // are by Ana. Baile has four singers and no such tag. Both are credited to various
        // artists.
        songs = QStringList{"CD1/1.flac|album=Duetos|artist=Ana|track=1|disc=1/2|COMPILATION=1",
                            "CD1/2.flac|album=Duetos|artist=Ana|track=2|disc=1/2|COMPILATION=1",
                            "CD2/1.flac|album=Duetos|artist=Ana|track=1|disc=2/2|COMPILATION=1",
                            "CD2/2.flac|album=Duetos|artist=Bia|track=2|disc=2/2|COMPILATION=1",
                            "CD1/1.ogg|album=Baile|artist=Caio|track=1", "CD1/2.ogg|album=Baile|artist=Dora|track=2",
                            "CD2/1.ogg|album=Baile|artist=Eva|track=1", "CD2/2.ogg|album=Baile|artist=Caio|track=2"};
        QTest::newRow("f: compilations on disc folders")
            << songs << QStringList{"Baile: " + various, "Duetos: " + various} << "Baile: " + various
            << QStringList{"CD1/1.ogg", "CD1/2.ogg", "CD2/1.ogg", "CD2/2.ogg"};
        songs.clear();
        QStringList plays;
        // Case g: n % 5 == 3 adds " feat. X" to tracks 3 and 8. That is two guests in twelve
        // tracks, and the card is still credited to Banda.
        for (int n = 1; n <= 12; ++n) {
            songs << QString("%1.mp3|album=Doze|artist=Banda%2|track=%1").arg(n).arg(n % 5 == 3 ? " feat. X" : "");
            plays << QString("%1.mp3").arg(n);
        }
        QTest::newRow("g: one band with guests") << songs << QStringList{"Doze: Banda"} << "Doze: Banda" << plays;
        // Case h: several artists on Mix 2022; the same title "Ao Vivo" by two artists in two
        // folders; the key "ALBUM ARTIST" with a space; a lower-case compilation tag on Trilha;
        // and two songs with no album tag, which form the no-album card.
        songs = QStringList{"mix/1.mp3|album=Mix 2022|artist=Ana|track=1",
                            "mix/2.mp3|album=Mix 2022|artist=Bia|track=2",
                            "mix/3.mp3|album=Mix 2022|artist=Caio|track=3",
                            "clara/1.ogg|album=Ao Vivo|artist=Ana Clara|track=1",
                            "azul/1.ogg|album=Ao Vivo|artist=Banda Azul|track=1",
                            "raizes/1.flac|album=Raízes|ALBUM ARTIST=Caçador|artist=Caçador|track=1",
                            "raizes/2.flac|album=Raízes|ALBUM ARTIST=Caçador|artist=Caçador & Ñandú|track=2",
                            "trilha/1.m4a|album=Trilha|artist=Zeca|track=1|compilation=1",
                            "trilha/2.m4a|album=Trilha|artist=Zeca|track=2|compilation=1",
                            "solto/a.mp3|artist=Dani", "solto/b.mp3|artist=Eli"};
        QTest::newRow("h: as before") << songs
            << QStringList{"Ao Vivo: Ana Clara", "Ao Vivo: Banda Azul", "Mix 2022: " + various, "Raízes: Caçador",
                           L("Sem álbum", "No album") + ": " + various, "Trilha: " + various}
            << "Raízes: Caçador" << QStringList{"raizes/1.flac", "raizes/2.flac"};
        songs.clear();
        for (int n = 1; n <= 6; ++n)   // two CDs in one folder, no disc tags
            songs << QString("%1.mp3|album=Hits do Verão|artist=Voz %1|track=%2").arg(n).arg((n - 1) % 3 + 1);
        // file[0] - '1' turns the file's first digit into an index into Gil, Hugo and Iara, and
        // the same digit becomes the track number. Each track number therefore appears twice, as
        // in 1.mp3 and 1.flac.
        for (const char* file : {"1.mp3", "1.flac", "2.mp3", "2.flac", "3.mp3", "3 (1).mp3"})
            songs << QString("trio/%1|album=Trio|artist=%2|track=%3").arg(file).arg(QString("Gil Hugo Iara").split(' ').at(file[0] - '1')).arg(file[0]);
        // Tracks repeat 1 to 3, yet play order is the file order 1 to 6.
        QTest::newRow("i: compilations with numbers twice")
            << songs << QStringList{"Hits do Verão: " + various, "Trio: " + various} << "Hits do Verão: " + various
            << QStringList{"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3", "6.mp3"};
        songs.clear();
        // Case ii: no track tags, and file names of the form "Artist - n". Two cards are expected,
        // one per artist.
        for (const char* artist : {"Os Sabiás", "Ana Clara"})
            for (int n = 1; n <= 3; ++n)
                songs << QString("%1 - %2.mp3|album=Maiores Sucessos|artist=%1").arg(artist).arg(n);
        QTest::newRow("ii: two albums of one title without numbers")
            << songs << QStringList{"Maiores Sucessos: Ana Clara", "Maiores Sucessos: Os Sabiás"}
            << "Maiores Sucessos: Ana Clara"
            << QStringList{"Ana Clara - 1.mp3", "Ana Clara - 2.mp3", "Ana Clara - 3.mp3"};
        songs.clear();
        // Case iii: two year folders with date tags give two cards, each subtitle showing its
        // year.
        for (const char* year : {"1994", "2004"})
            for (int n = 1; n <= 2; ++n)
                songs << QString("%1/%2.mp3|album=Ao Vivo|artist=Rui|date=%1").arg(year).arg(n);
        QTest::newRow("iii: two releases by year")
            << songs << QStringList{"Ao Vivo: Rui · 1994", "Ao Vivo: Rui · 2004"} << "Ao Vivo: Rui · 2004"
            << QStringList{"2004/1.mp3", "2004/2.mp3"};
        // Case iv: "Feat" inside the band name "Little Feat" is not read as a guest credit, while
        // "Caio ft. Bia" is, so that card is credited to Caio.
        songs = QStringList{"feat/1.mp3|album=Dixie|artist=Little Feat|track=1",
                            "feat/2.mp3|album=Dixie|artist=Little Feat|track=2",
                            "caio/1.mp3|album=Solo|artist=Caio ft. Bia|track=1",
                            "caio/2.mp3|album=Solo|artist=Caio|track=2"};
        QTest::newRow("iv: a band named Feat") << songs << QStringList{"Dixie: Little Feat", "Solo: Caio"}
            << "Dixie: Little Feat" << QStringList{"feat/1.mp3", "feat/2.mp3"};
        songs.clear();
        // Case v: on Vozes every track has a different album artist, giving various artists. On
        // Juntos only track 3 has "Ana & Zé", and the card is credited to Ana.
        for (int n = 1; n <= 5; ++n) {
            songs << QString("vozes/%1.mp3|album=Vozes|album_artist=Voz %1|artist=Voz %1|track=%1").arg(n);
            songs << QString("juntos/%1.mp3|album=Juntos|album_artist=%2|artist=Ana|track=%1")
                         .arg(n).arg(n == 3 ? "Ana & Zé" : "Ana");
        }
        QTest::newRow("v: each singer the album artist")
            << songs << QStringList{"Juntos: Ana", "Vozes: " + various} << "Juntos: Ana"
            << QStringList{"juntos/1.mp3", "juntos/2.mp3", "juntos/3.mp3", "juntos/4.mp3", "juntos/5.mp3"};
        songs.clear();
        // The arg(album, disc) call fills %1 and %2 together and leaves %3 for arg(n). The replace
        // then turns "album=Best Of (CD2)" back into "album=Best Of", so only the folder names the
        // disc. The second disc is written first.
        for (const auto& [disc1, disc2, album] :
             {std::tuple{"Best Of (CD1)", "Best Of (CD2)", "Best Of"}, {"[Disc 1]", "Mistura - CD 2", "Mistura"},
              {"Disc One", "Disc Two", "Duas"}, {"Lado A", "Lado B", "Noite Clara"}, {"Side A", "Side B", "Vinil"}})
            for (const char* disc : {disc2, disc1})
                for (int n = 1; n <= 2; ++n)
                    songs << QString("%1/%2/%3.mp3|album=%2|artist=Rui|track=%3").arg(album, disc).arg(n)
                                 .replace(QString("album=%1").arg(disc), QString("album=%1").arg(album));
        QTest::newRow("vi: disc and side folders")
            << songs << QStringList{"Best Of: Rui", "Duas: Rui", "Mistura: Rui", "Noite Clara: Rui", "Vinil: Rui"}
            << "Noite Clara: Rui"
            << QStringList{"Noite Clara/Lado A/1.mp3", "Noite Clara/Lado A/2.mp3", "Noite Clara/Lado B/1.mp3",
                           "Noite Clara/Lado B/2.mp3"};
        songs.clear();
        // songs.size() + 1 numbers the files 1 to 5. "The Band" is used by three of the five, and
        // that spelling names the card.
        for (const char* spelling : {"THE BAND", "The Band", "the band", "The Band", "The Band"})
            songs << QString("%1.mp3|album=Estrada|album_artist=%2|artist=%2|track=%1").arg(songs.size() + 1).arg(spelling);
        QTest::newRow("vii: the spelling most songs use")
            << songs << QStringList{"Estrada: The Band"} << "Estrada: The Band"
            << QStringList{"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"};
        const QString composed = QStringLiteral("Peito Aberto Ação");
        // The second title is in decomposed form (NFD). Both must form one card, shown in the
        // composed form.
        songs = QStringList{"1.mp3|album=" + composed + "|artist=Rui|track=1",
                            "2.mp3|album=" + composed.normalized(QString::NormalizationForm_D) + "|artist=Rui|track=2"};
        QTest::newRow("viii: one title in two Unicode forms")
            << songs << QStringList{composed + ": Rui"} << composed + ": Rui" << QStringList{"1.mp3", "2.mp3"};
        // Numbers twice, or none: the files' order, never the titles'.
        songs = QStringList{"2-01 Bis.mp3|album=Sem Disco|artist=Rui|track=1|title=Bis",
                            "1-02 Areia.mp3|album=Sem Disco|artist=Rui|track=2|title=Areia",
                            "1-01 Janela.mp3|album=Sem Disco|artist=Rui|track=1|title=Janela",
                            "2-02 Anel.mp3|album=Sem Disco|artist=Rui|track=2|title=Anel",
                            "sem/10 Alvorada.mp3|album=Sem Números|artist=Ana|title=Alvorada",
                            "sem/2 Manhã.mp3|album=Sem Números|artist=Ana|title=Manhã",
                            "sem/1 Zebra.mp3|album=Sem Números|artist=Ana|title=Zebra"};
        // Sem Disco has track numbers 1 and 2 twice each and no disc tags. It must play in
        // file-name order 1-01, 1-02, 2-01, 2-02, not in title order Anel, Areia, Bis, Janela.
        QTest::newRow("play order") << songs << QStringList{"Sem Disco: Rui", "Sem Números: Ana"}
            << "Sem Disco: Rui" << QStringList{"1-01 Janela.mp3", "1-02 Areia.mp3", "2-01 Bis.mp3", "2-02 Anel.mp3"};
        // Sem Números has no track numbers. Its files must play as 1, 2, 10: numerically, not as
        // text, which would give 1, 10, 2, and not by title.
        QTest::newRow("play order, no numbers") << songs << QStringList{"Sem Disco: Rui", "Sem Números: Ana"}
            << "Sem Números: Ana" << QStringList{"sem/1 Zebra.mp3", "sem/2 Manhã.mp3", "sem/10 Alvorada.mp3"};
    }

    void albumShapes()
    {
        QFETCH(QStringList, songs);
        // Each data row gets its own folder, named after its data tag, so no row's files are seen
        // by another.
        const QString folder = TestEnv::current()->root() + "/shapes/" + QTest::currentDataTag();
        for (const QString& line : songs)
            QVERIFY2(writeSong(folder, line), qPrintable(MediaGen::lastError()));
        wipe();
        // Only this folder is a music folder and no video folders are set, so the scan reads
        // exactly these files.
        App::set(QStringLiteral("library/audio"), QStringList{folder});
        App::set(QStringLiteral("library/video"), QStringList());
        // The spy is made before rescan, so a finish signal that arrives quickly is not lost. The
        // wait allows up to 30 s.
        QSignalSpy scanned(Library::instance(), &Library::scanFinished);
        Library::instance()->rescan();
        QVERIFY(scanned.wait(30000));

        RecordingHost host;
        MusicPage page(&host);
        auto* tabs = page.findChild<QTabBar*>();
        tabs->setCurrentIndex(1);
        QStandardItemModel* model = page.findChild<CardView*>()->model;
        QStringList shown;
        QFETCH(QString, opened);
        QModelIndex open;
        // Builds "title: subtitle" for each card and remembers the index of the one equal to
        // opened. If none matches, open stays invalid and the path comparison fails.
        for (int r = 0; r < model->rowCount(); ++r) {
            shown << model->item(r)->text() + ": " + model->item(r)->data(SubtitleRole).toString();
            if (shown.last() == opened)
                open = model->index(r, 0);
        }
        QFETCH(QStringList, cards);
        QCOMPARE(shown, cards);

        QFETCH(QStringList, plays);
        // Turns the relative expected paths into full paths under the row's folder.
        for (QString& path : plays)
            path.prepend(folder + "/");
        QCOMPARE(open.data(PathsRole).toStringList(), plays);
        // Activating the card must switch to the table and show the same paths in the same order.
        emit page.findChild<CardView*>()->activatedPath(open);
        QCOMPARE(page.visiblePaths(), plays);
    }

    void filterSearchAndSort()
    {
        // Stored neither album by album nor in track order.
        Database::instance()->upsertMedia({song("/m/g/a.flac", "Quatro", "Dora", "Cordas", "Folk", 2),
                                           song("/m/g/c.flac", "Dois", "Dora", "Céu Aberto", "Folk", 2),
                                           song("/m/g/b.flac", "Três", "Dora", "Cordas", "Folk", 1),
                                           song("/m/g/d.flac", "Um", "Dora", "Céu Aberto", "Folk", 1)});
        RecordingHost host;
        MusicPage page(&host);
        auto* table = page.findChild<QTableView*>();
        // Artist ascending; each artist's songs album by album, in track order.
        QCOMPARE(page.visiblePaths(), QStringList({"/m/b/x.mp3", "/m/c/z.ogg", "/m/a/01.flac", "/m/a/02.flac",
                                                   "/m/a/03.flac", "/m/b/y.mp3", "/m/c/w.ogg", "/m/g/d.flac",
                                                   "/m/g/c.flac", "/m/g/b.flac", "/m/g/a.flac", "/m/d/e.flac",
                                                   "/m/e/n.flac", "/m/d/f.flac"}));

        // The search is trimmed and matched ignoring case, so "  ZÉ " finds zé and Zé and keeps
        // their sorted order.
        page.findChild<QLineEdit*>()->setText(QStringLiteral("  ZÉ "));
        QCOMPARE(page.visiblePaths(), QStringList({"/m/e/n.flac", "/m/d/f.flac"}));
        // The folder filter and the search both apply, leaving f.flac. The chip shows only the
        // folder's last part, "d".
        page.setFilter(QStringLiteral("folder"), QStringLiteral("/m/d"));
        QCOMPARE(chipOf(page)->text(), L("Pasta: d", "Folder: d"));
        QCOMPARE(page.visiblePaths(), QStringList({"/m/d/f.flac"}));
        page.findChild<QLineEdit*>()->clear();

        page.showAlbum(QStringLiteral("Paris"));  // exact, and sorted by track number
        // Track 1 (f) comes before track 2 (e), and the sort indicator moves to column 0.
        QCOMPARE(page.visiblePaths(), QStringList({"/m/d/f.flac", "/m/d/e.flac"}));
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
        // Lower-case "paris" still finds the album, and the chip repeats the text as it was given.
        page.showAlbum(QStringLiteral("paris"));
        QCOMPARE(page.visiblePaths(), QStringList({"/m/d/f.flac", "/m/d/e.flac"}));
        QCOMPARE(chipOf(page)->text(), L("Álbum: paris", "Album: paris"));

        page.showArtist(QStringLiteral("Ana"));
        // Column 5 holds duration. Descending gives 3700 s (02), then 200 s (01), then unknown
        // (03).
        table->sortByColumn(5, Qt::DescendingOrder);
        QCOMPARE(page.visiblePaths(), QStringList({"/m/a/02.flac", "/m/a/01.flac", "/m/a/03.flac"}));
        // Clicking the chip clears the filter and hides the chip, and all 14 rows show: 10 plus
        // the 4 added above.
        emit chipOf(page)->clicked();
        QVERIFY(chipOf(page)->isHidden());
        QCOMPARE(page.visiblePaths().size(), 14);

        auto* tabs = page.findChild<QTabBar*>();
        tabs->setCurrentIndex(1);
        QStringList names;
        for (int r = 0; r < page.findChild<CardView*>()->model->rowCount(); ++r)
            names << page.findChild<CardView*>()->model->item(r)->text();
        // Album cards are ordered ignoring accents, so "Céu Aberto" falls between BLUE and Cordas.
        QCOMPARE(names.mid(0, 3), QStringList({"BLUE", "Céu Aberto", "Cordas"}));
    }

    // One title by two artists, one of them on two discs, and a
    // compilation: three albums, each played disc by disc in track order.
    void albumsByArtistAndDisc()
    {
        // Only the nine rows below exist for this test.
        wipe();
        const QString title = QStringLiteral("Memórias Azul");
        Database::instance()->upsertMedia(
            {song("/m/i/d2/1.flac", "Choro", "Ícaro", title, "", 1, 0, 0, "", 2),
             song("/m/d/2.flac", "Valsa", "Dário", title, "", 2),
             song("/m/i/d1/2.flac", "Valsa", "Ícaro", title, "", 2, 0, 0, "", 1),
             song("/m/d/1.flac", "Tema", "Dário", title, "", 1),
             song("/m/i/d2/2.flac", "Marcha", "Ícaro", title, "", 2, 0, 0, "", 2),
             song("/m/i/d1/1.flac", "Tema", "Ícaro", title, "", 1, 0, 0, "", 1),
             song("/m/i/d1/3.flac", "Frevo", "Ícaro", title, "", 3),   // no disc number: disc 1
             song("/m/s/b.flac", "Sol", "Bia", "Sucessos", "", 2, 0, 0, "Various Artists"),
             song("/m/s/a.flac", "Lua", "Ana", "Sucessos", "", 1, 0, 0, "Various Artists")});
        const QStringList icaro = {"/m/i/d1/1.flac", "/m/i/d1/2.flac", "/m/i/d1/3.flac", "/m/i/d2/1.flac",
                                   "/m/i/d2/2.flac"};
        RecordingHost host;
        MusicPage page(&host);
        auto* tabs = page.findChild<QTabBar*>();
        CardView* albums = page.findChild<CardView*>();
        tabs->setCurrentIndex(1);
        QStandardItemModel* cards = albums->model;
        // The three cards are Dário's album, Ícaro's album across folders d1 and d2, and the
        // Sucessos compilation.
        QCOMPARE(cards->rowCount(), 3);
        QCOMPARE(cards->item(0)->data(SubtitleRole).toString(), QStringLiteral("Dário"));
        // Ícaro's two disc folders form one card, ordered disc by disc and then by track.
        QCOMPARE(cards->item(1)->data(PathsRole).toStringList(), icaro);
        QCOMPARE(cards->item(2)->data(SubtitleRole).toString(), QStringLiteral("Various Artists"));

        emit albums->activatedPath(cards->index(1, 0));
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(page.visiblePaths(), icaro);
        // Play all must pass exactly the shown order to the host.
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == L("Tocar tudo", "Play all"))
                b->click();
        QCOMPARE(host.last().paths, icaro);

        tabs->setCurrentIndex(1);
        emit albums->activatedPath(cards->index(2, 0));
        QCOMPARE(page.visiblePaths(), QStringList({"/m/s/a.flac", "/m/s/b.flac"}));
        // With a path given, showAlbum opens the same-titled album that contains that path.
        page.showAlbum(title, QStringLiteral("/m/d/2.flac"));  // the playing song's own album
        QCOMPARE(page.visiblePaths(), QStringList({"/m/d/1.flac", "/m/d/2.flac"}));

        // Sorted by title, the ties still run album by album, disc by disc.
        page.setFilter(QString(), QString());
        page.findChild<QLineEdit*>()->setText(QStringLiteral("valsa"));
        // Column 1 holds titles. Both songs are titled "Valsa", and the tie is broken with Dário's
        // album ahead of Ícaro's.
        page.findChild<QTableView*>()->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(page.visiblePaths(), QStringList({"/m/d/2.flac", "/m/i/d1/2.flac"}));

        // An artist opened after an album (the table sorted by #) still
        // plays album by album.
        Database::instance()->upsertMedia({song("/m/i/o/2.flac", "Brisa", "Ícaro", "Outro Disco", "", 2),
                                           song("/m/i/o/1.flac", "Aurora", "Ícaro", "Outro Disco", "", 1)});
        // refresh loads Outro Disco, which was inserted after the page was built.
        page.refresh();
        page.findChild<QLineEdit*>()->clear();
        // showAlbum leaves the table sorted by #. The artist view must still play Memórias Azul
        // disc 1, then disc 2, then Outro Disco.
        page.showAlbum(title, QStringLiteral("/m/i/d1/1.flac"));
        page.showArtist(QStringLiteral("Ícaro"));
        QCOMPARE(page.visiblePaths(), icaro + QStringList({"/m/i/o/1.flac", "/m/i/o/2.flac"}));
    }

    void cells()
    {
        RecordingHost host;
        MusicPage page(&host);
        // The play count is recorded after the page is built, so refresh is needed before column 6
        // shows it.
        Database::instance()->countPlay(QStringLiteral("/m/a/02.flac"));
        page.refresh();
        const QAbstractItemModel* model = page.findChild<QTableView*>()->model();
        page.setFilter(QStringLiteral("artist"), QStringLiteral("Ana"));
        // Ascending by # puts 01 (track 1), 02 (track 2) and 03 (track 10) in rows 0, 1 and 2.
        page.findChild<QTableView*>()->sortByColumn(0, Qt::AscendingOrder);
        auto text = [model](int r, int c) { return model->index(r, c).data().toString(); };
        QCOMPARE(text(0, 0), QStringLiteral("1"));
        // 3700 s is 3600 + 100, which shows as 1:01:40.
        QCOMPARE(text(1, 5), QStringLiteral("1:01:40"));
        QCOMPARE(text(1, 6), QStringLiteral("1"));
        QCOMPARE(text(0, 6), QString());  // never played
        QCOMPARE(text(2, 0), QStringLiteral("10"));  // 10 after 2: numbers, not texts
        QCOMPARE(text(2, 5), QString());              // duration unknown
        QCOMPARE(model->index(2, 5).data(SortKeyRole).toDouble(), 0.0);
        // The title cell's tool tip is the song's full path.
        QCOMPARE(model->index(0, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("/m/a/01.flac"));

        page.setFilter(QStringLiteral("artist"), QString());  // file name stands in for a missing title
        // The empty artist key leaves x.mp3 and z.ogg. Row 0 is x, whose title falls back to its
        // file name and whose track cell is empty with sort key 0.
        QCOMPARE(text(0, 1), QStringLiteral("x"));
        QCOMPARE(text(0, 0), QString());
        QCOMPARE(model->index(0, 0).data(SortKeyRole).toInt(), 0);
    }

    // What the buttons, the table, the cards and the lists hand to the Host.
    void handedToHost()
    {
        RecordingHost host;
        MusicPage page(&host);
        // The page is shown and exposed so that visualItemRect and viewport mapping use real
        // geometry.
        page.resize(1200, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.showArtist(QStringLiteral("Ana"));
        const QStringList ana = {"/m/a/01.flac", "/m/a/02.flac", "/m/a/03.flac"};

        // Clicking both Play all and Shuffle gives two playFiles calls with Ana's list. Shuffle's
        // start index only has to lie within 0 to 2.
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == L("Tocar tudo", "Play all") || b->text() == L("Aleatório", "Shuffle"))
                b->click();
        QCOMPARE(host.count("playFiles"), 2);
        QCOMPARE(host.callsTo("playFiles").at(0).paths, ana);
        QCOMPARE(host.callsTo("playFiles").at(0).start, 0);
        QCOMPARE(host.callsTo("playFiles").at(1).paths, ana);
        QVERIFY(host.callsTo("playFiles").at(1).start >= 0 && host.callsTo("playFiles").at(1).start < 3);

        auto* table = page.findChild<QTableView*>();
        // Activating row 2 in any column plays the whole shown list, starting at index 2.
        emit table->activated(table->model()->index(2, 3));
        QCOMPARE(host.last().paths, ana);
        QCOMPARE(host.last().start, 2);

        emit table->customContextMenuRequested(QPoint(3, 3));  // nothing selected: no menu
        QCOMPARE(host.count("showMediaMenu"), 0);
        // Row 2 is selected before row 0. The menu's paths follow that selection order (03, then
        // 01), not table order.
        table->selectionModel()->select(table->model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(table->model()->index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        emit table->customContextMenuRequested(QPoint(3, 3));
        QCOMPARE(host.last().paths, QStringList({"/m/a/03.flac", "/m/a/01.flac"}));
        // The host receives the click point mapped to global coordinates from the table's
        // viewport.
        QCOMPARE(host.last().pos, table->viewport()->mapToGlobal(QPoint(3, 3)));

        auto* tabs = page.findChild<QTabBar*>();
        tabs->setCurrentIndex(2);
        auto* list = page.findChild<QListWidget*>();
        // Row 1 of the artists list is Ana, because the no-artist row is row 0.
        const QPoint onRow = list->visualItemRect(list->item(1)).center();
        emit list->customContextMenuRequested(onRow);
        QCOMPARE(host.last().paths, ana);
        const int menus = host.count("showMediaMenu");
        emit list->customContextMenuRequested(QPoint(5, list->viewport()->height() - 3));  // below the rows
        QCOMPARE(host.count("showMediaMenu"), menus);

        // A song tagged with the no-album label belongs to the no-album card.
        Database::instance()->upsertMedia({song("/m/f/s.flac", "Solto", "Dani", L("Sem álbum", "No album"), "", 1)});
        tabs->setCurrentIndex(1);
        CardView* albums = page.findChild<CardView*>();
        // The card menu position is passed to the host unchanged, as (7, 8).
        emit albums->menuRequested(albums->model->index(0, 0), QPoint(7, 8));
        QCOMPARE(host.last().paths, ana);
        QCOMPARE(host.last().pos, QPoint(7, 8));
        emit albums->activatedPath(albums->model->index(0, 0));  // "Blue" in three letter cases
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(page.visiblePaths(), ana);
        tabs->setCurrentIndex(1);
        // The no-album card is the only card with an empty KeyRole. Exactly one must exist, even
        // with a song tagged with that label.
        const QModelIndexList noAlbum = albums->model->match(albums->model->index(0, 0), KeyRole, QString(), 1,
                                                             Qt::MatchExactly);
        QCOMPARE(noAlbum.size(), 1);
        emit albums->activatedPath(noAlbum.first());
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(page.visiblePaths(), QStringList({"/m/b/x.mp3", "/m/f/s.flac", "/m/b/y.mp3"}));
    }

    // A hidden page reads nothing until asked; a shown one follows the
    // library and keeps its filter, search and sort.
    void stateAcrossRefresh()
    {
        RecordingHost host;
        MusicPage page(&host);
        QCOMPARE(page.findChild<QTableView*>()->model()->rowCount(), 0);
        page.resize(1200, 800);
        page.show();
        // The page reads nothing while hidden, so the table has 0 rows; showing it loads all 10.
        QCOMPARE(page.findChild<QTableView*>()->model()->rowCount(), 10);

        page.showArtist(QStringLiteral("Ana"));
        page.findChild<QLineEdit*>()->setText(QStringLiteral("s"));
        page.findChild<QTableView*>()->sortByColumn(1, Qt::DescendingOrder);
        // Search "s" matches Sky, Sea and Sun. Title descending gives Sun, Sky, Sea.
        QCOMPARE(page.visiblePaths(), QStringList({"/m/a/03.flac", "/m/a/01.flac", "/m/a/02.flac"}));
        Database::instance()->upsertMedia({song("/m/a/04.flac", "Stone", "Ana", "Blue", "Pop")});
        // The new row arrives without a refresh call, and Stone takes its place in
        // title-descending order while the filter, search and sort are all kept.
        QCOMPARE(page.visiblePaths(),
                 QStringList({"/m/a/03.flac", "/m/a/04.flac", "/m/a/01.flac", "/m/a/02.flac"}));
        QCOMPARE(chipOf(page)->text(), L("Artista: Ana", "Artist: Ana"));
        // Column 2 is still 200 pixels wide after the reload.
        QCOMPARE(page.findChild<QTableView*>()->columnWidth(2), 200);

        page.hide();
        wipe();
        Database::instance()->upsertMedia({song("/m/z.flac", "Solo", "Ana", "", "")});
        // Solo by Ana matches both the kept Ana filter and the "s" search, so it shows while the
        // page is hidden.
        QCOMPARE(page.visiblePaths(), QStringList({"/m/z.flac"}));
        // Songs read aside while hidden give way to what changed after the read.
        QSignalSpy read(page.findChild<SongsAhead*>(), &SongsAhead::ready);
        Database::instance()->upsertMedia({song("/m/y.flac", "Brisa", "Ana", "", "")});
        // Waits up to 10 s for SongsAhead to deliver its read. countPlay runs after the read, and
        // row 1's plays cell must still show that newer count, 1.
        QVERIFY(read.wait(10000));
        Database::instance()->countPlay(QStringLiteral("/m/y.flac"));
        // Brisa also matches "s", and descending title order puts Solo before Brisa.
        QCOMPARE(page.visiblePaths(), QStringList({"/m/z.flac", "/m/y.flac"}));
        QCOMPARE(page.findChild<QTableView*>()->model()->index(1, 6).data().toString(), QStringLiteral("1"));
        page.showAlbum(QStringLiteral("Blue"));
        wipe();
        App::set(QStringLiteral("library/audio"), QStringList{QStringLiteral("/nowhere/Música")});
        // With the library emptied and the only music folder absent, refresh must switch a
        // two-page stack to its second page, the empty state.
        page.refresh();
        bool emptyShown = false;
        for (QStackedWidget* s : page.findChildren<QStackedWidget*>())
            emptyShown |= s->currentIndex() == 1 && s->count() == 2;
        QVERIFY(emptyShown);
        // A folder that is gone is named, and no filter is left over the page.
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("SectionTitle"))->text(),
                 L("Pasta de músicas não encontrada", "Music folder not found"));
        // The message must begin with the missing folder's path followed by a period.
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("Muted"))->text().startsWith("/nowhere/Música."));
        QVERIFY(chipOf(page)->isHidden());
        // Two folders gone; a default folder that never was is a first run.
        App::set(QStringLiteral("library/audio"), QStringList{"/nowhere/A", "/nowhere/B"});
        page.refresh();
        // With two folders absent, the message uses the plural wording.
        QVERIFY(page.findChild<QLabel*>(QStringLiteral("Muted"))->text().contains(L("elas estão", "they are")));
        App::set(QStringLiteral("library/audio"), QStringList{Library::defaultFolder(QStringLiteral("audio"))});
        // A default folder that does not exist shows the empty-library title rather than the
        // folder-not-found one.
        page.refresh();
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("SectionTitle"))->text(),
                 L("Sua biblioteca de música está vazia", "Your music library is empty"));
    }
};

ORVEL_TEST_MAIN(TestMusicPage)
#include "tst_musicpage.moc"
