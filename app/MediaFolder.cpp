/*
 * Lists the playable files under a folder. The constructor gathers the video and audio extensions
 * into a set and builds a natural-order collator. files walks the tree recursively, spending one
 * unit of the caller's entry budget per entry, and sorts the matches by collator sort key. A
 * per-thread stop flag lets another thread end a walk, which then reports as out of budget.
 */
#include "MediaFolder.h"

#include "App.h"

#include <QCollatorSortKey>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Numeric, case-insensitive order. The C locale's collator ignores numeric
// mode, so it is replaced by English.
QCollator naturalCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Sort keys give the collator's order at a fraction of the cost of compare().
QList<QString> sorted(const QList<QString>& found, const QCollator& collator)
{
    // Each key is paired with its index, so the sort moves keys only and the strings are rebuilt
    // in key order afterwards.
    std::vector<std::pair<QCollatorSortKey, int>> keys;
    keys.reserve(found.size());
    for (int i = 0; i < found.size(); ++i)
        keys.emplace_back(collator.sortKey(found.at(i)), i);
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    QList<QString> out;
    out.reserve(found.size());
    for (const auto& k : keys)
        out.append(found.at(k.second));
    return out;
}

thread_local const std::atomic_bool* t_stop = nullptr;

bool stopped()
{
    // A relaxed load is enough: only the flag itself is read, and no other data depends on it.
    return t_stop && t_stop->load(std::memory_order_relaxed);
}

}  // namespace

void MediaFolder::setStopForThread(const std::atomic_bool* stop)
{
    t_stop = stop;
}

MediaFolder::MediaFolder() : m_collator(naturalCollator())
{
    for (const QStringList* list : {&App::videoExts(), &App::audioExts()})
        for (const QString& e : *list)
            m_exts.insert(e);
}

QList<QString> MediaFolder::files(const QString& folder) const
{
    // With a budget this large only the stop flag can end the walk, and a stopped walk returns an
    // empty list.
    qint64 entries = std::numeric_limits<qint64>::max();
    QList<QString> found;
    files(folder, &entries, &found);
    return found;
}

// Folders are listed too, so that a tree of empty folders counts.
bool MediaFolder::files(const QString& folder, qint64* entries, QList<QString>* found) const
{
    QList<QString> paths;
    QDirIterator it(QFileInfo(folder).absoluteFilePath(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Checked before every entry, and *entries is shared across calls: with 3 left and 5
        // entries, false comes after 3 and nothing is appended.
        if (*entries <= 0 || stopped())
            return false;
        --*entries;
        const QString path = it.next();
        // The extension is tested first, and isFile keeps out folders whose names end like media.
        if (m_exts.contains(App::ext(path)) && it.fileInfo().isFile())
            paths.append(QDir::cleanPath(path));
    }
    // Appended, not assigned, so calls sharing one list gather several folders, each sorted on its
    // own.
    found->append(sorted(paths, m_collator));
    return true;
}
