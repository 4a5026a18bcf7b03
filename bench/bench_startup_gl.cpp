// Start-up time to a painted window, read from the screen: from the spawn of
// a fresh process until the X screen shows its top-level window with its own
// picture. The cases run interleaved, one warm-up round that is not counted
// and then ORVEL_BENCH_RUNS rounds (6 by default):
//   empty    the program on an empty library, a fresh home at every start;
//   restart  the program on the same home every round (the warm-up round
//            made it), as when it is opened again;
//   50,000   the program on a fresh home holding a library of 50,000 songs
//            and 2,000 history rows (filled once, copied for every start);
//   vlc      VLC with its empty window, when installed (as root a copy
//            without its root check, as bench_playback_cpu.sh starts it);
//   B        with ORVEL_BIN_B, another build of the program on an empty
//            library, for before/after figures from the same rounds.
// The root window is painted one colour before each start; the grid
// samples of any other colour are the player's. "first paint" is the first
// grab in which they reach half of their final count; "settled" is the
// time after which the picture no longer changes in more than 2 % of them
// (a page that fills in or a theme that changes after the first paint moves
// "settled" later; VLC's window changes on its own after about a second).
// Each start is watched until 2 s after its first paint.
//
// Needs an X display with MIT-SHM: scripts/bench.sh runs it under Xvfb with
// a private D-Bus session. The program is taken from ORVEL_BIN, else from
// the build folder beside this benchmark. All runs share one Mesa shader
// cache, warmed by the warm-up round.
//
// Child mode (the executable re-runs itself): --fill ROWS fills the library
// of the data folder its environment names.

#include "Database.h"
#include "PlayerProcess.h"
#include "ScreenGrab.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMediaRows = 50000;
constexpr int kVideoRows = 5000;   // of the media rows
constexpr int kHistoryRows = 2000;
constexpr quint32 kRootColour = 0x2d7f13;   // a green no player paints a whole window with
constexpr double kTimeoutMs = 20000;
constexpr double kWatchMs = 2000;           // after the first paint
constexpr useconds_t kPollUs = 4000;

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// ---------------------------------------------------------------- library

void setIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Orvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("velloran"));
}

MediaItem benchItem(int i, int rows)
{
    const bool video = i >= rows - kVideoRows;
    MediaItem m;
    m.folder = QStringLiteral("/srv/bench/%1/Artist %2/Album %3")
                   .arg(video ? "Videos" : "Music").arg(i / 200).arg(i / 12);
    m.path = m.folder + QStringLiteral("/%1 - Track %2.%3").arg(i % 12 + 1).arg(i).arg(video ? "mkv" : "flac");
    m.kind = video ? QStringLiteral("video") : QStringLiteral("audio");
    m.title = QStringLiteral("Track %1").arg(i);
    m.artist = QStringLiteral("Artist %1").arg(i / 200);
    m.album = QStringLiteral("Album %1").arg(i / 12);
    m.album_artist = m.artist;
    m.genre = QStringLiteral("Genre %1").arg(i % 17);
    m.year = 1960 + i % 60;
    m.track = i % 12 + 1;
    m.duration = 180 + i % 120;
    m.size = 30000000 + i;
    m.added_at = 1600000000 + i;
    return m;
}

// Fills the library of this process's data folder: media rows in one batch
// upsert, history rows in one transaction.
int fillLibrary(int argc, char** argv, int rows)
{
    QCoreApplication app(argc, argv);
    setIdentity();
    Database* db = Database::instance();
    if (!db->open())
        return 1;
    QList<MediaItem> items;
    for (int i = 0; i < rows; ++i)
        items << benchItem(i, rows);
    db->upsertMedia(items);
    Database::transaction();
    for (int i = 0; rows > 0 && i < kHistoryRows; ++i) {
        const MediaItem& m = items.at((i * 25) % rows);
        HistoryItem h{m.path, m.kind, m.title, 42.0, m.duration, 1700000000 + i, i % 5 == 0};
        db->saveHistory(h);
    }
    Database::commit();
    db->close();
    return 0;
}

// ---------------------------------------------------------------- cases

