// Time to the first video frame on screen, the program against the stock
// mpv player, side by side in one run: `orvel clip.mp4` and
// `mpv --ao=null clip.mp4`, software decoding, on 1080p and 720p H.264 clips
// made with ffmpeg at run time. Both are timed the same way, from outside:
// from the spawn of the process until the X screen shows the clip's magenta
// block (the whole root window is grabbed through shared memory every 4
// milliseconds and a sparse grid of its pixels is counted). 10 interleaved
// runs per player and size, after one warm-up run each that is not counted.
// Every program run gets a private home and user name, so no single-instance
// hand-over happens and its library is empty. All runs share one Mesa shader
// cache, warmed by the first runs, as on a machine where both players have
// been started before (a cold cache adds 100-200 ms of shader compiling in
// Mesa's software renderer to every run).
//
// Needs an X display: scripts/bench.sh runs it under Xvfb. The program is
// taken from ORVEL_BIN, else from the build folder beside this benchmark;
// ORVEL_BIN_B names another build of it to time in the same rounds.

#include "PlayerProcess.h"
#include "ScreenGrab.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 10;
// Of which 200 ms are the program's wait between showing its window and
// opening the command line's files.
constexpr int kGoalMs = 250;
constexpr int kMinSamples = 300;       // about 19,000 magenta pixels on screen
constexpr double kTimeoutMs = 20000;
// A whole-screen grab costs the X server about 0.4 ms: polling every 4 ms
// keeps it mostly free for the players being timed.
constexpr useconds_t kPollUs = 4000;

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// ---------------------------------------------------------------- screen

bool isMagenta(quint32 rgb)
{
    const int r = int(rgb >> 16 & 0xff);
    const int g = int(rgb >> 8 & 0xff);
    const int b = int(rgb & 0xff);
    return r > 190 && g < 90 && b > 190;
}

// The magenta pixels of the screen's sparse grid; -1 when the grab failed.
int magentaSamples(ScreenGrab& screen)
{
    static std::vector<quint32> grid;
    if (!screen.grid(&grid))
        return -1;
    return int(std::count_if(grid.begin(), grid.end(), isMagenta));
}

// ---------------------------------------------------------------- players

struct Player {
    const char* name;
    std::vector<std::string> argv;   // the clip is appended
    bool orvel;
};

// Waits until no magenta is left from the run before, at most 5 s.
void waitForCleanScreen(ScreenGrab& screen)
{
    const double until = nowMs() + 5000;
    while (magentaSamples(screen) > 0 && nowMs() < until)
        usleep(10000);
}

struct Sample {
    double ms = -1;
    double rssMb = 0;
};

Sample runOnce(ScreenGrab& screen, const Player& player, const QString& clip, const QString& home)
{
    static int serial = 0;
    ++serial;
    waitForCleanScreen(screen);
    std::vector<std::string> argv = player.argv;
    argv.push_back(QFile::encodeName(clip).toStdString());
    std::vector<std::string> env =
        PlayerProcess::environment(home + "/" + QString::number(serial), home + "/mesa-cache", player.orvel, serial);
    Sample s;
    const double t0 = nowMs();
    const pid_t pid = PlayerProcess::spawn(argv, env);
    if (pid < 0)
        return s;
    while (nowMs() - t0 < kTimeoutMs) {
        if (magentaSamples(screen) >= kMinSamples) {
            s.ms = nowMs() - t0;
            s.rssMb = PlayerProcess::rssKb(pid) / 1024.0;
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return s;   // ended without a picture
        usleep(kPollUs);
    }
    PlayerProcess::stop(pid);
    return s;
}

// ---------------------------------------------------------------- figures

bool makeClip(const QString& path, const QString& size)
{
    // A moving test pattern with a large magenta block in the middle.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                       "testsrc2=size=" + size + ":rate=25,drawbox=x=iw/4:y=ih/4:w=iw/2:h=ih/2:color=0xFF00FF@1:t=fill",
                       "-t", "10", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", path});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAll().constData());
        return false;
    }
    return true;
}

