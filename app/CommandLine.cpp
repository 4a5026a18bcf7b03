/*
 * Turns the raw argument bytes into what the player acts on. The version, help and unknown-option
 * checks scan the byte list only up to the first "--". decodeAll walks the list once and marks
 * every argument after that "--" as a literal name made absolute. decode keeps only the text.
 * reachable also swaps each local name that is not UTF-8, whether plain or inside a file: URL, for
 * a link that linkFor makes under the "names" data folder. In the test modes "--" is an ordinary
 * argument.
 */
#include "CommandLine.h"

#include "App.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace CommandLine {

const char kUsage[] =
    "Usage: orvel [files, folders or URLs...]\n"
    "       orvel -- FILES...        (names that begin with \"-\")\n"
    "       orvel --version\n"
    "       orvel --help\n"
    "       orvel --selftest OUTPUT_FOLDER MEDIA_FILES...\n"
    "       orvel --screenshots OUTPUT_FOLDER DEMO_FOLDER\n"
    "A running player takes the files of a second start.\n";

namespace {

const QByteArray kEndOfOptions = QByteArrayLiteral("--");

bool isUtf8(const QByteArray& bytes)
{
    // Stateless: each call judges these bytes alone, so a sequence cut off at the end counts as an
    // error instead of being held back for a later chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

bool isOption(const QByteArray& arg)
{
    // A lone "-" is not an option, since the size must exceed 1, so it passes as a name.
    return arg.size() > 1 && arg.startsWith('-');
}

// The test modes are asked for as the first argument only; their other
// arguments are folders and files.
bool isTestMode(const QByteArrayList& args)
{
    const QByteArray first = args.value(0);
    return first == "--selftest" || first == "--screenshots";
}

QByteArray absoluteBytes(const QByteArray& name)
{
    // A relative name is joined to the working folder as bytes, with no decoding, so "a" in
    // "/home/x" gives "/home/x/a". If getcwd fails, the name comes back unchanged.
    if (name.startsWith('/'))
        return name;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here))
        return name;
    return QByteArray(here) + '/' + name;
}

QString absoluteText(const QByteArray& name)
{
    // Bytes that are not UTF-8 become replacement characters here; reachable later swaps such text
    // for a link.
    return QDir::current().absoluteFilePath(QString::fromUtf8(name));
}

// A file:// URL whose path is not UTF-8 once its escapes are undone, or
// the bytes of a plain name; empty for everything else.
QByteArray localBytes(const QByteArray& arg)
{
    // A URL of any other scheme gives empty, which tells reachable to keep its text; a name
    // without "://" is returned as it is.
    if (!arg.startsWith("file:"))
        return arg.contains("://") ? QByteArray() : arg;
    const QUrl url(QString::fromLatin1(arg));
    if (!url.isValid() || !url.isLocalFile())
        return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

struct Decoded
{
    QString text;
    QByteArray bytes;
    bool literal = false;   // after "--": a name, never a URL or an option
};

QList<Decoded> decodeAll(const QByteArrayList& args)
{
    QList<Decoded> out;
    bool files = false;
    for (const QByteArray& arg : args) {
        // Only the first "--" switches to names; any later "--" is itself a name. In a test mode
        // it is kept, so the folders and files keep their places.
        if (!files && arg == kEndOfOptions && !isTestMode(args)) {
            files = true;
            continue;
        }
        // An empty argument after "--" stays empty instead of being made absolute.
        const QString text = files && !arg.isEmpty() ? absoluteText(arg) : QString::fromUtf8(arg);
        out.append({text, arg, files});
    }
    return out;
}

}  // namespace

QByteArrayList raw(int argc, char** argv)
{
    QByteArrayList args;
    for (int i = 1; i < argc; ++i)
        args.append(QByteArray(argv[i]));
    return args;
}

bool askedForVersion(const QByteArrayList& args)
{
    for (const QByteArray& arg : args) {
        // Arguments after "--" are names, so "orvel -- --version" opens a file called "--version".
        if (arg == kEndOfOptions)
            break;
        if (arg == "--version")
            return true;
    }
    return false;
}

bool askedForHelp(const QByteArrayList& args)
{
    for (const QByteArray& arg : args) {
        if (arg == kEndOfOptions)
            break;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

QByteArray unknownOption(const QByteArrayList& args)
{
    // A test mode's other arguments are folders and files, never checked as options.
    if (isTestMode(args))
        return {};
    for (const QByteArray& arg : args) {
        if (arg == kEndOfOptions)
            break;
        if (isOption(arg) && arg != "--version" && arg != "--help" && arg != "-h")
            return arg;
    }
    return {};
}

QStringList decode(const QByteArrayList& args)
{
    QStringList out;
    for (const Decoded& item : decodeAll(args))
        out.append(item.text);
    return out;
}

QStringList reachable(const QByteArrayList& args)
{
    QStringList out;
    QString root;
    for (const Decoded& item : decodeAll(args)) {
        // A literal name is used as raw bytes without URL parsing. Empty means an empty argument
        // or a non-file URL, and both keep their decoded text.
        const QByteArray name = item.literal ? item.bytes : localBytes(item.bytes);
        if (name.isEmpty() || isUtf8(name)) {
            out.append(item.text);
            continue;
        }
        // The links folder is asked for only at the first name that is not UTF-8, so an ordinary
        // start creates nothing.
        if (root.isEmpty())
            root = App::subDir(QStringLiteral("names"));
        out.append(linkFor(name, root));
    }
    return out;
}

QString linkFor(const QByteArray& name, const QString& linkRoot)
{
    if (isUtf8(name) || linkRoot.isEmpty())
        return QString::fromUtf8(name);
    QByteArray target = absoluteBytes(name);
    // Trailing slashes go, so "/m/d/" and "/m/d" share a hash and the last part "d"; "/" itself
    // stays.
    while (target.size() > 1 && target.endsWith('/'))
        target.chop(1);
    // The folder is named by the first 16 hex digits of the SHA-1 of the absolute bytes, so equal
    // last parts from different folders get separate links.
    const QByteArray hash = QCryptographicHash::hash(target, QCryptographicHash::Sha1).toHex().left(16);
    // The last part is decoded with replacement characters and capped at 200 characters; an empty
    // one, as for "/", becomes "_".
    const QString last = QString::fromUtf8(target.mid(target.lastIndexOf('/') + 1)).left(200);
    const QString folder = linkRoot + QLatin1Char('/') + QString::fromLatin1(hash);
    const QString link = folder + QLatin1Char('/') + (last.isEmpty() ? QStringLiteral("_") : last);
    const QByteArray linkBytes = QFile::encodeName(link);
    char held[PATH_MAX];
    const ssize_t n = ::readlink(linkBytes.constData(), held, sizeof held);
    // readlink does not end its result with a null, so exactly n bytes are compared. A link that
    // already points at the target is reused as it is.
    if (n >= 0 && QByteArray(held, int(n)) == target)
        return link;
    // Otherwise whatever sits at the link's path is removed and a fresh link made; if that fails,
    // the caller gets the name as decoded text.
    QDir().mkpath(folder);
    ::unlink(linkBytes.constData());
    if (::symlink(target.constData(), linkBytes.constData()) != 0)
        return QString::fromUtf8(name);
    return link;
}

}  // namespace CommandLine
