#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// Expands what is handed to the window (files, folders, playlist files,
// links) into a flat list of playable paths and links, in the order given.
//
// A folder can be as large as the whole disk, and a playlist file can list
// one, or be long itself: lists that hold either are expanded on a worker
// thread of the collector's own and the result comes back to the thread
// that asked. A folder gives at most kMaxFolderEntries entries' worth. One
// worker, and lists asked for later wait behind them, so results come in
// the order asked. Nothing comes back once the collector is gone.
class MediaCollector : public QObject
{
    Q_OBJECT
public:
    struct Result
    {
        QList<QString> files;
        QStringList notices;   // what playlist readings left out, one line each
    };
    using Done = std::function<void(const Result&)>;

    // Far more than a music or video collection holds; the walk of a whole
    // disk ends there.
    static constexpr qint64 kMaxFolderEntries = 250000;

    explicit MediaCollector(QObject* parent = nullptr);
    ~MediaCollector() override;

    // Links unchanged; folders as their playable files in natural order;
    // playlist files as their entries; other paths that exist, absolute and
    // cleaned; missing paths dropped.
    static Result collect(const QList<QString>& paths);
    // The same, given up (with what it had) once *stop is true.
    static Result collect(const QList<QString>& paths, const std::atomic_bool* stop);

    // Hands collect's result to done: at once when nothing is waiting and
    // the list holds no playlist file, else later, from the worker.
    void collectThen(const QList<QString>& paths, const Done& done);

private:
    QThreadPool m_pool;
    int m_waiting = 0;
    // Shared with the walks, which may outlive nothing but their reading.
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
};
