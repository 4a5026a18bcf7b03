// The Radios page with a recording Host and the real database: IPTV lists,
// the station and section menus, playing and adding by link.
#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QHostInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "CardView.h"
#include "Database.h"
#include "FakeWeb.h"
#include "HostCheck.h"
#include "RadiosPage.h"
#include "RecordingHost.h"
#include "TestEnv.h"

namespace {
const QString M0 = "all.api.radio-browser.info";

QByteArray tenStations()
{
    QByteArray out = "[";
    for (int i = 0; i < 10; ++i)
        out += QStringLiteral("%1{\"name\":\"Dir %2\",\"url\":\"http://dir.test/%2\"}")
                   .arg(i ? "," : "", QString::number(i))
                   .toUtf8();
    return out + "]";
}

// Runs `act` on the next popup menu or modal dialog once it shows.
void onNextPopup(std::function<bool()> act)
{
    // The timer is parented to qApp and polls every 20 ms, so `act` gets a chance to run while a
    // menu or modal dialog is open. The poll stops and deletes itself only once `act` returns
    // true; until then it keeps firing.
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (act()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}

// Picks the menu entry with that text (nothing when empty: the menu closes).
void chooseInMenu(const QString& text, std::function<void()> before = {})
{
    // Returns false until a QMenu is the active popup. Then it runs `before` with the menu still
    // open, triggers every action whose text matches, and closes the menu in every case.
    onNextPopup([=] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        if (before)
            before();
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                action->trigger();
        }
        menu->close();
        return true;
    });
}

// Answers the coming text dialogs in order: (text, accepted).
void answerInputs(const QList<QPair<QString, bool>>& answers, QStringList* shown = nullptr)
{
    // The answers and the last dialog seen are shared pointers because the lambda is copied into
    // the timer. The QPointer keeps a dialog that is still active after being answered from being
    // answered twice, and it goes null if that dialog is deleted. The prefilled text is recorded
    // before it is overwritten. Polling ends when no answers are left.
    auto left = std::make_shared<QList<QPair<QString, bool>>>(answers);
    auto last = std::make_shared<QPointer<QInputDialog>>();
    onNextPopup([=] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == *last)
            return false;
        *last = dialog;
        if (shown)
            shown->append(dialog->textValue());
        const auto [text, accept] = left->takeFirst();
        dialog->setTextValue(text);
        accept ? dialog->accept() : dialog->reject();
        return left->isEmpty();
    });
}

// Stores the message box's text into `*text`, then clicks the requested button; one box is
// answered per call.
void answerQuestion(QMessageBox::StandardButton button, QString* text)
{
    onNextPopup([=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return false;
        *text = box->text();
        box->button(button)->click();
        return true;
    });
}
}

// Each test builds a fresh RadiosPage over the shared database and a cleared RecordingHost.
// FakeWeb serves the directory search and any logos for the whole run.
class TestRadiosPage : public QObject
{
    Q_OBJECT

    FakeWeb web;
    RecordingHost host;
    std::unique_ptr<RadiosPage> page;

    CardView* view() const { return page->findChild<CardView*>(); }
    QListWidget* sections() const { return page->findChild<QListWidget*>(); }
    // The status line is the QLabel whose object name is "Muted".
    QString status() const { return page->findChild<QLabel*>("Muted")->text(); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < view()->model->rowCount(); ++i)
            out << view()->model->item(i)->text();
        return out;
    }
    // Starts at row 2, leaving out the two fixed rows: row 0 shows the directory results (the
    // initial view) and row 1 the user's own stations. Imported lists follow them.
    QStringList sectionNames() const
    {
        QStringList out;
        for (int i = 2; i < sections()->count(); ++i)
            out << sections()->item(i)->text();
        return out;
    }
    // The chooser is armed before the emit so it is already polling when the page shows its menu.
    void stationMenu(int row, const QString& entry, std::function<void()> before = {})
    {
        chooseInMenu(entry, before);
        emit view()->menuRequested(view()->model->index(row, 0), QPoint(10, 10));
    }
    // Overwrites the file under the test root and returns its path. The file name without ".m3u"
    // becomes the group name, so "news.m3u" gives "news".
    QString writeList(const QString& name, const QByteArray& text)
    {
        const QString path = TestEnv::current()->root() + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        return path;
    }
    void showSection(const QString& name)
    {
        // Fails the test unless exactly one row has this exact text.
        const auto found = sections()->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        sections()->setCurrentItem(found.first());
    }

