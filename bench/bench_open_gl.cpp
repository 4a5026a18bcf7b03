// Opening a large collection: 10,000 audio files in 100 folders (hard links
// of one generated file) and a 10,000-entry M3U of them. Measures the folder
// walk with its natural sort, the playlist read, and playFiles of every path
// to the first fileLoaded, against libmpv given the same M3U and folder.
// Also the longest stall of the event loop while a 16 MiB playlist and a
// song with a 10 MiB title are opened, and while a second start hands "/"
// over to the running player; and the memory of a long session: 2,000
// songs with covers skipped through one after another, against the same
// on a bare libmpv handle.
// Shows a MainWindow, so it needs a display (scripts/bench.sh runs it under Xvfb).
#include "App.h"
#include "Database.h"
#include "MainWindow.h"
#include "MediaGen.h"
#include "MpvApi.h"
#include "PlayerCore.h"
#include "PlaylistsPage.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 100;
constexpr int kRuns = 5;

void print(const char* what, QVector<double> ms, double goal)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s median %8.2f ms   worst %8.2f ms", what, ms[ms.size() / 2], ms.last());
    if (goal > 0)
        std::printf("   (goal <= %.0f ms)", goal);
    std::printf("\n");
}

bool makeTree(const QString& root, const QString& source, QString* m3u)
{
    QByteArray list = "#EXTM3U\n";
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = QStringLiteral("%1/tree/Album %2").arg(root).arg(d + 1);
        QDir().mkpath(folder);
        for (int f = 0; f < kPerFolder; ++f) {
            const QString path = QStringLiteral("%1/Track %2.ogg").arg(folder).arg(f + 1);
            if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0)
                return false;
            list += path.toUtf8() + '\n';
        }
    }
    *m3u = root + QStringLiteral("/all.m3u");
    QFile out(*m3u);
    return out.open(QIODevice::WriteOnly) && out.write(list) == list.size();
}

template <typename F>
QVector<double> timed(F run)
{
    QVector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < kRuns; ++i) {
        t.start();
        run();
        ms << t.nsecsElapsed() / 1e6;
    }
    return ms;
}

