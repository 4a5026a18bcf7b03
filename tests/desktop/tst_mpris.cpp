/*
 * Drives the MPRIS service of MediaControls over the session bus with the clients desktop users
 * have (playerctl, dbus-send, gdbus), each run as a child process, and checks both their replies
 * and the state of a real PlayerCore behind it. initTestCase makes four ten-second audio files,
 * one core and one MediaControls built on that core, and subscribes to the Seeked signal, which
 * onSeeked records into m_seeked. Every test slot shares that one core, so state left by one slot
 * (paused, repeat, loaded file) is what the next one starts from. cleanupTestCase destroys the
 * controls before the core they were given.
 */
#include "ChildProcess.h"
#include "MediaControls.h"
#include "FakeWeb.h"
#include "MediaGen.h"
#include "PlayerCore.h"
#include "TestEnv.h"

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>

#include <memory>

namespace {
// One generous timeout for every polled condition, since libmpv and the child tools run alongside
// other tests.
constexpr int kWait = 30000;
// playerctl names a player by the part of this bus name after "org.mpris.MediaPlayer2.", which is
// what "-p" and "-l" use below.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.orvel");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");

// Runs playerctl limited to this one player, so other players on the bus cannot answer.
QString ctl(const QStringList& args)
{
    return ChildProcess::run(QStringLiteral("playerctl"), QStringList{"-p", "orvel"} + args);
}

// dbus-send, because it reads "nan" and "inf" as doubles and writes any text.
void send(const QString& member, const QStringList& args)
{
    // With --print-reply dbus-send waits for the method's reply, so the call has been handled once
    // this returns and the test can read the core without polling.
    ChildProcess::run(QStringLiteral("dbus-send"),
                      QStringList{"--session", "--print-reply", "--dest=" + kService, kPath, member} + args);
}

// The value carries dbus-send's own type prefix, such as "variant:double:1.5", so the tests can
// also send wrong types and non-finite numbers.
void setPlayerProperty(const QString& name, const QString& value)
{
    send(QStringLiteral("org.freedesktop.DBus.Properties.Set"),
         {QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:") + name, value});
}

// Drops a line equal to the one before it, so repeated reports of the same status count once:
// "Playing\nPlaying\nPaused" gives {"Playing", "Paused"}.
QStringList withoutRepeats(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (out.isEmpty() || out.last() != line)
            out << line;
    return out;
}
}  // namespace

// The MPRIS service on a private session bus, driven by the clients desktop
// users have, in front of a real playback core.
class TestMpris : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // m_blank's name holds a space and a non-ASCII letter, to check that such a path survives the
    // trip through playerctl.
    QString m_a, m_b, m_c, m_blank;
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<MediaControls> m_controls;
    // Positions, in microseconds, from every Seeked signal, in the order they arrived.
    QList<qlonglong> m_seeked;

    QString f(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Plays the paths and waits until the first one is loaded. A load still
    // under way from an earlier command may end first: each test plays a
    // file other than the one the test before it ended on.
    void load(const QStringList& paths)
    {
        // Only loads of the first requested path count, so a load finishing from the previous
        // test's command is not taken for this one.
        int loaded = 0;
        const auto counter = connect(m_core.get(), &PlayerCore::fileLoaded, this, [&] {
            if (m_core->path() == paths.first())
                ++loaded;
        });
        m_core->openFiles(paths, 0);
        QTRY_VERIFY_WITH_TIMEOUT(loaded > 0, kWait);
        // The lambda captures the local counter and paths by reference; it must not run after this
        // function returns.
        disconnect(counter);
    }

    // Waits until the engine has finished seeking and the core shows where it landed.
    void settle()
    {
        const MpvHandle h = m_core->handle();
        // A missing "seeking" flag reads as still seeking, and the core's position must agree with
        // libmpv's time-pos within a millisecond.
        QTRY_VERIFY_WITH_TIMEOUT(!h.getFlag("seeking", true)
                                     && qAbs(m_core->position() - h.getDouble("time-pos", -1)) < 0.001,
                                 kWait);
    }

    void pauseAndWait()
    {
        m_core->setPaused(true);
        // The pause reaches the core asynchronously, so the state is polled rather than read once.
        QTRY_VERIFY_WITH_TIMEOUT(m_core->isPaused(), kWait);
    }

public slots:
    // A public slot, because QtTest runs every private slot as a test; the old-style SLOT()
    // connection in initTestCase reaches it.
    void onSeeked(qlonglong position) { m_seeked << position; }

private slots:
    void initTestCase()
    {
        m_a = f("a.mp3"), m_b = f("b.mp3"), m_c = f("c.mp3"), m_blank = f("com espaço.mp3");
        for (const QString& path : {m_a, m_b, m_c, m_blank})
            QVERIFY2(MediaGen::audio(path, 10), qPrintable(MediaGen::lastError()));
        m_core = std::make_unique<PlayerCore>();
        QString error;
        QVERIFY2(m_core->init(&error), qPrintable(error));
        m_controls = std::make_unique<MediaControls>(nullptr, m_core.get());
        // An empty service name takes Seeked from any sender on this object path and interface.
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), kPath, QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                      QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong))));
    }

    void cleanupTestCase()
    {
        // The controls go first: they were built with a pointer to the core and must not outlive
        // it.
        m_controls.reset();
        m_core.reset();
    }

    void listedAndNamed()
    {
        // playerctl -l must list the player by its bus name suffix.
        QVERIFY(ChildProcess::run(QStringLiteral("playerctl"), {QStringLiteral("-l")}).split('\n').contains("orvel"));
        const QString entry = ChildProcess::run(QStringLiteral("gdbus"),
                                  {"call", "--session", "--dest", kService, "--object-path", kPath, "--method",
                                   "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2", "DesktopEntry"});
        // gdbus prints a Get reply as a one-element tuple holding a variant, hence the brackets
        // around the quoted name.
        QCOMPARE(entry, QString("(<'orvel'>,)"));
    }

    // Track ids count up from 1; the art address is fully encoded.
    void metadata()
    {
        load({m_a});
        const QString format = QStringLiteral(
            "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}|{{mpris:artUrl}}");
        // The art path holds a space, '#' and 'ç', which must appear percent-encoded as %20, %23
        // and the UTF-8 bytes %C3%A7.
        m_controls->setTrack(QStringLiteral("Título"), QStringLiteral("Artista"), QStringLiteral("Álbum"),
                             f("capa a#ç.jpg"), false);
        const QStringList first = ctl({"metadata", "--format", format}).split('|');
        QCOMPARE(first.size(), 6);
        QCOMPARE(first.mid(0, 4), (QStringList{"'/org/orvel/track/1'", "Título", "Artista", "Álbum"}));
        // mpris:length is in microseconds: a 10.0 s file gives 10000000.
        QCOMPARE(first[4], QString::number(qlonglong(m_core->duration() * 1000000.0)));
        QVERIFY2(first[5].startsWith("file:///") && first[5].endsWith("/capa%20a%23%C3%A7.jpg"),
                 qPrintable(first[5]));

        // Empty artist, album and art give empty fields; the id moves on to 2 while the length
        // stays that of the loaded file.
        m_controls->setTrack(QStringLiteral("Dois"), {}, {}, {}, false);
        QCOMPARE(ctl({"metadata", "--format", format}),
                 "'/org/orvel/track/2'|Dois|||" + first[4] + "|");
    }

    // While libmpv works through links that fail after a song, the desktop
    // hears of the one being tried, each with its own id and without the
    // song's length; with nothing loaded, of no track.
    void triedEntriesAndNoTrack()
    {
        FakeWeb web;
        QVERIFY(web.start());
        // The server is told to hold requests for /slow, so libmpv stays on that last entry while
        // the metadata is read.
        web.hold(QStringLiteral("127.0.0.1"), QStringLiteral("/slow"));
        // Listening and then closing leaves a local port with nothing behind it, so each link to
        // it fails at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QStringList links;
        for (int i = 0; i < 20; ++i)
            links << QStringLiteral("http://127.0.0.1:%1/gone?n=%2").arg(port).arg(i);
        const QString slow = QStringLiteral("http://127.0.0.1:%1/slow").arg(web.serverPort());
        links << slow;
        m_core->openFiles(links, 0);
        const QString format = QStringLiteral("{{mpris:trackid}}|{{xesam:title}}|{{mpris:length}}");
        // For an entry being tried, the title is the link itself and the length field is empty.
        QTRY_VERIFY_WITH_TIMEOUT(ctl({"metadata", "--format", format}).endsWith("|" + slow + "|"), kWait);
        const QString id = ctl({"metadata", "--format", "{{mpris:trackid}}"});
        // The id's last path segment, quote removed, must exceed 20: each of the 20 failed links
        // before it took an id of its own.
        QVERIFY2(id.startsWith("'/org/orvel/track/") && id.section('/', -1).remove('\'').toInt() > 20, qPrintable(id));
        m_core->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_core->isIdle(), kWait);
        const auto metadata = [] {
            return ChildProcess::run(QStringLiteral("gdbus"),
                                     {"call", "--session", "--dest", kService, "--object-path", kPath, "--method",
                                      "org.freedesktop.DBus.Properties.Get", "org.mpris.MediaPlayer2.Player",
                                      "Metadata"});
        };
        // Once idle, Metadata names the NoTrack path and carries no title at all.
        QTRY_VERIFY_WITH_TIMEOUT(metadata().contains("/org/mpris/MediaPlayer2/TrackList/NoTrack"), kWait);
        QVERIFY2(!metadata().contains("xesam:title"), qPrintable(metadata()));

        // A song with a length is current first, so the check below shows the held link does not
        // inherit that length.
        load({m_c});
        m_core->openFiles({slow}, 0);
        QTRY_VERIFY_WITH_TIMEOUT(ctl({"metadata", "--format", format}).contains("|" + slow), kWait);
        QCOMPARE(ctl({"metadata", "--format", "{{xesam:title}}|{{mpris:length}}"}), slow + "|");
        m_core->stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_core->isIdle(), kWait);
    }

    // Status through the transport commands, also as a follower sees it.
    void status()
    {
        load({m_a});
        QProcess follow;
        QString followed;
        connect(&follow, &QProcess::readyReadStandardOutput, this,
                [&] { followed += QString::fromUtf8(follow.readAllStandardOutput()); });
        follow.start(QStringLiteral("playerctl"), {"-p", "orvel", "--follow", "status"});
        // The follower must have printed "Playing" before any command, so its output starts with
        // the state before the first change.
        QTRY_VERIFY_WITH_TIMEOUT(followed.contains("Playing"), kWait);
        QCOMPARE(ctl({"status"}), QString("Playing"));

        // play-pause toggles from playing to paused.
        ctl({"play-pause"});
        QTRY_VERIFY_WITH_TIMEOUT(m_core->isPaused(), kWait);
        QCOMPARE(ctl({"status"}), QString("Paused"));
        ctl({"play"});
        QTRY_VERIFY_WITH_TIMEOUT(!m_core->isPaused(), kWait);
        ctl({"pause"});
        QTRY_VERIFY_WITH_TIMEOUT(m_core->isPaused(), kWait);
        ctl({"stop"});
        QTRY_VERIFY_WITH_TIMEOUT(m_core->isIdle(), kWait);
        QCOMPARE(ctl({"status"}), QString("Stopped"));

        const QStringList expected{"Playing", "Paused", "Playing", "Paused", "Stopped"};
        // Stop is reported as "Stopped", after the two play/pause round trips.
        QTRY_COMPARE_WITH_TIMEOUT(withoutRepeats(followed), expected, kWait);
        // Waiting for NotRunning keeps the QProcess from being destroyed while its child still
        // runs.
        follow.kill();
        QTRY_COMPARE_WITH_TIMEOUT(follow.state(), QProcess::NotRunning, kWait);
    }

    void nextAndPrevious()
    {
        load({m_a, m_b});
        ctl({"next"});
        QTRY_COMPARE_WITH_TIMEOUT(m_core->path(), m_b, kWait);
        ctl({"previous"});
        QTRY_COMPARE_WITH_TIMEOUT(m_core->path(), m_a, kWait);
    }

    // Seeked carries where the seek goes, inside the file, and 0 on each load.
    void positionAndSeeked()
    {
        m_seeked.clear();
        load({m_c});
        // Each load emits Seeked with 0.
        QTRY_VERIFY_WITH_TIMEOUT(m_seeked.contains(0), kWait);
        m_controls->setTrack(QStringLiteral("c"), {}, {}, {}, false);
        pauseAndWait();
        m_seeked.clear();

        ctl({"position", "1.5"});
        // 1.5 s becomes 1500000 µs.
        QTRY_COMPARE_WITH_TIMEOUT(m_seeked, QList<qlonglong>{1500000}, kWait);
        // libmpv may not have begun the seek yet: wait for the place, then
        // for the seek to end.
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(m_core->position() - 1.5) < 0.3,
                                  qPrintable(QString::number(m_core->position())), kWait);
        // Lets the seek finish so "before" holds where it landed.
        settle();

        const double before = m_core->position();
        // "1+" is a relative step; Seeked still reports the absolute target, which must lie within
        // 1000 µs of before plus one second.
        ctl({"position", "1+"});
        QTRY_COMPARE_WITH_TIMEOUT(m_seeked.size(), 2, kWait);
        QVERIFY2(qAbs(m_seeked[1] - qlonglong(before * 1000000.0) - 1000000) <= 1000,
                 qPrintable(QString::number(m_seeked[1])));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_core->position() - before - 1) < 0.3, kWait);

        // A step back past the start lands at 0, a step forward past the end at the file's
        // duration.
        ctl({"position", "100-"});
        QTRY_COMPARE_WITH_TIMEOUT(m_seeked.size(), 3, kWait);
        QCOMPARE(m_seeked[2], 0);
        ctl({"position", "100+"});
        QTRY_COMPARE_WITH_TIMEOUT(m_seeked.size(), 4, kWait);
        QCOMPARE(m_seeked[3], qlonglong(m_core->duration() * 1000000.0));

        // A seek for another track, or to before the start, is stale.
        const QString track = "objpath:" + ctl({"metadata", "--format", "{{mpris:trackid}}"}).trimmed().remove('\'');
        const QString setPosition = QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition");
        // The first call names another track and the second a negative time; both are ignored, so
        // only the third adds a fifth Seeked, 250000.
        send(setPosition, {"objpath:/org/orvel/track/9", "int64:500000"});
        send(setPosition, {track, "int64:-5000000"});
        send(setPosition, {track, "int64:250000"});
        QTRY_COMPARE_WITH_TIMEOUT(m_seeked.size(), 5, kWait);
        QCOMPARE(m_seeked[4], 250000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(m_core->position() - 0.25) < 0.2, kWait);
    }

    // Writes that are not numbers change nothing; the engine is read at once.
    void volumeAndRate()
    {
        // MPRIS volume 0.5 maps to libmpv's 50 on its 0–100 scale, read at once because dbus-send
        // has waited for the reply.
        ctl({"volume", "0.5"});
        QCOMPARE(m_core->handle().getDouble("volume", -1), 50.0);
        QTRY_COMPARE_WITH_TIMEOUT(m_core->volume(), 50.0, kWait);
        // playerctl prints the volume with six decimals.
        QCOMPARE(ctl({"volume"}), QString("0.500000"));
        setPlayerProperty(QStringLiteral("Volume"), QStringLiteral("variant:double:inf"));
        QCOMPARE(m_core->handle().getDouble("volume", -1), 50.0);
        setPlayerProperty(QStringLiteral("Rate"), QStringLiteral("variant:double:nan"));
        QCOMPARE(m_core->handle().getDouble("speed", -1), 1.0);
        setPlayerProperty(QStringLiteral("Rate"), QStringLiteral("variant:double:1.5"));
        QCOMPARE(m_core->handle().getDouble("speed", -1), 1.5);
        // The rate stays inside the advertised range, and a text is no rate.
        setPlayerProperty(QStringLiteral("Rate"), QStringLiteral("variant:string:2"));
        QCOMPARE(m_core->handle().getDouble("speed", -1), 1.5);
        setPlayerProperty(QStringLiteral("Rate"), QStringLiteral("variant:double:10"));
        QCOMPARE(m_core->handle().getDouble("speed", -1), 4.0);
        setPlayerProperty(QStringLiteral("Rate"), QStringLiteral("variant:double:-2"));
        QCOMPARE(m_core->handle().getDouble("speed", -1), 0.25);
        // Back to normal speed, so later tests play at their usual pace.
        m_core->setSpeed(1.0);
    }

    void loopAndShuffle()
    {
        // Track, Playlist and None map to RepeatOne, RepeatAll and RepeatOff.
        ctl({"loop", "Track"});
        QCOMPARE(m_core->repeat(), PlayerCore::RepeatOne);
        QCOMPARE(ctl({"loop"}), QString("Track"));
        ctl({"loop", "Playlist"});
        QCOMPARE(m_core->repeat(), PlayerCore::RepeatAll);
        ctl({"loop", "None"});
        QCOMPARE(m_core->repeat(), PlayerCore::RepeatOff);
        // Only the three names, spelled exactly, and only as text: anything
        // else leaves the setting as it was.
        m_core->setRepeat(PlayerCore::RepeatOne);
        for (const char* value : {"variant:string:track", "variant:string:Bogus", "variant:int32:5"})
            setPlayerProperty(QStringLiteral("LoopStatus"), QString::fromLatin1(value));
        QCOMPARE(m_core->repeat(), PlayerCore::RepeatOne);

        ctl({"shuffle", "On"});
        QVERIFY(m_core->shuffle());
        QCOMPARE(ctl({"shuffle"}), QString("On"));
        ctl({"shuffle", "Off"});
        QVERIFY(!m_core->shuffle());
        // Shuffle takes only a boolean: a string or an integer leaves it off.
        setPlayerProperty(QStringLiteral("Shuffle"), QStringLiteral("variant:string:yes"));
        setPlayerProperty(QStringLiteral("Shuffle"), QStringLiteral("variant:int32:1"));
        QVERIFY(!m_core->shuffle());
    }

    // Only the advertised schemes open: the engine's descriptor schemes would
    // reach the player's own files.
    void openUri()
    {
        // A path with a space and an accented letter opens as given.
        ctl({"open", m_blank});
        QTRY_COMPARE_WITH_TIMEOUT(m_core->path(), m_blank, kWait);
        // Both descriptor schemes are refused, so the queue still holds just the one file opened
        // above.
        send(QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"), {"string:fdclose://3"});
        send(QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"), {"string:fd://0"});
        QCOMPARE(m_core->handle().getInt("playlist-count", -1), 1);
        QCOMPARE(m_core->handle().getString("playlist/0/filename"), m_blank);
    }

    void raiseAndQuit()
    {
        QSignalSpy raised(m_controls.get(), &MediaControls::raiseRequested);
        QSignalSpy quit(m_controls.get(), &MediaControls::quitRequested);
        // Raise emits only raiseRequested; Quit then emits quitRequested.
        send(QStringLiteral("org.mpris.MediaPlayer2.Raise"), {});
        QTRY_COMPARE_WITH_TIMEOUT(raised.size(), 1, kWait);
        QCOMPARE(quit.size(), 0);
        send(QStringLiteral("org.mpris.MediaPlayer2.Quit"), {});
        QTRY_COMPARE_WITH_TIMEOUT(quit.size(), 1, kWait);
    }
};

ORVEL_TEST_MAIN(TestMpris)
#include "tst_mpris.moc"
