#pragma once

#include <QByteArray>

class QWidget;

// Answers a desktop's launch on behalf of a start that handed its files to
// this window: the launch's busy pointer or "Starting…" entry is ended
// ("remove" on the X root window, as a window that maps at its own start
// does), and the window is raised with the launch's time, or the Wayland
// activation token, so that focus-stealing prevention lets it come forward.
namespace LaunchFeedback {

void answer(QWidget* window, const QByteArray& startupId, const QByteArray& activationToken);

// The startup-notification message that ends a launch: "remove: ID=<id>",
// the id quoted when it holds a quote or a backslash.
QByteArray removeMessage(const QByteArray& startupId);

// The launcher's time in a startup id ("…_TIME<n>"), 0 when it has none.
quint32 launchTime(const QByteArray& startupId);

}  // namespace LaunchFeedback