// Waits on the event loop until done() holds, at most 20 s.
template <typename Pred>
bool spin(Pred done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Starts the engine as the program does; a failure is printed.
bool started(PlayerCore* core)
{
    QString error;
    if (core->init(&error))
        return true;
    std::printf("init failed: %s\n", qPrintable(error));
    return false;
}

void benchWindow(const QString& tree, const QString& m3u)
{
    PlayerCore core;
    if (!started(&core))
        return;
    MainWindow window(&core);
    window.show();
    QList<QString> files;
    print("collectMedia of the tree", timed([&] { files = window.collectMedia({tree}); }), 150);
    std::printf("  %lld files collected\n", static_cast<long long>(files.size()));
    QList<QString> entries;
    print("importM3U", timed([&] {
              QString name;
              entries.clear();
              PlaylistsPage::importM3U(m3u, &name, &entries);
          }),
          30);
    std::printf("  %lld entries read\n", static_cast<long long>(entries.size()));
    bool loaded = false;
    QObject::connect(&core, &PlayerCore::fileLoaded, [&] { loaded = true; });
    QVector<double> returned, first;
    QElapsedTimer t;
    for (int i = 0; i < kRuns; ++i) {
        loaded = false;
        t.start();
        window.playFiles(files, 0);
        returned << t.nsecsElapsed() / 1e6;
        spin([&] { return loaded; });
        first << t.nsecsElapsed() / 1e6;
    }
    print("playFiles(10,000) returns", returned, 0);
    print("playFiles(10,000) -> first fileLoaded", first, 500);
}

void waitLoaded(mpv_handle* h)
{
    for (;;) {
        mpv_event* e = mpv()->wait_event(h, 20);
        if (e->event_id == MPV_EVENT_NONE || e->event_id == MPV_EVENT_FILE_LOADED)
            return;
    }
}

void benchRaw(const QString& tree, const QString& m3u)
{
    mpv_handle* h = mpv()->create();
    const char* const options[][2] = {{"config", "no"}, {"vo", "null"}, {"ao", "null"},
                                      {"hwdec", "no"},  {"idle", "yes"}, {"keep-open", "yes"}};
    for (const auto& o : options)
        mpv()->set_option_string(h, o[0], o[1]);
    mpv()->initialize(h);
    for (const QString& target : {m3u, tree}) {
        const QByteArray path = QFile::encodeName(target);
        const QVector<double> ms = timed([&] {
            const char* load[] = {"loadfile", path.constData(), "replace", nullptr};
            mpv()->command(h, load);
            waitLoaded(h);
        });
        print(target == m3u ? "libmpv loadfile M3U -> FILE_LOADED"
                            : "libmpv loadfile folder -> FILE_LOADED",
              ms, 0);
    }
    mpv()->terminate_destroy(h);
}

// A memory figure of this process from /proc/self/status, in MiB.
double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const qsizetype skip = qstrlen(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(skip).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// Peak resident memory of the process so far (VmHWM).
double peakMiB()
{
    return statusMiB("VmHWM:");
}

// Resident memory of the process now (VmRSS).
double rssMiB()
{
    return statusMiB("VmRSS:");
}

// A 16 MiB playlist of one-character relative names (8.4 million lines),
// opened as the command line does; a zero-interval timer measures the
// longest gap of the event loop over the open and the 5 s after it.
void benchHugePlaylist(const QString& dir)
{
    const QString path = dir + QStringLiteral("/huge.m3u");
    QFile out(path);
    const QByteArray lines = QByteArray("a\n").repeated(8 * 1024 * 1024);
    if (!out.open(QIODevice::WriteOnly) || out.write(lines) != lines.size()) {
        std::printf("could not write %s\n", qPrintable(path));
        return;
    }
    out.close();
    PlayerCore core;
    if (!started(&core))
        return;
    MainWindow window(&core);
    window.show();
    QElapsedTimer settle;
    settle.start();
    spin([&] { return settle.elapsed() > 500; });
    QFile clear(QStringLiteral("/proc/self/clear_refs"));   // "5" resets VmHWM
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const double before = peakMiB();
    QElapsedTimer gap, total;
    qint64 worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, gap.restart());
    });
    gap.start();
    tick.start(0);
    QTimer::singleShot(0, &window, [&] { window.openFromCommandLine({path}, false); });
    total.start();
    spin([&] { return total.elapsed() > 5000; });
    std::printf("8.4M-line playlist from the command line: longest stall %lld ms (goal <= 1000), "
                "peak %.0f MiB (goal < 300; %.0f MiB before the open%s), queue %lld\n",
                static_cast<long long>(worst), peakMiB(), before,
                reset ? ", peak reset there" : ", peak not reset", static_cast<long long>(core.queue().size()));
}

// Turns the event loop for ms; the longest gap between two turns.
qint64 worstGap(int ms)
{
    QElapsedTimer gap, total;
    qint64 worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { worst = std::max(worst, gap.restart()); });
    gap.start();
    total.start();
    tick.start(0);
    while (total.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return worst;
}

// A second start given "/" hands it over the local socket, as `orvel /`
// does (the sending side on a worker thread of this process): the longest
// stall of the running player's event loop over the next 10 s, while the
// whole disk is walked.
void benchHandOverRoot()
{
    qputenv("USER", "orvel-bench-" + QByteArray::number(::getpid()));
    qunsetenv("USERNAME");
    PlayerCore core;
    if (!started(&core))
        return;
    MainWindow window(&core);
    window.show();
    worstGap(500);
    bool received = false;
    const std::unique_ptr<QLocalServer> server =
        SingleInstance::listen(&window, [&](const QStringList& args) {
            received = true;
            window.openFromCommandLine(args, true);
        });
    if (!server) {
        std::printf("hand-over: cannot listen\n");
        return;
    }
    QFuture<bool> sent = QtConcurrent::run([] { return SingleInstance::handOver({QStringLiteral("/")}); });
    const qint64 worst = worstGap(10000);
    std::printf("`orvel /` handed over to a running player: longest stall %lld ms over 10 s (goal <= 100), "
                "%s, queue %lld\n",
                static_cast<long long>(worst), received && sent.result() ? "delivered" : "NOT delivered",
                static_cast<long long>(core.queue().size()));
}

// One second of sound with a 300 x 300 cover, hard-linked under 2,000
// names: each song is new to the player and brings its cover.
bool makeSession(const QString& dir, QList<QString>* paths)
{
    const QString cover = dir + QStringLiteral("/cover.jpg");
    const QString song = dir + QStringLiteral("/song.mp3");
    if (!MediaGen::image(cover, 300, 300, Qt::darkCyan)
        || !MediaGen::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", cover, "-map", "0:a",
                              "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                              "-id3v2_version", "3", song}))
        return false;
    QDir().mkpath(dir + QStringLiteral("/session"));
    for (int i = 0; i < 2000; ++i) {
        const QString path = QStringLiteral("%1/session/Song %2.mp3").arg(dir).arg(i + 1, 4, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(song).constData(), QFile::encodeName(path).constData()) != 0)
            return false;
        paths->append(path);
    }
    return true;
}

