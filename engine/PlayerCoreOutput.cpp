#include "PlayerCore.h"

#include "App.h"
#include "MpvApi.h"

#include <algorithm>

namespace {
bool isAuto(const QString& device)
{
    return device == QLatin1String("auto");
}

QString nameOf(const QVariant& entry)
{
    return entry.toMap().value(QStringLiteral("name")).toString();
}
}  // namespace

// A choice is kept unless it fails at once under the file that plays. After
// an output that failed there is none to move to the new device: the file
// that plays gets a new one, so the sound comes back at once.
void PlayerCore::setAudioDevice(const QString& name)
{
    const QString ao = m_handle.getString("current-ao");
    const bool sounding = m_fileActive && !m_outputLost && !tracksOfType(QStringLiteral("audio")).isEmpty();
    m_deviceBefore = sounding ? std::optional<QString>(m_device) : std::nullopt;
    m_outputClosed = ao.isEmpty();
    m_device = name;
    m_missingTold.clear();
    keepDevice();
    m_handle.set("audio-device", name);
    emit outputsChanged();
    if (!restoreOutput() && ao.isEmpty())
        reselectSound();
}

// libmpv drops the audio track whose output failed: it is taken again.
void PlayerCore::reselectSound()
{
    const QList<MediaTrack> sound = tracksOfType(QStringLiteral("audio"));
    if (!m_fileActive || sound.isEmpty())
        return;
    const auto chosen = std::find_if(sound.cbegin(), sound.cend(), [](const MediaTrack& t) { return t.selected; });
    const qint64 track = chosen != sound.cend() ? chosen->id : sound.first().id;
    m_handle.set("aid", QStringLiteral("no"));
    m_handle.set("aid", QString::number(track));
}

// The device is kept with its description, which names it once it is gone.
void PlayerCore::keepDevice()
{
    App::set(QStringLiteral("audio/device"), m_device);
    App::set(QStringLiteral("audio/deviceLabel"), m_outputs->describe(m_device));
}

// A choice has held once libmpv closed the output before it and opened one.
void PlayerCore::noteOutputName(const QString& ao)
{
    if (!m_deviceBefore)
        return;
    if (ao.isEmpty())
        m_outputClosed = true;
    else if (m_outputClosed)
        m_deviceBefore.reset();
}

// The output just chosen failed under the file that plays: the one before
// comes back, in the settings too, and the user is told.
bool PlayerCore::refuseDevice()
{
    if (!m_deviceBefore)
        return false;
    const QString label = m_outputs->describe(m_device);
    const QString refused = label.isEmpty() ? m_device : label;
    m_device = *m_deviceBefore;
    m_deviceBefore.reset();
    keepDevice();
    useAvailableDevice(false);
    emit deviceRefused(refused);
    emit outputsChanged();
    return true;
}

// libmpv drops the audio track of a playing file whose output could not
// be opened: a file with sound that plays with none selected, though the
// user chose nothing of the kind, has no output.
void PlayerCore::noteSoundOutput()
{
    const QList<MediaTrack> sound = tracksOfType(QStringLiteral("audio"));
    const bool none = std::none_of(sound.cbegin(), sound.cend(), [](const MediaTrack& t) { return t.selected; });
    if (!m_fileActive || m_audioTouched || sound.isEmpty() || !none)
        return;
    if (refuseDevice()) {
        reselectSound();
        return;
    }
    if (m_noOutputTold)
        return;
    m_noOutputTold = true;
    emit soundOutputMissing();
}

// The output failed under the song that played, and libmpv ended it as a
// file it could not open. A device just chosen gives way to the one before
// and the song plays on; otherwise the song waits for a real output.
// False when the song is no longer in the queue.
bool PlayerCore::outputFailedUnder(const QString& path, double position)
{
    const bool refused = refuseDevice();
    if (!keepLostFile(path, position, !refused))
        return false;
    if (refused)
        m_handle.setFlag("pause", false);
    return true;
}

// The entry opens again where it was. A song that waits is paused on no
// output at all, so that its place and the queue stay; play, a device
// chosen or the sound server coming back gives it a real output again.
bool PlayerCore::keepLostFile(const QString& path, double position, bool wait)
{
    int index = m_playlistPos >= 0 && m_playlistPos < m_queue.size() && m_queue[m_playlistPos].path == path
        ? m_playlistPos
        : -1;
    for (int i = 0; index < 0 && i < m_queue.size(); ++i)
        index = m_queue[i].path == path ? i : -1;
    if (index < 0)
        return false;
    m_lostPath = path;
    m_lostPosition = position;
    if (wait) {
        if (!m_outputLost)
            m_aoBefore = m_handle.getString("ao");
        m_outputLost = true;
        m_handle.set("ao", QStringLiteral("null"));
        m_handle.setFlag("pause", true);
        watchLostOutput();
    }
    m_handle.setInt("playlist-pos", index);
    if (wait)
        emit soundOutputLost();
    return true;
}

