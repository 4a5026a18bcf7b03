#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class MpvHandle;

// What libmpv tells of a file that has just loaded, read in one go. Right
// after a load libmpv's core can hold its lock for tens of milliseconds (a
// file with huge tags), and every read waits on it: the reads are made on
// a worker thread, so the window does not wait with them.
struct LoadedFile {
    QString path;
    int playlistPos = -1;
    double timePos = 0;
    QString mediaTitle;     // as a line a person can read
    QVariantMap metadata;   // its texts as such lines too
    bool seekable = false;
    QString fileFormat;
    long long fileSize = -1;
    double duration = 0;    // NaN when libmpv gives none
    QVariantList tracks;
    QVariantList chapters;
    // The values describe the queue entry that was asked for: libmpv still
    // played it before and after they were read.
    bool current = false;

    // Reads what libmpv tells of the playing file, if it is still the queue
    // entry entryId (libmpv may have moved on since its file-loaded).
    static LoadedFile read(const MpvHandle& handle, qint64 entryId);
    // Run on the worker before each read; tests hold the reader with it.
    static void setReadGate(std::function<void()> gate);

private:
    static LoadedFile readPlaying(const MpvHandle& handle);
};
