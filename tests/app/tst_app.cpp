/*
 * Unit tests, run under Qt Test, of the program's small helpers: time and speed text, file
 * extensions and URL checks, the data folder and its settings file, text cleaning, the choice of
 * display platform and the reading of the command line. Each private slot is one test, and a slot
 * ending in "_data" feeds rows to the slot of the same name without it, which reads them with
 * QFETCH. The tests that change Lang::englishFlag set it back to false before they end. The
 * settings test runs a separate settings tool as a child process, so each get reads what an
 * earlier run wrote to the file.
 */
#include "App.h"
#include "ChildProcess.h"
#include "CommandLine.h"
#include "Lang.h"
#include "PlatformChoice.h"
#include "TestEnv.h"
#include "TextCleaner.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <limits>

class TestApp : public QObject
{
    Q_OBJECT
private slots:
    // The rows pin the edges. Fractions are cut, not rounded (59.9 gives 0:59), and hours appear
    // only from 3600 on. Negative, NaN and infinite input all give 0:00, and 1e300, beyond what a
    // long long holds, must still give the exact text in its row. For example, 3725.5 is 1 hour
    // with 125 s left, which is 2 min 5 s, so "1:02:05".
    void formatTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("fraction dropped") << 59.9 << "0:59";
        QTest::newRow("minute") << 61.0 << "1:01";
        QTest::newRow("last before hour") << 3599.0 << "59:59";
        QTest::newRow("hour") << 3600.0 << "1:00:00";
        QTest::newRow("hour and some") << 3725.5 << "1:02:05";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00";
        QTest::newRow("negative") << -5.0 << "0:00";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0:00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0:00";
        QTest::newRow("beyond long long") << 1e300 << "277777777777:46:40";
    }
    void formatTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(App::formatTime(seconds), text);
    }

    // The flag chooses the decimal separator: a comma when false, a point when true. Whole values
    // drop the fraction (2.0 gives "2x") and no trailing zero is kept (0.5 gives "0,5x", not
    // "0,50x").
    void formatSpeed()
    {
        Lang::englishFlag() = false;
        QCOMPARE(App::formatSpeed(1.0), QString("1x"));
        QCOMPARE(App::formatSpeed(1.25), QString("1,25x"));
        QCOMPARE(App::formatSpeed(0.5), QString("0,5x"));
        QCOMPARE(App::formatSpeed(10.0), QString("10x"));
        QCOMPARE(App::formatSpeed(0.05), QString("0,05x"));
        QCOMPARE(App::formatSpeed(2.0), QString("2x"));
        Lang::englishFlag() = true;
        QCOMPARE(App::formatSpeed(1.25), QString("1.25x"));
        QCOMPARE(App::formatSpeed(0.5), QString("0.5x"));
        Lang::englishFlag() = false;
    }

    // ext is expected to return the text after the last dot, lower-cased, even when that dot lies
    // in a folder name ("a.b/file" gives "b/file"). With no dot at all the result is a null
    // string, while a trailing dot gives an empty one that is not null; the isNull column tells
    // these two apart.
    void ext_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("isNull");
        QTest::newRow("upper case") << "/m/Song.MP3" << "mp3" << false;
        QTest::newRow("no dot") << "/m/README" << QString() << true;
        QTest::newRow("dot in folder") << "/m/a.b/file" << "b/file" << false;
        QTest::newRow("double extension") << "x.tar.gz" << "gz" << false;
        QTest::newRow("trailing dot") << "name." << "" << false;
    }
    void ext()
    {
        QFETCH(QString, path);
        QFETCH(QString, ext);
        QFETCH(bool, isNull);
        const QString got = App::ext(path);
        QCOMPARE(got, ext);
        QCOMPARE(got.isNull(), isNull);
    }

    void isUrl()
    {
        QVERIFY(App::isUrl("https://example.com/live.m3u8"));
        QVERIFY(App::isUrl("file:///home/a.mp4"));
        QVERIFY(!App::isUrl("/home/user/video.mp4"));
        QVERIFY(!App::isUrl("C:video.mp4"));
    }

    void extensionListsAreDisjointAndLowerCase()
    {
        // These counts fix the size of each list, so adding or removing an extension means
        // changing the number here as well.
        QCOMPARE(App::videoExts().size(), 22);
        QCOMPARE(App::audioExts().size(), 21);
        QCOMPARE(App::subExts().size(), 9);
        QCOMPARE(App::playlistExts().size(), 3);
        // One set spans all four lists, so a repeated extension, within one list or across two,
        // fails at its second appearance. Each entry must also already be lower case, as ext
        // returns lower case.
        QSet<QString> seen;
        for (const QStringList* list : {&App::videoExts(), &App::audioExts(), &App::subExts(),
                                        &App::playlistExts()}) {
            for (const QString& e : *list) {
                QCOMPARE(e, e.toLower());
                QVERIFY2(!seen.contains(e), qPrintable(e));
                seen.insert(e);
            }
        }
    }

    // A value written by one run is read by the next, in every settings
    // group the program uses; "general" is the one Qt files as "[%General]".
    void settingsSurviveRestart()
    {
        // tool runs the settings tool and splits its output into lines. keysOf keeps the part of
        // each "key=value" pair before the '=', so the written list can be fed back as get
        // arguments.
        const auto tool = [](const QStringList& args) {
            return ChildProcess::run(QStringLiteral(ORVEL_SETTINGS_TOOL), args).split('\n');
        };
        const auto keysOf = [](const QStringList& pairs) {
            QStringList keys;
            for (const QString& pair : pairs)
                keys << pair.section('=', 0, 0);
            return keys;
        };
        QVERIFY(QDir().mkpath(App::dataDir()));
        const QString ini = App::dataDir() + "/config.ini";
        // Removing the file first makes the set run start from no settings at all.
        QFile::remove(ini);
        const QStringList written = {
            "general/checkUpdates=false", "general/closeToTray=true", "general/openMode=queue",
            "audio/volume=62.5", "eq/gains=1.5|-2|0", "library/audio=/m/a|/m/b",
            "playback/resume=false", "privacy/history=false", "shortcuts/play_pause=Ctrl+P",
            "subStyle/sub-font-size=40", "subs/lang=por,eng", "ui/language=en", "video/hwdec=no",
            "videos/sort=title", "window/geometry=abc"};
        tool(QStringList{"set"} + written);
        // get is expected to print each key as "key=value" in the order asked, so its output
        // equals the written list line for line.
        QCOMPARE(tool(QStringList{"get"} + keysOf(written)), written);

        // A file from an earlier version, which added a second "[%General]"
        // section in a later run: the later section holds the newer value.
        QFile old(ini);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // With what QSettings writes for other values: raw UTF-8 and DEL,
        // escaped control bytes, quoted strings.
        old.write("[%General]\ncheckUpdates=true\ncloseToTray=true\n\n"
                  "[%General]\ncheckUpdates=false\nopenMode=queue\n\n[ui]\nlanguage=en\n"
                  "[subs]\nlang=\"por, eng\"\nfont=M\xc3\xbasica \\x1\x7f\n"
                  "[window]\ngeometry=\"@ByteArray(\\0\\x1\\xd9\\n\\\"\\x7f)\"\n"
                  "[p]\nv=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1)\n");
        old.close();
        const QStringList keys = {"general/checkUpdates", "general/closeToTray", "general/openMode",
                                  "ui/language", "subs/lang", "subs/font"};
        // checkUpdates comes from the later "[%General]" section (false), while closeToTray, which
        // only the first section holds, is still read (true). The escaped "\x1" in subs/font comes
        // back as the control byte 0x01, and the raw DEL is kept as it is.
        QCOMPARE(tool(QStringList{"get"} + keys),
                 (QStringList{"general/checkUpdates=false", "general/closeToTray=true",
                              "general/openMode=queue", "ui/language=en", "subs/lang=por, eng",
                              QString::fromUtf8("subs/font=Música \x01\x7f")}));
        // This file parses, so no config-corrupt copy may be made of it.
        const QStringList kept = {"config-corrupt-*.ini"};
        QVERIFY(QDir(App::dataDir()).entryList(kept).isEmpty());

        // Random bytes are kept beside, not overwritten by the defaults.
        QByteArray garbage(3000, Qt::Uninitialized);
        // The fixed seed gives the same bytes on every run.
        QRandomGenerator random(3);
        for (char& c : garbage)
            c = char(random.bounded(256));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(garbage);
        old.close();
        // A set on the unreadable file prints nothing; splitting empty output gives one empty
        // string.
        QCOMPARE(tool({"set", "ui/language=pt"}), QStringList{""});
        const QStringList aside = QDir(App::dataDir()).entryList(kept);
        QCOMPARE(aside.size(), 1);
        QFile keptFile(App::dataDir() + "/" + aside.at(0));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), garbage);
        QCOMPARE(tool({"get", "ui/language", "general/openMode"}),
                 (QStringList{"ui/language=pt", "general/openMode=<none>"}));
        QFile::remove(keptFile.fileName());
        QFile::remove(ini);
    }

    void dataFoldersAndSettings()
    {
        const QString data = App::dataDir();
        QVERIFY(data.startsWith(TestEnv::current()->root()));
        QVERIFY(QDir(data).exists());
        const QString thumbs = App::subDir("thumbs");
        QCOMPARE(thumbs, data + "/thumbs");
        // rmdir succeeds only on an empty folder, and subDir is then expected to make the folder
        // again.
        QVERIFY(QDir().rmdir(thumbs));
        QCOMPARE(App::subDir("thumbs"), thumbs);
        QVERIFY(QDir(thumbs).exists());

        App::set("ui/language", "en");
        // sync writes the value to disk, so that the exists check below finds config.ini.
        App::settings()->sync();
        QCOMPARE(App::get("ui/language", "pt").toString(), QString("en"));
        QCOMPARE(App::get("missing/key", 7).toInt(), 7);
        QCOMPARE(App::settings()->fileName(), data + "/config.ini");
        QVERIFY(QFile::exists(data + "/config.ini"));

        // The data folder is computed once and not re-created behind the caller.
        QVERIFY(QDir(data).removeRecursively());
        QCOMPARE(App::dataDir(), data);
        QVERIFY(!QDir(data).exists());
    }

    void textRuleFollowsFlag()
    {
        Lang::englishFlag() = false;
        QCOMPARE(L("Música", ""), QString::fromUtf8("Música"));
        Lang::englishFlag() = true;
        QCOMPARE(L("Música", "Music"), QString("Music"));
        Lang::englishFlag() = false;
    }

    // Texts from tags and streams, as they are shown: one line, no marks
    // that turn text around, never half a character at the cut.
    void shownLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Traced: the tab and the leading space are trimmed, and \x01 and ESC are dropped, leaving
        // "[1m". U+0085 and U+2028 each become one space. The isolates and the override (U+2067,
        // U+202E, U+2069) and the C1 control U+0090 are removed, and the trailing " \n" is
        // trimmed.
        QTest::newRow("controls, C1, separators, isolates")
            << QString::fromUtf8("\t a\x01\x1b[1m\u0085b\u2028c\u2067d\u202ee\u0090f\u2069 \n")
            << QString("a[1m b cdef");
        // The right-to-left mark U+200F is kept: only the controls that embed, override or isolate
        // text are removed.
        QTest::newRow("marks of scripts stay")
            << QString::fromUtf8("\u05e9\u200f!") << QString::fromUtf8("\u05e9\u200f!");
        // The row expects the whole emoji to be gone, rather than one half of its surrogate pair
        // kept after the 1023 letters.
        QTest::newRow("surrogate pair at the cut")
            << QString(1023, 'a') + QString::fromUtf8("\U0001F600") << QString(1023, 'a');
    }

    void shownLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TextCleaner::line(text), shown);
        // The same text given as UTF-8 bytes, through the const char* form, must clean the same
        // way.
        QCOMPARE(TextCleaner::line(text.toUtf8().constData()), shown);
    }
    // Where the session is Wayland and XWayland runs, the program asks for
    // X11 (its video window and mini player need it); a choice the user
    // made stays.
    void platformChoice_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QByteArray>("platform");
        // xcb is chosen only when the session type is wayland, in any case, and DISPLAY is set.
        // Without DISPLAY, with QT_QPA_PLATFORM given, with an x11 session or with no session
        // type, the result is a null QByteArray.
        QTest::newRow("wayland with xwayland") << "XDG_SESSION_TYPE=wayland DISPLAY=:0 WAYLAND_DISPLAY=wayland-0"
                                               << QByteArray("xcb");
        QTest::newRow("wayland, upper case") << "XDG_SESSION_TYPE=Wayland DISPLAY=:1" << QByteArray("xcb");
        QTest::newRow("wayland only") << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0" << QByteArray();
        QTest::newRow("user asked for wayland")
            << "XDG_SESSION_TYPE=wayland DISPLAY=:0 QT_QPA_PLATFORM=wayland" << QByteArray();
        QTest::newRow("x11 session") << "XDG_SESSION_TYPE=x11 DISPLAY=:0" << QByteArray();
        QTest::newRow("no session type") << "DISPLAY=:0 WAYLAND_DISPLAY=wayland-0" << QByteArray();
    }

    void platformChoice()
    {
        QFETCH(QString, environment);
        QFETCH(QByteArray, platform);
        QMap<QByteArray, QByteArray> env;
        // section(1) keeps everything after the first '=', so a value that holds '=' survives. The
        // lambda stands in for getenv: a name missing from the map gives an empty QByteArray.
        for (const QString& pair : environment.split(' ', Qt::SkipEmptyParts))
            env.insert(pair.section('=', 0, 0).toLatin1(), pair.section('=', 1).toLatin1());
        QCOMPARE(PlatformChoice::choose([&env](const char* name) { return env.value(name); }), platform);
    }

    // Options the program does not know are refused, "--" ends the options
    // and a name that is not UTF-8 is reached through a link.
    void commandLine()
    {
        // A misspelt long option and an unknown short one are both reported as typed.
        QCOMPARE(CommandLine::unknownOption({"a.mp4", "--fulscreen"}), QByteArray("--fulscreen"));
        QCOMPARE(CommandLine::unknownOption({"-x"}), QByteArray("-x"));
        QCOMPARE(CommandLine::unknownOption({"a.mp4", "--", "--b.mp4", "-c"}), QByteArray());
        QCOMPARE(CommandLine::unknownOption({"--selftest", "out", "a.mp4"}), QByteArray());
        QVERIFY(CommandLine::askedForHelp({"a.mp4", "-h"}));
        QVERIFY(!CommandLine::askedForHelp({"--", "-h"}));
        // After "--", decode makes each argument a path under the current folder, so "--b.mp4"
        // cannot later be read as an option. "a.mp4", given before the "--", stays as it is.
        QCOMPARE(CommandLine::decode({"a.mp4", "--", "--b.mp4"}),
                 QStringList({"a.mp4", QDir::currentPath() + "/--b.mp4"}));

        const QString root = TestEnv::current()->root();
        const QByteArray latin = QFile::encodeName(root) + "/latin\xe9.wav";
        // The same bytes read as UTF-8 hold a replacement character, so this QFile names a
        // different file. The exists check below shows that the raw name cannot be reached this
        // way.
        QFile file(QString::fromUtf8(latin));   // a different, UTF-8 name
        // POSIX open takes the raw bytes as the name, so it makes the file whose name Qt cannot
        // decode.
        const int fd = ::open(latin.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "RIFF", 4), ssize_t(4));
        ::close(fd);
        QVERIFY(!file.exists());
        // Both the raw path and its file URL, percent-encoded with '/' kept, must lead to the same
        // path. That path's name shows U+FFFD, and reading through it gives the four bytes
        // written.
        const QStringList args = CommandLine::reachable({latin, "file://" + latin.toPercentEncoding("/")});
        QCOMPARE(args.size(), 2);
        QCOMPARE(args[0], args[1]);
        QCOMPARE(QFileInfo(args[0]).fileName(), QString::fromUtf8("latin\uFFFD.wav"));
        QFile reached(args[0]);
        QVERIFY(reached.open(QIODevice::ReadOnly));
        QCOMPARE(reached.readAll(), QByteArray("RIFF"));
    }
};

ORVEL_TEST_MAIN(TestApp)
#include "tst_app.moc"
