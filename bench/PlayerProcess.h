#pragma once

#include <QString>

#include <sys/types.h>

#include <string>
#include <vector>

// Starting and stopping a player for a benchmark that times it from outside:
// each run gets a private home, user name and temporary folder, so that no
// single-instance hand-over happens between runs and nothing of the user's
// is read or written.
class PlayerProcess
{
public:
    // The environment of one run under home (made here). For the program,
    // no sound card and software decoding; the picture goes through the
    // render API as usual. All runs share the Mesa shader cache given.
    static std::vector<std::string> environment(const QString& home, const QString& shaderCache, bool orvel,
                                                int serial);
    // Starts argv with env, its standard channels on /dev/null; -1 on failure.
    static pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env);
    // SIGTERM, then SIGKILL after 3 s.
    static void stop(pid_t pid);
    static long rssKb(pid_t pid);
};
