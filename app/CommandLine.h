#pragma once

#include <QByteArrayList>
#include <QStringList>

// What the program's command line asks for. Names on Linux are bytes: a
// file or folder whose name is not UTF-8 (a Latin-1 name from an old disc
// or stick) is reached through a link of the data folder named in UTF-8, so
// every part of the player can hold it as text and libmpv still opens the
// file itself.
namespace CommandLine {

extern const char kUsage[];

// The arguments after the program's name, as the process received them.
QByteArrayList raw(int argc, char** argv);

// Arguments after "--" are files, whatever they look like.
bool askedForVersion(const QByteArrayList& args);
bool askedForHelp(const QByteArrayList& args);   // "--help" or "-h"
// The first option the program does not know, empty when none. Asked once
// Qt has taken its own options (-platform, -display...) off the line.
QByteArray unknownOption(const QByteArrayList& args);

// The arguments as text. After "--", names are made absolute, so that one
// starting with "--" is a file and not an option, and "--" itself is
// dropped. Names that are not UTF-8 are kept as they are: reachable() makes
// them usable once the data folder is settled.
QStringList decode(const QByteArrayList& args);
// decode()'s list with each name that is not UTF-8 (also inside a file://
// URL) replaced by a link to it.
QStringList reachable(const QByteArrayList& args);

// The link for a name that is not UTF-8, made or refreshed under linkRoot:
// "<linkRoot>/<hash of the name>/<the name's last part, decoded>"; the raw
// name itself when it is UTF-8 or the link cannot be made.
QString linkFor(const QByteArray& name, const QString& linkRoot);

}  // namespace CommandLine