struct Case {
    const char* name;
    std::vector<std::string> argv;
    bool orvel;
    QString freshFrom;   // a home copied into each start's fresh home
    bool sameHome;       // every start on one home
};

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

// One start as the screen showed it.
struct Sample {
    double firstPaint = -1;
    double settled = -1;
};

int painted(const std::vector<quint32>& grid)
{
    return int(grid.size()) - int(std::count(grid.begin(), grid.end(), kRootColour));
}

int differing(const std::vector<quint32>& a, const std::vector<quint32>& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

struct Frame {
    double ms;
    std::vector<quint32> grid;
};

// Reads the frames of one start until kWatchMs after something was painted.
std::vector<Frame> watch(ScreenGrab& screen, pid_t pid, double t0)
{
    std::vector<Frame> frames;
    double firstChange = -1;
    while (nowMs() - t0 < kTimeoutMs) {
        Frame f{nowMs() - t0, {}};
        if (!screen.grid(&f.grid) || waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        const bool changed = painted(f.grid) > 0;
        // Only frames that differ from the one before are kept.
        if (frames.empty() || differing(frames.back().grid, f.grid) > 0)
            frames.push_back(std::move(f));
        if (changed && firstChange < 0)
            firstChange = frames.back().ms;
        if (firstChange >= 0 && nowMs() - t0 > firstChange + kWatchMs)
            break;
        usleep(kPollUs);
    }
    return frames;
}

Sample measure(const std::vector<Frame>& frames)
{
    Sample s;
    if (frames.empty() || painted(frames.back().grid) == 0)
        return s;
    const std::vector<quint32>& last = frames.back().grid;
    const int final = painted(last);
    for (const Frame& f : frames)
        if (s.firstPaint < 0 && painted(f.grid) * 2 >= final)
            s.firstPaint = f.ms;
    s.settled = s.firstPaint;
    for (const Frame& f : frames)
        if (differing(f.grid, last) * 50 > final)
            s.settled = std::max(s.settled, f.ms + kPollUs / 1000.0);
    return s;
}

Sample runOnce(ScreenGrab& screen, const Case& c, const QString& work)
{
    static int serial = 0;
    ++serial;
    screen.paintRoot(kRootColour);
    const QString home = c.sameHome ? work + QStringLiteral("/restart-home")
                                    : work + QStringLiteral("/run-%1").arg(serial);
    if (!c.freshFrom.isEmpty())
        copyTree(c.freshFrom, home);
    std::vector<std::string> env = PlayerProcess::environment(home, work + "/mesa-cache", c.orvel, serial);
    // No update check or logo leaves the machine.
    env.push_back("https_proxy=http://127.0.0.1:9");
    const double t0 = nowMs();
    const pid_t pid = PlayerProcess::spawn(c.argv, env);
    if (pid < 0)
        return {};
    const Sample s = measure(watch(screen, pid, t0));
    PlayerProcess::stop(pid);
    if (!c.sameHome)
        QDir(home).removeRecursively();
    return s;
}

// ---------------------------------------------------------------- figures

struct Figures {
    double median = 0, best = 0, worst = 0;
};

Figures summarize(std::vector<double> v)
{
    Figures f;
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    f.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    f.best = v.front();
    f.worst = v.back();
    return f;
}

std::vector<double> column(const std::vector<Sample>& samples, bool settled, int* failed)
{
    std::vector<double> v;
    for (const Sample& s : samples) {
        if (s.firstPaint < 0)
            ++*failed;
        else
            v.push_back(settled ? s.settled : s.firstPaint);
    }
    return v;
}

void printGoal(const char* what, double value, double limit)
{
    std::printf("  %-44s %7.0f <= %7.0f  %s\n", what, value, limit, value <= limit ? "met" : "NOT MET");
}

void printTable(const std::vector<Case>& cases, const std::vector<std::vector<Sample>>& samples)
{
    std::printf("%-26s %22s %22s\n", "case (ms from spawn)", "first paint med (range)", "settled med (range)");
    std::vector<double> painted;
    for (size_t i = 0; i < cases.size(); ++i) {
        int failed = 0;
        const Figures p = summarize(column(samples[i], false, &failed));
        failed = 0;
        const Figures s = summarize(column(samples[i], true, &failed));
        painted.push_back(p.median);
        std::printf("%-26s %7.0f (%5.0f-%5.0f) %7.0f (%5.0f-%5.0f) %s\n", cases[i].name, p.median, p.best,
                    p.worst, s.median, s.best, s.worst,
                    failed ? qPrintable(QStringLiteral("%1 runs showed no window").arg(failed)) : "");
    }
    std::printf("goals (first-paint medians):\n");
    printGoal("program, 50,000 songs <= empty x 1.25", painted[2], painted[0] * 1.25);
    if (cases.size() > 3 && !cases[3].orvel) {
        printGoal("program, empty <= VLC x 1.5", painted[0], painted[3] * 1.5);
        printGoal("program, restart <= VLC x 1.5", painted[1], painted[3] * 1.5);
    }
}

QString programPath()
{
    const QByteArray bin = qgetenv("ORVEL_BIN");
    return bin.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../orvel")
                         : QFile::decodeName(bin);
}

// VLC refuses to start as root; a copy without that check runs the same code.
std::string vlcPath(const QString& work)
{
    const QString vlc = QStandardPaths::findExecutable(QStringLiteral("vlc"));
    if (vlc.isEmpty() || geteuid() != 0)
        return QFile::encodeName(vlc).toStdString();
    QFile in(vlc);
    QFile out(work + QStringLiteral("/vlc"));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    out.write(in.readAll().replace("geteuid", "getppid"));
    out.setPermissions(out.permissions() | QFile::ExeOwner);
    return QFile::encodeName(out.fileName()).toStdString();
}

bool fillTemplate(const QString& home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill"), QString::number(kMediaRows)});
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

std::vector<Case> makeCases(const QString& work)
{
    const std::string orvel = QFile::encodeName(QFileInfo(programPath()).absoluteFilePath()).toStdString();
    std::vector<Case> cases = {{"program, empty library", {orvel}, true, {}, false},
                               {"program, restart", {orvel}, true, {}, true},
                               {"program, 50,000 songs", {orvel}, true, work + QStringLiteral("/library"), false}};
    const std::string vlc = vlcPath(work);
    if (!vlc.empty())
        cases.push_back({"vlc", {vlc, "--no-qt-privacy-ask", "--aout=adummy"}, false, {}, false});
    else
        std::printf("VLC is not installed: the program runs alone\n");
    const QByteArray other = qgetenv("ORVEL_BIN_B");
    if (!other.isEmpty())
        cases.push_back({"ORVEL_BIN_B, empty library", {other.toStdString()}, true, {}, false});
    return cases;
}

int runParent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScreenGrab screen;
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/orvel-startup-XXXXXX"));
    if (!screen.open() || !work.isValid() || !QFileInfo(programPath()).isExecutable()) {
        std::fprintf(stderr, "needs an X display with MIT-SHM (scripts/bench.sh) and the program at %s\n",
                     qPrintable(programPath()));
        return 1;
    }
    if (!fillTemplate(work.path() + QStringLiteral("/library"))) {
        std::fprintf(stderr, "could not fill the 50,000-song library\n");
        return 1;
    }
    const std::vector<Case> cases = makeCases(work.path());
    const int runs = qEnvironmentVariableIsSet("ORVEL_BENCH_RUNS") ? qEnvironmentVariableIntValue("ORVEL_BENCH_RUNS") : 6;
    std::vector<std::vector<Sample>> samples(cases.size());
    for (int run = -1; run < runs; ++run) {   // run -1 warms the caches and is not counted
        for (size_t k = 0; k < cases.size(); ++k) {
            const size_t i = (k + size_t(run + 1)) % cases.size();
            const Sample s = runOnce(screen, cases[i], work.path());
            if (run >= 0)
                samples[i].push_back(s);
        }
    }
    std::printf("spawn to a painted window, read from the screen; %d interleaved runs each\n", runs);
    printTable(cases, samples);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--fill") == 0)
        return fillLibrary(argc, argv, QByteArray(argv[2]).toInt());
    return runParent(argc, argv);
}
