#pragma once

#include <QHash>
#include <QObject>
#include <QVariantList>

#include <functional>

// The sound outputs of this machine as libmpv lists them ("auto", then
// "driver/device" entries with their descriptions), read now. The playing
// engine's own list follows plugs only while the sound server it first met
// lives, and reading it costs the GUI thread a sound-server round trip: a
// short-lived engine of its own reads the list on a worker thread instead.
class OutputDevices : public QObject
{
    Q_OBJECT
public:
    explicit OutputDevices(QObject* parent = nullptr);

    // The last list read; empty until a read has ended.
    QVariantList all() const { return m_list; }
    bool known() const { return m_known; }
    bool holds(const QString& name) const;
    // The description a device had in any list read, or an empty text.
    QString describe(const QString& name) const { return m_seen.value(name); }
    // An output of a sound server (PulseAudio, PipeWire) is listed.
    bool serverListed() const;

    // Reads the list again in the background. then, when given, runs on
    // this object's thread after a read that began after this call. A sound
    // server that accepts and never answers holds a read for good: its
    // thread is left to it, and nothing waits for it.
    void refresh(std::function<void()> then = {});
    // A list the playing engine reported.
    void take(const QVariantList& list);

    // The list as a fresh engine gives it (any thread).
    static QVariantList read();

signals:
    void changed();

private:
    void start();
    void finish(const QVariantList& list);

    QVariantList m_list;
    bool m_known = false;
    QHash<QString, QString> m_seen;   // descriptions, gone devices' too
    bool m_running = false;
    bool m_again = false;
    QList<std::function<void()>> m_waiting;   // for the read running now
    QList<std::function<void()>> m_next;      // for the read after it
};