struct Figures {
    double median = 0, worst = 0, best = 0, rss = 0;
    int failed = 0;
};

Figures summarize(const std::vector<Sample>& samples)
{
    std::vector<double> ms, rss;
    Figures f;
    for (const Sample& s : samples) {
        if (s.ms < 0) {
            ++f.failed;
            continue;
        }
        ms.push_back(s.ms);
        rss.push_back(s.rssMb);
    }
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    std::sort(rss.begin(), rss.end());
    const size_t n = ms.size();
    f.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    f.worst = ms.back();
    f.best = ms.front();
    f.rss = rss[rss.size() / 2];
    return f;
}

// Runs every player on one clip, rotating which goes first.
std::vector<Figures> compare(ScreenGrab& screen, const std::vector<Player>& players, const QString& clip,
                             const QString& home)
{
    std::vector<std::vector<Sample>> samples(players.size());
    for (int run = -1; run < kRuns; ++run) {   // run -1 warms the caches and is not counted
        for (size_t k = 0; k < players.size(); ++k) {
            const size_t i = (k + size_t(run + 1)) % players.size();
            const Sample s = runOnce(screen, players[i], clip, home);
            if (run >= 0)
                samples[i].push_back(s);
        }
    }
    std::vector<Figures> out;
    for (const auto& s : samples)
        out.push_back(summarize(s));
    return out;
}

void printRow(const char* size, const char* name, const Figures& f)
{
    std::printf("%-6s %-22s %8.0f %8.0f %8.0f %9.1f %s\n", size, name, f.median, f.worst, f.best, f.rss,
                f.failed ? qPrintable(QStringLiteral("(%1 runs showed no picture)").arg(f.failed)) : "");
}

QString programPath()
{
    const QString env = qEnvironmentVariable("ORVEL_BIN");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../orvel");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScreenGrab screen;
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/orvel-frame-XXXXXX"));
    const QString orvel = QFileInfo(programPath()).absoluteFilePath();
    if (!screen.open() || !tmp.isValid() || !QFileInfo(orvel).isExecutable()) {
        std::fprintf(stderr, "needs an X display with MIT-SHM (scripts/bench.sh) and the program at %s\n",
                     qPrintable(orvel));
        return 1;
    }
    std::vector<Player> players = {{"orvel", {QFile::encodeName(orvel).toStdString()}, true}};
    if (!QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty())
        players.push_back({"mpv --ao=null", {"mpv", "--ao=null", "--hwdec=no"}, false});
    else
        std::printf("mpv is not installed (scripts/install-deps.sh): the program runs alone\n");
    // Another build of the program, timed in the same rounds (before/after a change).
    const QByteArray other = qgetenv("ORVEL_BIN_B");
    if (!other.isEmpty())
        players.push_back({"orvel (ORVEL_BIN_B)", {other.toStdString()}, true});
    std::printf("process start to first video frame on screen, ms; %d interleaved runs each\n", kRuns);
    std::printf("%-6s %-22s %8s %8s %8s %9s\n", "clip", "player", "median", "worst", "best", "RSS MiB");
    const char* const sizes[][2] = {{"1080p", "1920x1080"}, {"720p", "1280x720"}};
    for (const auto& size : sizes) {
        const QString clip = tmp.path() + QStringLiteral("/clip-%1.mp4").arg(size[0]);
        if (!makeClip(clip, size[1]))
            return 1;
        const std::vector<Figures> f = compare(screen, players, clip, tmp.path() + "/runs");
        for (size_t i = 0; i < players.size(); ++i)
            printRow(size[0], players[i].name, f[i]);
        if (players.size() >= 2 && !players[1].orvel)
            std::printf("%-6s goal: program median within mpv's + %d ms: %.0f <= %.0f  %s\n", size[0], kGoalMs,
                        f[0].median, f[1].median + kGoalMs, f[0].median <= f[1].median + kGoalMs ? "met" : "NOT MET");
    }
    return 0;
}
