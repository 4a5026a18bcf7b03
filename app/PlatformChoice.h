#pragma once

#include <QByteArray>

#include <functional>

// The windowing system the program asks Qt for. The video draws through a
// native X11 window of its own, which costs about half of what the composed
// OpenGL widget costs; on a Wayland session that also runs XWayland the
// program asks for X11, where the video window, the overlays above it and
// the mini player's place and "always on top" all work. A platform the user
// named (QT_QPA_PLATFORM, or -platform on the command line, which Qt reads
// over the environment) is kept.
namespace PlatformChoice {

using Environment = std::function<QByteArray(const char* name)>;

// The platform to ask for, or empty to leave Qt's own choice.
QByteArray choose(const Environment& env);

// Sets QT_QPA_PLATFORM to choose()'s answer on the process's environment.
// Must run before the application object is made.
void apply();

}  // namespace PlatformChoice
