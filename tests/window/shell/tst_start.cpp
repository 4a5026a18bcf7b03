#include "App.h"
#include "Database.h"
#include "MainWindow.h"
#include "MediaGen.h"
#include "MpvWidget.h"
#include "PlayerCore.h"
#include "TestEnv.h"
#include "Theme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSystemTrayIcon>

#include <memory>

// The program's own start: the window shows before its engine runs, and
// the rest of it follows. Run on a private session bus whose tray host is
// the fake watcher, so that the tray icon and the media controls can appear.
class TestStart : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QProcess m_watcher;
    QString m_film;

    static QStringList queued(PlayerCore* core)
    {
        QStringList paths;
        for (const QueueEntry& e : core->queue())
            paths << e.path;
        return paths;
    }

    // A property of the running player as a desktop client reads it.
    static QVariant mprisProperty(const QString& name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.orvel", "/org/mpris/MediaPlayer2",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
        const QVariant value = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000).arguments().value(0)
                                   .value<QDBusVariant>().variant();
        return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>()) : value;
    }

    static bool mprisOnTheBus()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.mpris.MediaPlayer2.orvel"));
    }

    // The engine starts as the program starts it: after the window shows.
    static bool startEngine(PlayerCore* core, MainWindow* window)
    {
        QString error;
        if (!core->init(&error)) {
            qWarning() << error;
            return false;
        }
        window->engineStarted();
        return true;
    }

private slots:
    void initTestCase()
    {
        App::set(QStringLiteral("general/checkUpdates"), false);
        Theme::apply(*qApp);
        QVERIFY(Database::instance()->open());
        m_film = m_dir.filePath(QStringLiteral("a.mp4"));
        QVERIFY2(MediaGen::video(m_film, 30.0, 160, 120), qPrintable(MediaGen::lastError()));
        m_watcher.start(QStringLiteral(FAKE_WATCHER), {});
        QVERIFY(m_watcher.waitForStarted());
        QVERIFY(m_watcher.waitForReadyRead(10000));
        QCOMPARE(m_watcher.readLine().trimmed(), QByteArray("ready"));
    }

    void cleanupTestCase()
    {
        m_watcher.kill();
        m_watcher.waitForFinished();
    }

    // The program started as a file manager starts it, with a song on its
    // command line: the desktop's media controls, made late in the start,
    // name that song from the first second and move it. (First: the cases
    // below take the bus name in this process.)
    void commandLineSongOnTheBus()
    {
        const QString song = m_dir.filePath(QStringLiteral("Canção.mp3"));
        QVERIFY2(MediaGen::audio(song, 60.0, {{"title", "Canção Um"}, {"artist", "Artista A"}}),
                 qPrintable(MediaGen::lastError()));
        QProcess orvel;
        orvel.setProcessChannelMode(QProcess::ForwardedChannels);
        orvel.start(QStringLiteral(ORVEL_BINARY), {song});
        QVERIFY(orvel.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(mprisProperty(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing"), 30000);
        const QVariantMap metadata = mprisProperty(QStringLiteral("Metadata")).toMap();
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Canção Um"));
        const auto track = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
        QVERIFY2(track.path().startsWith(QLatin1String("/org/orvel/track/")), qPrintable(track.path()));

        QDBusMessage set = QDBusMessage::createMethodCall("org.mpris.MediaPlayer2.orvel", "/org/mpris/MediaPlayer2",
                                                          "org.mpris.MediaPlayer2.Player", "SetPosition");
        set << QVariant::fromValue(track) << qlonglong(40000000);
        QCOMPARE(QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(mprisProperty(QStringLiteral("Position")).toLongLong() >= 40000000, 10000);
        orvel.terminate();
        QVERIFY(orvel.waitForFinished(20000));
    }

    // Shown before the engine runs, the window opens on Home and makes a
    // page asked for at once; once the start settles every page is there
    // once, in the sidebar's order, with the video, the tray and MPRIS.
    void windowIsWholeOnceSettled()
    {
        PlayerCore core;
        MainWindow window(&core);
        QSignalSpy painted(&window, &MainWindow::firstPainted);
        QSignalSpy settled(&window, &MainWindow::startSettled);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.currentPageId(), QStringLiteral("home"));
        QVERIFY(painted.count() == 1 || painted.wait());

        window.goToPage(QStringLiteral("settings"));
        QCOMPARE(window.currentPageId(), QStringLiteral("settings"));
        window.goToPage(QStringLiteral("home"));
        QVERIFY(!window.isStartSettled());

        QVERIFY(startEngine(&core, &window));
        QVERIFY(settled.count() == 1 || settled.wait(20000));
        QVERIFY(window.isStartSettled());
        QCOMPARE(painted.count(), 1);

        QStringList pages;
        for (int i = 0; i < window.m_stack->count(); ++i)
            pages << window.m_stack->widget(i)->metaObject()->className();
        QCOMPARE(pages, (QStringList{"HomePage", "VideosPage", "MusicPage", "PlaylistsPage", "RecentsPage",
                                     "RadiosPage", "SettingsPage", "QWidget"}));
        QCOMPARE(window.currentPageId(), QStringLiteral("home"));
        QVERIFY(window.m_video && window.m_video->hasRenderContext());
        QVERIFY(window.m_tray && window.m_tray->isVisible());
        QVERIFY(window.m_mediaControls);
        QTRY_VERIFY(mprisOnTheBus());

        // Each page comes back as the one made, not a second one.
        window.goToPage(QStringLiteral("music"));
        QCOMPARE(window.m_stack->currentIndex(), 2);
        QCOMPARE(window.m_stack->count(), 8);
    }

    // What is asked for before the engine runs (the command line's files, a
    // song queued from a page) reaches it in that order once it runs: the
    // first file plays from where it stopped, the rest are queued after it.
    void requestsBeforeTheEngineKeepTheirOrder()
    {
        const QString second = m_dir.filePath(QStringLiteral("b.mp4"));
        const QString third = m_dir.filePath(QStringLiteral("c.mp4"));
        QVERIFY(QFile::copy(m_film, second) && QFile::copy(m_film, third));
        Database::instance()->saveHistory({m_film, QStringLiteral("video"), QStringLiteral("a"), 12.0, 30.0, 0, false});

        PlayerCore core;
        MainWindow window(&core);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFromCommandLine({m_film, second}, false);
        window.enqueue({third});
        // Keys pressed meanwhile count, each from the one before.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        const double volume = core.volume();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&window, Qt::Key_Up);
        QTest::keyClick(&window, Qt::Key_M);
        QTest::qWait(50);
        QVERIFY(core.queue().isEmpty());

        QVERIFY(startEngine(&core, &window));
        QCOMPARE(core.handle().getDouble("volume", 0), volume + 20);
        QVERIFY(core.handle().getFlag("mute", false));
        QTRY_COMPARE_WITH_TIMEOUT(queued(&core), (QStringList{m_film, second, third}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(core.path(), m_film, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(core.position() >= 11.0, 10000);
        core.stop();
    }
};

ORVEL_TEST_MAIN(TestStart)
#include "tst_start.moc"
