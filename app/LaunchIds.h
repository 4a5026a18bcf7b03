#pragma once

#include <QByteArray>
#include <QStringList>

// The desktop's id for one start of the program: DESKTOP_STARTUP_ID on X11
// (the launcher shows a busy pointer or a "Starting…" entry until the
// program's window says it is up) and XDG_ACTIVATION_TOKEN on Wayland (the
// compositor lets the window that brings it take the focus). A start that
// hands its files to the running player passes its ids on with them, and
// the running window answers for it.
namespace LaunchIds {

struct Ids
{
    QByteArray startupId;
    QByteArray activationToken;
    bool isEmpty() const { return startupId.isEmpty() && activationToken.isEmpty(); }
};

// Reads this process's ids. Must run before the application object is
// made: Qt takes DESKTOP_STARTUP_ID out of the environment.
void keep();
Ids kept();

// The options a hand-over carries them in, none for an id not set.
QStringList options(const Ids& ids);
// The ids a handed-over list carries; each bounded and of printable ASCII,
// as both protocols have them.
Ids fromArguments(const QStringList& args);

}  // namespace LaunchIds
