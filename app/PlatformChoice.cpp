#include "PlatformChoice.h"

#include <QtGlobal>

namespace PlatformChoice {

QByteArray choose(const Environment& env)
{
    if (!env("QT_QPA_PLATFORM").trimmed().isEmpty())
        return {};
    // Without an X server there is nothing else to ask for.
    if (env("DISPLAY").trimmed().isEmpty())
        return {};
    // Qt 6 picks Wayland by itself when the session says so.
    const QByteArray session = env("XDG_SESSION_TYPE").trimmed().toLower();
    return session == "wayland" ? QByteArrayLiteral("xcb") : QByteArray();
}

void apply()
{
    const QByteArray platform = choose([](const char* name) { return qgetenv(name); });
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

}  // namespace PlatformChoice