// 2,000 songs skipped through, each as soon as it has loaded: resident
// memory along the way.
void benchLongSession(const QList<QString>& paths)
{
    PlayerCore core;
    if (!started(&core))
        return;
    MainWindow window(&core);
    window.show();
    worstGap(500);
    int loaded = 0;
    QObject::connect(&core, &PlayerCore::fileLoaded, &core, [&] {
        ++loaded;
        QTimer::singleShot(0, &core, [&core] { core.next(); });
    });
    std::printf("2,000 songs with a 300x300 cover skipped through, RSS MiB:");
    std::printf(" before %.0f", rssMiB());
    window.playFiles(paths, 0);
    QElapsedTimer total;
    total.start();
    for (const int mark : {200, 500, 1000, 1500, 2000}) {
        while (loaded < mark && total.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        std::printf(", %d: %.0f", loaded, rssMiB());
    }
    worstGap(2000);
    std::printf(", settled: %.0f (%.0f s)\n", rssMiB(), total.elapsed() / 1000.0);
}

// The same 2,000 songs skipped on a bare libmpv handle in this process:
// what libmpv itself keeps over such a session.
void benchLongSessionBare(const QList<QString>& paths)
{
    mpv_handle* h = mpv()->create();
    const char* const options[][2] = {{"config", "no"}, {"vo", "null"}, {"ao", "null"},
                                      {"hwdec", "no"},  {"idle", "yes"}};
    for (const auto& o : options)
        mpv()->set_option_string(h, o[0], o[1]);
    mpv()->initialize(h);
    const double before = rssMiB();
    for (const QString& p : paths) {
        const QByteArray path = QFile::encodeName(p);
        const char* append[] = {"loadfile", path.constData(), "append", nullptr};
        mpv()->command(h, append);
    }
    mpv()->set_property_string(h, "playlist-pos", "0");
    int loaded = 0;
    while (loaded < paths.size()) {
        mpv_event* e = mpv()->wait_event(h, 20);
        if (e->event_id == MPV_EVENT_NONE)
            break;
        if (e->event_id != MPV_EVENT_FILE_LOADED)
            continue;
        ++loaded;
        const char* next[] = {"playlist-next", nullptr};
        mpv()->command_async(h, 0, next);
    }
    std::printf("  anchor: bare libmpv skipping them, RSS MiB: before %.0f, after %d: %.0f\n", before, loaded,
                rssMiB());
    mpv()->terminate_destroy(h);
}

// Title and artist of the given length each; 10 MiB as a hostile download
// may carry them.
bool writeTags(const QString& path, int length)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    if (!file.isValid())
        return false;
    file.ID3v2Tag(true)->setTitle(std::wstring(size_t(length), L'T'));
    file.ID3v2Tag()->setArtist(std::wstring(size_t(length), L'A'));
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3);
}

// Such a song, not yet in the library, opened from the command line while
// the player page shows; a zero-interval timer measures the longest gap of
// the event loop from the open to 3 s after the file loaded.
void benchTitle(const QString& dir, int length, const char* what)
{
    const QString path = dir + QStringLiteral("/title-%1.mp3").arg(length);
    if (!MediaGen::audio(path, 5.0) || !writeTags(path, length)) {
        std::printf("could not make %s\n", qPrintable(path));
        return;
    }
    PlayerCore core;
    if (!started(&core))
        return;
    MainWindow window(&core);
    window.show();
    window.goToPage(QStringLiteral("player"));
    QElapsedTimer settle;
    settle.start();
    spin([&] { return settle.elapsed() > 500; });
    bool loaded = false;
    QObject::connect(&core, &PlayerCore::fileLoaded, [&] { loaded = true; });
    QElapsedTimer gap, after;
    qint64 worst = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { worst = std::max(worst, gap.restart()); });
    gap.start();
    tick.start(0);
    QTimer::singleShot(0, &window, [&] { window.openFromCommandLine({path}, false); });
    spin([&] { return loaded; });
    after.start();
    spin([&] { return after.elapsed() > 3000; });
    std::printf("song with a %s title and artist from the command line: longest stall %lld ms "
                "(goal < 50), %s, title of %lld characters\n",
                what, static_cast<long long>(worst), loaded ? "loaded" : "NOT loaded",
                static_cast<long long>(core.title().size()));
}