// True when the output had been lost: the one asked for is tried again.
// leaving: the user goes to another entry, so the place kept is dropped.
bool PlayerCore::restoreOutput(bool leaving)
{
    if (leaving)
        m_lostPosition = 0;
    if (!m_outputLost)
        return false;
    m_outputLost = false;
    m_lostWatch.stop();
    useAvailableDevice(false);   // as the list read last has it
    m_handle.set("ao", m_aoBefore);
    m_handle.command({QStringLiteral("ao-reload")});
    return true;
}

// While a song waits, the sound server is looked for. Once it lists its
// outputs again, having listed none since the loss, the song plays on.
void PlayerCore::watchLostOutput()
{
    m_serverAtLoss.reset();
    m_lostWatch.start();
    m_outputs->refresh([this] { lookForServer(); });
}

void PlayerCore::lookForServer()
{
    if (!m_outputLost)
        return;
    const bool listed = m_outputs->serverListed();
    if (!m_serverAtLoss) {
        m_serverAtLoss = listed;
        return;
    }
    if (!listed || *m_serverAtLoss)
        return;
    const bool waiting = m_path == m_lostPath;
    restoreOutput();
    if (waiting)
        m_handle.setFlag("pause", false);
}

// A device that went away (a headset unplugged) would leave every file
// that opens a new output mute or refused: the system's default plays
// until it is back. The list is the one read last.
void PlayerCore::useAvailableDevice(bool tell)
{
    const bool listed = isAuto(m_device) || m_outputs->holds(m_device);
    const QString use = listed ? m_device : QStringLiteral("auto");
    if (m_handle.getString("audio-device") != use)
        m_handle.set("audio-device", use);
    // No list read yet (the server did not answer): the default output is
    // tried, and nothing says the device is gone.
    if (listed) {
        m_missingTold.clear();
    } else if (tell && m_outputs->known() && m_missingTold != m_device) {
        m_missingTold = m_device;
        QString label = m_outputs->describe(m_device);
        if (label.isEmpty() && App::get(QStringLiteral("audio/device")).toString() == m_device)
            label = App::get(QStringLiteral("audio/deviceLabel")).toString();
        emit deviceMissing(label.isEmpty() ? m_device : label);
    }
}

void PlayerCore::refreshOutputDevices()
{
    m_outputs->refresh();
}

// "auto", and the devices of the sound server (PulseAudio, PipeWire) when
// one runs; without one, ALSA's sound cards. ALSA's plug-ins (rate
// converters, up- and down-mixers, the OSS emulation) are no outputs of
// this machine: chosen, they stop the sound. The device chosen is kept in
// view whatever it is.
QVariantList PlayerCore::outputDevices() const
{
    const QVariantList all = m_outputs->all();
    QString server;
    for (const QVariant& entry : all) {
        const QString name = nameOf(entry);
        if (name.startsWith(QLatin1String("pulse/")) || name.startsWith(QLatin1String("pipewire/"))) {
            server = name.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
            break;
        }
    }
    QVariantList shown;
    for (const QVariant& entry : all) {
        const QString name = nameOf(entry);
        const bool card = name.startsWith(QLatin1String("alsa/"))
            && (name.contains(QLatin1String("CARD=")) || name.contains(QLatin1String("hw:")));
        if (isAuto(name) || name == m_device || (server.isEmpty() ? card : name.startsWith(server)))
            shown << entry;
    }
    if (shown.isEmpty() || !isAuto(nameOf(shown.first())))
        shown.prepend(QVariantMap{{QStringLiteral("name"), QStringLiteral("auto")}});
    return shown;
}

// libmpv reports plugs and unplugs once it watches the devices, which
// costs a sound-server round trip on its own thread: begun once the first
// file plays, not at start, and only once a read of the list has shown a
// sound server that answers. One that takes connections and never answers
// would hold libmpv's thread, and every read of the player's state, for
// half a minute.
void PlayerCore::watchDevices()
{
    if (m_watchingDevices)
        return;
    if (!m_outputs->known()) {
        m_outputs->refresh([this] { watchDevices(); });
        return;
    }
    if (!m_outputs->serverListed())
        return;
    m_watchingDevices = true;
    mpv()->observe_property(m_handle.raw(), 0, "audio-device-list", MPV_FORMAT_NODE);
}
