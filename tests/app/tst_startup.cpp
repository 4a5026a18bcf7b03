#include "SingleInstance.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QLocalServer>
#include <QProcess>
#include <QUrl>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// Runs the real program binary.
class TestStartup : public QObject
{
    Q_OBJECT

    static bool anyLogUnder(const QString& root)
    {
        QDirIterator it(root, {"orvel.log"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        return it.hasNext();
    }

    // One second of silence, 8 kHz mono, as a WAV file with a raw name.
    static bool writeSilence(const QByteArray& name)
    {
        QByteArray wav("RIFF\0\0\0\0WAVEfmt ", 16);
        auto put = [&wav](quint32 v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                wav.append(char((v >> (8 * i)) & 0xff));
        };
        put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
        wav.append("data", 4), put(16000, 4), wav.append(QByteArray(16000, '\0'));
        qToLittleEndian<quint32>(quint32(wav.size() - 8), wav.data() + 4);
        FILE* f = std::fopen(name.constData(), "wb");
        const bool ok = f && std::fwrite(wav.constData(), 1, size_t(wav.size()), f) == size_t(wav.size());
        return f && std::fclose(f) == 0 && ok;
    }

    // The startup-notification messages sent to the root window, and the
    // names of its top-level windows.
    struct RootWatch
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        QList<QByteArray> messages;
        QByteArray partial;

        RootWatch()
        {
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
        ~RootWatch() { xcb_disconnect(c); }

        xcb_atom_t atom(const char* name)
        {
            auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = r ? r->atom : 0;
            std::free(r);
            return a;
        }

        QList<QByteArray> read()
        {
            const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN"), more = atom("_NET_STARTUP_INFO");
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    if (m->type == begin)
                        partial.clear();
                    if (m->type == begin || m->type == more) {
                        const QByteArray piece(reinterpret_cast<const char*>(m->data.data8), 20);
                        partial += piece.left(piece.indexOf('\0') < 0 ? 20 : piece.indexOf('\0'));
                        if (piece.contains('\0'))
                            messages << partial;
                    }
                }
                std::free(e);
            }
            return messages;
        }

        QStringList windowNames()
        {
            QStringList names;
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
            if (!tree)
                return names;
            const xcb_atom_t name = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
            const xcb_window_t* w = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                auto* p = xcb_get_property_reply(c, xcb_get_property(c, 0, w[i], name, utf8, 0, 256), nullptr);
                if (p && xcb_get_property_value_length(p) > 0)
                    names << QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p)),
                                               xcb_get_property_value_length(p));
                std::free(p);
            }
            std::free(tree);
            return names;
        }
    };

private slots:
    void versionWithoutDisplay()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        p.setProcessEnvironment(env);
        p.start(ORVEL_BINARY, {"--selftest", "/tmp/out", "--version"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("Orvel 1.0.1\n"));
        QVERIFY(!anyLogUnder(TestEnv::current()->root()));
    }

    // A second start hands its arguments to the running one and exits 0,
    // before it opens a log; one that cannot deliver them exits non-zero.
    void secondStartHandsOver()
    {
        QList<QStringList> received;
        auto server = SingleInstance::listen(this, [&](const QStringList& l) { received << l; });
        QProcess p;
        p.start(ORVEL_BINARY, {"/m/a.mp4", "", "b\nc"});
        QVERIFY(p.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 10000);
        QCOMPARE(p.exitCode(), 0);
        QTRY_COMPARE(received.size(), 1);
        // The relative name is made absolute; its line feed travels inside a file URL.
        QCOMPARE(received[0].size(), 3);
        QCOMPARE(received[0][0], QStringLiteral("/m/a.mp4"));
        QVERIFY(SingleInstance::startedIn(received[0]) > 0);
        QCOMPARE(QUrl(received[0][1]).toLocalFile(), QDir::currentPath() + QStringLiteral("/b\nc"));
        QVERIFY(!anyLogUnder(TestEnv::current()->root()));

        // A list far larger than the socket buffer arrives whole.
        QStringList many;
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("/m/%1/").arg(i) + QString(30000, QLatin1Char('x'));
        p.start(ORVEL_BINARY, many);
        QVERIFY(p.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 10000);
        QCOMPARE(p.exitCode(), 0);
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received[1].mid(0, many.size()), many);

        // A first instance that reads nothing (stopped, or busy for good):
        // the long list cannot go, and the second start says so and fails.
        server.reset();
        QLocalServer stopped;   // accepts only in an event loop, which waitForFinished does not run
        QVERIFY(stopped.listen(SingleInstance::serverName()));
        p.start(ORVEL_BINARY, many);
        QVERIFY(p.waitForFinished(SingleInstance::kHandOverMs + 30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(p.exitCode() != 0);
        QVERIFY(p.readAllStandardError().startsWith("Orvel: "));
    }

    // A test-mode run beside a running player neither hands its arguments
    // over nor takes the player's socket: afterwards the player still
    // receives second starts.
    void testModeLeavesTheRunningPlayerAlone()
    {
        QList<QStringList> received;
        auto server = SingleInstance::listen(this, [&](const QStringList& l) { received << l; });
        const QString root = TestEnv::current()->root();
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(ORVEL_BINARY, {"--selftest", root + "/selftest", root + "/none.mp4"});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCoreApplication::processEvents();
        QVERIFY(received.isEmpty());
        QVERIFY(SingleInstance::handOver({"/m/after.mp4"}));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received[0].first(), QStringLiteral("/m/after.mp4"));
    }
    // A start the desktop announced hands its file to the running player:
    // the running window ends the announcement, once, and plays the file,
    // whose name is not UTF-8.
    void handOverAnswersTheLaunch()
    {
        const QByteArray latin = QFile::encodeName(TestEnv::current()->root()) + "/latin\xe9.wav";
        QVERIFY(writeSilence(latin));
        RootWatch watch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVEL_OPT", "vo=null;ao=null");
        env.remove("DESKTOP_STARTUP_ID");
        QProcess player;
        player.setProcessEnvironment(env);
        player.start(ORVEL_BINARY, {});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(SingleInstance::serverName()), 30000);

        env.insert("DESKTOP_STARTUP_ID", "orvel-test_TIME42");
        QProcess second;
        second.setProcessEnvironment(env);
        second.start("/bin/sh", {"-c", "exec \"$0\" \"$1/latin$(printf '\\351').wav\"", ORVEL_BINARY,
                                 TestEnv::current()->root()});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        const QByteArray remove("remove: ID=orvel-test_TIME42");
        QTRY_VERIFY_WITH_TIMEOUT(watch.read().contains(remove), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(watch.windowNames().contains(QString::fromUtf8("latin\uFFFD — Orvel")), 30000);
        QCOMPARE(watch.read().count(remove), 1);
        player.terminate();
        QVERIFY(player.waitForFinished(30000));
    }
};

ORVEL_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