// openFiles of 20,000 entries (every file of the tree twice) until the
// queue mirror holds them all, against the same appends on a bare libmpv.
void benchOpenFiles(const QString& tree)
{
    QStringList paths;
    for (int copy = 0; copy < 2; ++copy)
        for (int d = 0; d < kFolders; ++d)
            for (int f = 0; f < kPerFolder; ++f)
                paths << QStringLiteral("%1/Album %2/Track %3.ogg").arg(tree).arg(d + 1).arg(f + 1);
    PlayerCore core;
    if (!started(&core))
        return;
    QVector<double> returned, ours;
    QElapsedTimer t;
    for (int i = 0; i < kRuns; ++i) {
        core.stop();
        spin([&] { return core.queue().isEmpty(); });
        t.start();
        core.openFiles(paths, 0);
        returned << t.nsecsElapsed() / 1e6;
        spin([&] { return core.queue().size() == paths.size(); });
        ours << t.nsecsElapsed() / 1e6;
    }
    mpv_handle* h = mpv()->create();
    const char* const options[][2] = {{"config", "no"}, {"vo", "null"}, {"ao", "null"}, {"idle", "yes"}};
    for (const auto& o : options)
        mpv()->set_option_string(h, o[0], o[1]);
    mpv()->initialize(h);
    const QVector<double> bare = timed([&] {
        const char* stop[] = {"stop", nullptr};
        mpv()->command(h, stop);
        for (const QString& p : paths) {
            const QByteArray path = QFile::encodeName(p);
            const char* append[] = {"loadfile", path.constData(), "append", nullptr};
            mpv()->command(h, append);
        }
        mpv()->set_property_string(h, "playlist-pos", "0");
    });
    mpv()->terminate_destroy(h);
    print("openFiles(20,000) returns", returned, 0);
    print("openFiles(20,000) -> queue mirrored", ours, 0);
    print("libmpv: stop, 20,000 appends, playlist-pos", bare, 0);
    const auto mid = [](QVector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("  medians against libmpv: returns %.2fx, mirrored %.2fx (goal <= 2x)\n",
                mid(returned) / mid(bare), mid(ours) / mid(bare));
}

int longSession(const QString& dir)
{
    QList<QString> session;
    if (!loadMpv() || !makeSession(dir, &session)) {
        std::printf("could not make the session's songs: %s\n", qPrintable(MediaGen::lastError()));
        return 1;
    }
    benchLongSession(session);
    benchLongSessionBare(session);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(var, QFile::encodeName(home.path()));
    if (qgetenv("ORVEL_OPT").isEmpty())
        qputenv("ORVEL_OPT", "vo=null;ao=null");
    if (qgetenv("ORVEL_HWDEC").isEmpty())
        qputenv("ORVEL_HWDEC", "no");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("velloran"));
    App::set(QStringLiteral("general/checkUpdates"), false);
    Database::instance()->open();

    QTemporaryDir dir;
    if (app.arguments().contains(QStringLiteral("--long-session")))
        return longSession(dir.path());
    const QString source = dir.path() + QStringLiteral("/source.ogg");
    if (!MediaGen::audio(source, 5.0)) {
        std::printf("could not make the media: %s\n", qPrintable(MediaGen::lastError()));
        return 1;
    }
    QString m3u;
    if (!makeTree(dir.path(), source, &m3u)) {
        std::printf("could not make the tree\n");
        return 1;
    }
    if (!loadMpv()) {
        std::printf("libmpv: %s\n", qPrintable(mpv()->error));
        return 1;
    }
    const QString tree = dir.path() + QStringLiteral("/tree");
    std::printf("%d runs, %d files in %d folders, one 5 s Vorbis file hard-linked, vo=null ao=null\n",
                kRuns, kFolders * kPerFolder, kFolders);
    benchWindow(tree, m3u);
    benchRaw(tree, m3u);
    benchOpenFiles(tree);
    benchHugePlaylist(dir.path());
    benchTitle(dir.path(), 20, "20-character");
    benchTitle(dir.path(), 10 << 20, "10 MiB");
    benchHandOverRoot();
    // The long session's memory is measured in a fresh process of its own.
    std::fflush(stdout);
    return QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--long-session")});
}
