/*
 * Launches the benchmark's player processes and watches them from outside. environment() builds a
 * private environment and creates its folders, and spawn() starts a program with that environment.
 * rssKb() reads a child's resident memory, and stop() ends the child and reaps it. The vectors
 * from environment() go straight into spawn(), which turns them into the null-terminated pointer
 * arrays that posix_spawnp needs.
 */
#include "PlayerProcess.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

std::vector<std::string> PlayerProcess::environment(const QString& home, const QString& shaderCache, bool orvel, int serial)
{
    std::vector<std::string> env;
    // Copies the caller's environment except variables whose names start with one of the prefixes
    // (rfind at position 0 is a prefix test), so every XDG_ and ORVEL_ variable is dropped, not
    // just the ones set again below.
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        static const char* const replaced[] = {"HOME=", "XDG_", "USER=", "USERNAME=", "TMPDIR=", "ORVEL_",
                                               "MESA_SHADER_CACHE"};
        if (std::none_of(std::begin(replaced), std::end(replaced), [&](const char* p) { return v.rfind(p, 0) == 0; }))
            env.push_back(v);
    }
    for (const char* sub : {"home", "data", "config", "cache", "runtime", "tmp"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string h = QFile::encodeName(home).toStdString();
    env.push_back("HOME=" + h + "/home");
    env.push_back("XDG_DATA_HOME=" + h + "/data");
    env.push_back("XDG_CONFIG_HOME=" + h + "/config");
    env.push_back("XDG_CACHE_HOME=" + h + "/cache");
    env.push_back("XDG_RUNTIME_DIR=" + h + "/runtime");
    // The program's socket of a stopped run stays behind: keep it in here.
    env.push_back("TMPDIR=" + h + "/tmp");
    // Unique per process and run: pid 4242 with serial 3 gives orvelframe-4242-3.
    env.push_back("USER=orvelframe-" + std::to_string(getpid()) + "-" + std::to_string(serial));
    env.push_back("MESA_SHADER_CACHE_DIR=" + QFile::encodeName(shaderCache).toStdString());
    if (orvel) {
        env.push_back("ORVEL_OPT=ao=null");
        env.push_back("ORVEL_HWDEC=no");
    }
    return env;
}

namespace {

// The pointers aim into the buffers of texts, so texts must outlive the result and stay unchanged;
// the trailing null ends the array as exec-style calls expect.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

pid_t PlayerProcess::spawn(std::vector<std::string> argv, std::vector<std::string> env)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> a = pointers(argv);
    std::vector<char*> e = pointers(env);
    pid_t pid = -1;
    // posix_spawnp searches PATH for a bare name and returns an error number rather than -1, so
    // pid is forced to -1 on failure.
    if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

long PlayerProcess::rssKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void PlayerProcess::stop(pid_t pid)
{
    kill(pid, SIGTERM);
    // Polls up to 300 times at 10 ms, about 3 s; waitpid reaps the child so no zombie is left.
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

