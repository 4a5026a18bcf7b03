/*
 * Keeps the machine's list of sound outputs, read by a throwaway engine on a detached thread. At
 * most one read runs at a time. A refresh that arrives during a read marks that another read is
 * needed and queues its callback for that next read. The result comes back through the
 * application's event loop to finish, which starts any pending read and then hands the list to
 * take. take stores the list, remembers descriptions and emits changed only when the list differs.
 */
#include "OutputDevices.h"

#include "MpvApi.h"
#include "MpvHandle.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <thread>

OutputDevices::OutputDevices(QObject* parent) : QObject(parent) {}

bool OutputDevices::holds(const QString& name) const
{
    return std::any_of(m_list.cbegin(), m_list.cend(), [&name](const QVariant& entry) {
        return entry.toMap().value(QStringLiteral("name")).toString() == name;
    });
}

bool OutputDevices::serverListed() const
{
    return std::any_of(m_list.cbegin(), m_list.cend(), [](const QVariant& entry) {
        const QString name = entry.toMap().value(QStringLiteral("name")).toString();
        return name.startsWith(QLatin1String("pulse/")) || name.startsWith(QLatin1String("pipewire/"));
    });
}

// An engine with no outputs, no scripts and no files: enough to list the
// devices, which it does as it starts (about 20 ms, mostly the server).
QVariantList OutputDevices::read()
{
    if (!loadMpv())
        return {};
    mpv_handle* h = mpv()->create();
    if (!h)
        return {};
    const MpvHandle handle(h);
    // The engine reads no user config, loads no scripts and takes no terminal or default key
    // bindings, so the list is the same whatever the user set up.
    for (const char* off : {"config", "terminal", "load-scripts", "ytdl", "input-default-bindings"})
        handle.option(off, QStringLiteral("no"));
    handle.option("vo", QStringLiteral("null"));
    handle.option("ao", QStringLiteral("null"));
    QVariantList list;
    // The list is kept only if the engine started; the engine is destroyed either way.
    if (mpv()->initialize(h) >= 0)
        list = handle.getNode("audio-device-list").toList();
    mpv()->terminate_destroy(h);
    return list;
}

void OutputDevices::refresh(std::function<void()> then)
{
    // When idle, the callback waits on the read about to start; when busy, it waits on the next
    // one, because the running read began before this call.
    if (then)
        (m_running ? m_next : m_waiting).append(std::move(then));
    if (m_running) {
        // Makes finish start another read even when no callback is queued.
        m_again = true;
        return;
    }
    start();
}

void OutputDevices::start()
{
    m_running = true;
    m_again = false;
    const QPointer<OutputDevices> self(this);
    // Detached so that a hung sound server never blocks anyone; the QPointer lets a late result
    // find this object gone.
    std::thread([self] {
        const QVariantList list = read();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self, list] {
                    if (self)
                        self->finish(list);
                },
                Qt::QueuedConnection);
    }).detach();
}

void OutputDevices::finish(const QVariantList& list)
{
    m_running = false;
    // The next read starts before take, and the callbacks run after it, so they see the new list.
    const QList<std::function<void()>> done = m_waiting;
    m_waiting = m_next;
    m_next.clear();
    if (m_again || !m_waiting.isEmpty())
        start();
    take(list);
    for (const auto& then : done)
        then();
}

void OutputDevices::take(const QVariantList& list)
{
    // A first read always emits changed, even with an empty list.
    const bool same = m_known && list == m_list;
    m_list = list;
    m_known = true;
    for (const QVariant& entry : list) {
        const QVariantMap device = entry.toMap();
        const QString description = device.value(QStringLiteral("description")).toString();
        // A device listed without a description keeps the one it had before.
        if (!description.isEmpty())
            m_seen.insert(device.value(QStringLiteral("name")).toString(), description);
    }
    if (!same)
        emit changed();
}