private slots:
    // The database is opened once for all tests. FakeWeb becomes the application proxy, so every
    // request the page makes reaches it. The directory search is answered with the ten stations.
    void initTestCase()
    {
        QVERIFY(Database::instance()->open());
        QVERIFY(web.start());
        web.install();
        web.answer(M0, "/json/stations/search", 200, tenStations());
        // Every logo host is a public one.
        HostCheck::setLookup([](const QString& host, QObject* context, HostCheck::Done done) {
            // The lookup answers on a later event-loop turn, tied to `context`, so nothing is
            // delivered if that object is gone first.
            QTimer::singleShot(0, context, [host, done] {
                QHostInfo info;
                info.setHostName(host);
                info.setAddresses({QHostAddress("203.0.113.10")});
                done(info);
            });
        });
    }

    void init()
    {
        // Every station is removed so each test starts with no saved stations or lists.
        for (const Station& s : Database::instance()->stations(QString()))
            Database::instance()->deleteStation(s.id);
        host.clear();
        page = std::make_unique<RadiosPage>(&host);
        // QTRY_COMPARE keeps processing events until the directory reply has filled the view.
        QTRY_COMPARE(view()->model->rowCount(), 10);
    }

    void cleanup() { page.reset(); }

    void iptvList()
    {
        // A line longer than 70 KiB, which must not become a channel.
        const QByteArray longLine = "http://long.test/" + QByteArray(70 * 1024, 'a');
        const QString path = writeList("news.m3u", "#EXTM3U\n"
            "#EXTINF:-1 tvg-logo=\"http://logo.test/a.png\" group-title=\"News, Sports\",Canal, Notícias 24h\n"
            "http://a.test/1\n"
            "  http://a.test/2  \n"
            "#extinf:-1 group-title=\"Kids\" tvg-logo=\"\" , Lower\n"
            "rtmp://b.test/x\n"
            "#EXTINF:-1 no comma\n"
            "https://c.test/y\n"
            "file:///etc/passwd\nfd://0\nfdclose://3\nav://lavfi:sine\nlavf://x\nedl://x\nmemory://x\n"
            "/home/u/a.mp3\nrelative.mp3\n" + longLine + "\n"
            "# a comment\n\n"
            "#EXTINF:-1,Multicast\r\nudp://239.0.0.1:1234\r\n");
        // The whole import must come as a single stationsChanged signal.
        QSignalSpy changed(Database::instance(), &Database::stationsChanged);
        QVERIFY(page->importIptv(path));
        QCOMPARE(changed.size(), 1);
        // Only 5 of the entries are kept. The file:, fd:, fdclose:, av:, lavf:, edl: and memory:
        // links, both local paths and the overlong line are not stored.
        QCOMPARE(host.last().text, QString("Lista \"news\" importada: 5 canais"));
        QCOMPARE(sectionNames(), QStringList({"news"}));

        const QList<Station> stored = Database::instance()->stations("news");
        QCOMPARE(stored.size(), 5);
        QCOMPARE(stored[0].name, QString("Canal, Notícias 24h"));
        QCOMPARE(stored[0].logo, QString("http://logo.test/a.png"));
        QCOMPARE(stored[0].tags, QString("News, Sports"));
        QCOMPARE(stored[1].name, QString("http://a.test/2"));   // no title, no logo, no group of its own
        QCOMPARE(stored[1].logo, QString());
        QCOMPARE(stored[1].tags, QString());
        QCOMPARE(stored[2].name, QString("Lower"));
        QCOMPARE(stored[2].tags, QString("Kids"));
        // The "#EXTINF:-1 no comma" line has no title, so the channel is named by its URL.
        QCOMPARE(stored[3].name, QString("https://c.test/y"));
        // The CRLF line endings at the end still give a clean URL.
        QCOMPARE(stored[4].url, QString("udp://239.0.0.1:1234"));

        showSection("news");
        QCOMPARE(status(), QString("5 canais"));
        QCOMPARE(names().first(), QString("Canal, Notícias 24h"));

        QVERIFY(page->importIptv(writeList("one.m3u", "#EXTM3U\n#EXTINF:-1,Only\nhttp://one.test/1\n")));
        // One channel uses the singular word in the notice.
        QCOMPARE(host.last().text, QString("Lista \"one\" importada: 1 canal"));
    }

    void reimportAndSpecialNames()
    {
        // Importing a file with the same name replaces the group's contents rather than adding to
        // them.
        QVERIFY(page->importIptv(writeList("news.m3u", "#EXTINF:-1,One\nhttp://n.test/1\nhttp://n.test/2\n")));
        QVERIFY(page->importIptv(writeList("news.m3u", "#EXTINF:-1,Only\nhttp://n.test/3\n")));
        QCOMPARE(Database::instance()->stations("news").size(), 1);
        QCOMPARE(Database::instance()->stations("news").first().name, QString("Only"));
        // A list without channels keeps the earlier import.
        QSignalSpy changed(Database::instance(), &Database::stationsChanged);
        // Returns false and emits nothing when no line passes, leaving the 1 earlier channel in
        // place.
        QVERIFY(!page->importIptv(writeList("news.m3u", "#EXTM3U\nfile:///etc/passwd\n")));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(Database::instance()->stations("news").size(), 1);
        QVERIFY(!page->importIptv(TestEnv::current()->root() + "/absent.m3u"));

        // "radio" is the group of the user's own stations.
        Station mine;
        mine.name = "Mine";
        mine.url = "http://mine.test";
        mine.grp = "radio";
        Database::instance()->saveStation(mine);
        // "radio.m3u" is stored as "radio (IPTV)" so it does not mix with the own stations.
        // ".m3u", whose name is empty, is stored as "IPTV".
        QVERIFY(page->importIptv(writeList("radio.m3u", "http://r.test/1\n")));
        QVERIFY(page->importIptv(writeList(".m3u", "http://r.test/2\n")));
        QCOMPARE(Database::instance()->stations("radio").size(), 1);
        QCOMPARE(Database::instance()->stations("radio (IPTV)").size(), 1);
        QCOMPARE(Database::instance()->stations("IPTV").size(), 1);
        // The own "radio" group is not among these rows; it is fixed row 1.
        QCOMPARE(sectionNames(), QStringList({"IPTV", "news", "radio (IPTV)"}));

        // Names others chose: no mark turns the program's words around, no
        // control character shows, and a long one is cut.
        const QString group = "newsXYZ[31m" + QString(RadiosPage::kMaxGroupName - 11, 'G');
        const QString name = "news\u202eXYZ\x1b[31m" + QString(200, 'G') + ".m3u";
        QVERIFY(page->importIptv(writeList(name, "http://g.test/1\n")));
        QCOMPARE(Database::instance()->stations(group).size(), 1);
        QCOMPARE(host.last().text, "Lista \"" + group + "\" importada: 1 canal");
        // A group saved straight to the database gets the same cleaning when listed.
        mine.grp = "Bad\u202eGrp\x1b[31m";
        Database::instance()->saveStation(mine);
        QVERIFY(sectionNames().contains("BadGrp[31m"));
    }

    void stationMenus()
    {
        // Saving a directory station must not send a new search request.
        const int requests = web.count(M0);
        stationMenu(2, "Salvar nas favoritas");
        QCOMPARE(host.last().text, QString("Rádio salva nas favoritas"));
        stationMenu(2, "Salvar nas favoritas");   // known URL: nothing new, same notice
        // Both saves showed a toast.
        QCOMPARE(host.count("toast"), 2);
        QCOMPARE(host.last().text, QString("Rádio salva nas favoritas"));
        QList<Station> mine = Database::instance()->stations("radio");
        QCOMPARE(mine.size(), 1);
        QVERIFY(mine.first().favorite);
        QCOMPARE(mine.first().name, QString("Dir 2"));
        // The directory results stay, without a new request.
        QCOMPARE(names().size(), 10);
        QCOMPARE(web.count(M0), requests);

        // Row 1 lists the own stations.
        sections()->setCurrentRow(1);
        QCOMPARE(names(), QStringList({"Dir 2"}));
        QCOMPARE(status(), QString("1 rádio"));
        stationMenu(0, "Tirar dos favoritos");
        QVERIFY(!Database::instance()->stations("radio").first().favorite);
        // A name of only spaces leaves the old name in place.
        answerInputs({{"   ", true}});
        stationMenu(0, "Renomear");
        QCOMPARE(Database::instance()->stations("radio").first().name, QString("Dir 2"));
        // The new name is trimmed, so " Nova " becomes "Nova".
        answerInputs({{" Nova ", true}});
        stationMenu(0, "Renomear");
        QCOMPARE(names(), QStringList({"Nova"}));
        stationMenu(0, "Excluir");
        QCOMPARE(Database::instance()->stations("radio").size(), 0);
        QVERIFY(status().startsWith("Nenhuma rádio salva."));
    }

    void removeList()
    {
        // Rows are 2 = "a" and 3 = "b".
        QVERIFY(page->importIptv(writeList("a.m3u", "http://a.test/1\n")));
        QVERIFY(page->importIptv(writeList("b.m3u", "http://b.test/1\n")));
        showSection("b");   // the last row
        // The context menu is requested at the centre of row 3's rectangle.
        const QPoint at = sections()->visualItemRect(sections()->item(3)).center();
        QString asked;
        // Both answers are armed before the emit: the chosen menu action opens the question box.
        chooseInMenu("Remover lista");
        // Answering No must keep both lists.
        answerQuestion(QMessageBox::No, &asked);
        emit sections()->customContextMenuRequested(at);
        QCOMPARE(asked, QString("Remover a lista \"b\"?"));
        QCOMPARE(sectionNames(), QStringList({"a", "b"}));
        chooseInMenu("Remover lista");
        answerQuestion(QMessageBox::Yes, &asked);
        emit sections()->customContextMenuRequested(at);
        QCOMPARE(sectionNames(), QStringList({"a"}));
        // The row number stays: the new last row is shown.
        QCOMPARE(sections()->currentRow(), 2);
        QCOMPARE(status(), QString("1 canal"));
    }

    void playing()
    {
        // Playing row 3 sends all 10 visible stations as one playlist, starting at index 3.
        page->playIndex(view()->model->index(3, 0));
        RecordingHost::Call play = host.callsTo("playFiles").last();
        QCOMPARE(play.paths.size(), 10);
        QCOMPARE(play.paths.at(9), QString("http://dir.test/9"));
        QCOMPARE(play.start, 3);
        QVERIFY(play.live);   // stations are live whatever they send
        QCOMPARE(host.last().text, QString("Conectando: Dir 3"));
        // Playing also stores the station's title in the media library under its URL.
        QCOMPARE(Database::instance()->mediaByPath("http://dir.test/3")->title, QString("Dir 3"));

        // The rows change while the menu is open: Play plays the station alone.
        stationMenu(3, "Tocar", [this] { sections()->setCurrentRow(1); });
        play = host.callsTo("playFiles").last();
        QCOMPARE(play.paths, QStringList({"http://dir.test/3"}));
        QCOMPARE(play.start, 0);
    }

    // The first click answers the name dialog with an empty text. `shown` records what each dialog
    // offered: nothing for the link and the link's host for the name.
    void addByLink()
    {
        const QString link = "http://rádio.test:8000/live?x=1";
        QStringList shown;
        answerInputs({{link, true}, {"", true}}, &shown);
        const auto buttons = page->findChildren<QPushButton*>();
        QPushButton* add = nullptr;
        for (QPushButton* b : buttons) {
            if (b->text() == "Adicionar por link")
                add = b;
        }
        QVERIFY(add);
        add->click();
        QCOMPARE(shown, QStringList({"", "rádio.test"}));
        // The second click names the station "Minha". The third rejects the name dialog and must
        // save nothing.
        answerInputs({{link, true}, {"Minha", true}});
        add->click();
        answerInputs({{link, true}, {"Outra", false}});
        add->click();
        const QList<Station> mine = Database::instance()->stations("radio");
        QCOMPARE(mine.size(), 2);
        // An empty name falls back to the link itself.
        QCOMPARE(mine[0].name, link);
        QCOMPARE(mine[0].url, link);
        QVERIFY(mine[0].favorite);
        QCOMPARE(mine[1].name, QString("Minha"));
        // After an add, the page shows the own stations (row 1).
        QCOMPARE(sections()->currentRow(), 1);
        QCOMPARE(names(), QStringList({link, "Minha"}));
    }

    // A group of 10,000 channels, each with a logo of its own, asks only
    // for the logos of the rows in view and a margin. Fetches queued for
    // rows scrolled away are never sent, rows out of view hold no picture,
    // and a page left behind keeps none.
    void manyChannelsFetchWhatIsInView()
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < 10000; ++i)
            text += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://logos.test/c.png?n=%1\",Canal %1\nhttp://tv.test/%1\n")
                        .arg(i)
                        .toUtf8();
        QVERIFY(page->importIptv(writeList("big.m3u", text)));
        page->resize(900, 600);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Logo requests are held unanswered, and the log is cleared so only this section's fetches
        // are counted.
        web.hold("logos.test", "/c.png");
        web.clearLog();
        showSection("big");
        // The first rows' fetches are under way (some may still wait for a
        // connection); the rest of the rows in view wait in the page's queue.
        QTRY_VERIFY(web.count("logos.test") > 0);
        const auto logo = [this](int row) {
            return view()->model->item(row)->data(Qt::DecorationRole).value<QPixmap>();
        };
        const auto asked = [this](int row) {
            const QString path = QStringLiteral("/c.png?n=%1").arg(row);
            const auto sent = web.requests("logos.test");
            return std::any_of(sent.begin(), sent.end(), [&](const FakeWeb::Request& r) { return r.path == path; });
        };

        // The view jumps to the last row while the first rows' fetches are still held.
        view()->scrollToBottom();
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        picture.save(&png, "PNG");
        // Every held logo request gets the same 16x16 PNG. At least one must have been waiting.
        QVERIFY(web.release("logos.test", "/c.png", 200, png.data(), "image/png") > 0);
        QTRY_VERIFY(!logo(9999).isNull());
        // The row pitch is the distance between the tops of the last two rows. inView is how many
        // rows fit in the viewport plus one partly shown; for example a 560 px viewport and a 40
        // px pitch give 15.
        const int pitch = view()->visualRect(view()->model->index(9999, 0)).top()
            - view()->visualRect(view()->model->index(9998, 0)).top();
        QVERIFY(pitch > 0);
        const int inView = view()->viewport()->height() / pitch + 1;
        // Waits until the topmost row in view at the bottom also has its picture.
        QTRY_VERIFY(!logo(9999 - inView + 1).isNull());
        // A short wait lets any late fetches arrive before counting.
        QTest::qWait(200);
        // The bound allows kMaxLogoFetches sent for the top rows, the rows in view, the margin and
        // one spare.
        QVERIFY2(web.count("logos.test") <= RadiosPage::kMaxLogoFetches + inView + RadiosPage::kLogoMargin + 1,
                 qPrintable(QString::number(web.count("logos.test"))));
        // Row kMaxLogoFetches is the first top row beyond the fetches allowed at once, so it only
        // waited in the queue.
        QVERIFY(!asked(RadiosPage::kMaxLogoFetches));   // was queued for the top rows
        QVERIFY(!asked(5000));
        QVERIFY(logo(0).isNull());   // came back after it had scrolled away
        // This row lies beyond the rows in view and twice the margin, so it holds no picture.
        QVERIFY(logo(9999 - inView - 2 * RadiosPage::kLogoMargin).isNull());

        // Left behind, the page lets go of its pictures; back, they come from
        // the cache.
        const int sent = web.count("logos.test");
        page->hide();
        QVERIFY(logo(9999).isNull());
        page->show();
        QTRY_VERIFY(!logo(9999).isNull());
        QCOMPARE(web.count("logos.test"), sent);
    }
};

ORVEL_TEST_MAIN(TestRadiosPage)
#include "tst_radiospage.moc"
