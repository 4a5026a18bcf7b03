/*
 * Holds this process's startup id and activation token, read once from the environment into a
 * file-level value. It turns them into "--orvel-...=" options for a hand-over and reads them back
 * from a received list. Every value passes through sane in both directions, so a bad id is dropped
 * rather than sent.
 */
#include "LaunchIds.h"

#include <QtGlobal>

namespace LaunchIds {

namespace {

const QLatin1String kStartupOption("--orvel-startup-id=");
const QLatin1String kTokenOption("--orvel-activation-token=");
constexpr int kMaxIdBytes = 512;

Ids g_kept;

QByteArray sane(const QByteArray& id)
{
    // An id that is empty, longer than 512 bytes, or holds any byte outside 0x21–0x7e (space,
    // control or non-ASCII) becomes empty, which options treats as not set.
    if (id.isEmpty() || id.size() > kMaxIdBytes)
        return {};
    for (const char c : id)
        if (c < 0x21 || c > 0x7e)
            return {};
    return id;
}

QByteArray valueOf(const QStringList& args, QLatin1String option)
{
    // The first matching argument decides; if its value is bad, the result is empty even when a
    // later one is good.
    for (const QString& arg : args)
        if (arg.startsWith(option))
            return sane(arg.mid(option.size()).toLatin1());
    return {};
}

}  // namespace

void keep()
{
    g_kept = {sane(qgetenv("DESKTOP_STARTUP_ID")), sane(qgetenv("XDG_ACTIVATION_TOKEN"))};
}

Ids kept()
{
    return g_kept;
}

QStringList options(const Ids& ids)
{
    QStringList out;
    if (!ids.startupId.isEmpty())
        out << kStartupOption + QString::fromLatin1(ids.startupId);
    if (!ids.activationToken.isEmpty())
        out << kTokenOption + QString::fromLatin1(ids.activationToken);
    return out;
}

Ids fromArguments(const QStringList& args)
{
    return {valueOf(args, kStartupOption), valueOf(args, kTokenOption)};
}

}  // namespace LaunchIds
