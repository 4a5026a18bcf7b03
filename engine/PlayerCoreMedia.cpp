#include "PlayerCore.h"

#include "App.h"
#include "Lang.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString idOrNo(qint64 id)
{
    return id < 1 ? QStringLiteral("no") : QString::number(id);
}

QString infoRow(const QString& label, const QString& value)
{
    if (value.isEmpty())
        return QString();
    return QStringLiteral("<tr><td style='color:#a8b5c7;padding-right:16px'>%1</td><td>%2</td></tr>")
        .arg(label, value.toHtmlEscaped());
}

QString screenshotBase(const QString& path, bool stream)
{
    QString base = QFileInfo(path).completeBaseName();
    if (base.isEmpty() || stream)
        base = QStringLiteral("captura");
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        base.replace(c, QLatin1Char('_'));
    return base;
}

}  // namespace

void PlayerCore::setTrack(const QString& type, qint64 id)
{
    const char* prop = type == QLatin1String("video")   ? "vid"
                       : type == QLatin1String("audio") ? "aid"
                                                        : "sid";
    m_audioTouched = m_audioTouched || prop[0] == 'a';
    m_handle.set(prop, idOrNo(id));
}

void PlayerCore::cycleTrack(const QString& type)
{
    const QString what = type == QLatin1String("audio") || type == QLatin1String("video")
        ? type
        : QStringLiteral("sub");
    m_audioTouched = m_audioTouched || what == QLatin1String("audio");
    m_handle.command({QStringLiteral("cycle"), what});
}

void PlayerCore::setSecondarySub(qint64 id)
{
    m_handle.set("secondary-sid", idOrNo(id));
}

void PlayerCore::addSubtitle(const QString& path)
{
    m_handle.command({QStringLiteral("sub-add"), path, QStringLiteral("select")});
}

void PlayerCore::setHwdec(bool on)
{
    m_hwdec = on;
    const QString mode = !on      ? QStringLiteral("no")
                         : m_mirror ? QStringLiteral("auto-copy-safe")
                                    : QStringLiteral("auto-safe");
    m_handle.set("hwdec", mode);
}

// The mirror is a video filter, which needs decoded frames in memory: with
// hardware decoding on, it switches to a copy-back mode while mirrored.
void PlayerCore::setMirror(bool on)
{
    m_mirror = on;
    if (on) {
        if (m_hwdec)
            m_handle.set("hwdec", QStringLiteral("auto-copy-safe"));
        m_handle.command({QStringLiteral("vf"), QStringLiteral("add"), QStringLiteral("@mirror:hflip")});
        return;
    }
    m_handle.command({QStringLiteral("vf"), QStringLiteral("remove"), QStringLiteral("@mirror")});
    if (m_hwdec)
        m_handle.set("hwdec", QStringLiteral("auto-safe"));
}

QString PlayerCore::screenshot(bool withSubs)
{
    QString dir = App::get(QStringLiteral("video/screenshotDir")).toString();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Orvel");
    QDir().mkpath(dir);
    const QString time = App::formatTime(m_position).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString file = QStringLiteral("%1/%2_%3_%4.png")
                             .arg(dir, screenshotBase(m_path, isStream()), time,
                                  QDateTime::currentDateTime().toString(QStringLiteral("HHmmss")));
    const int code = m_handle.command({QStringLiteral("screenshot-to-file"), file,
                                       withSubs ? QStringLiteral("subtitles") : QStringLiteral("video")});
    return code < 0 ? QString() : file;
}

// After an output that failed there is none to move to the new device:
// the file that plays gets a new one, so the sound comes back at once.
void PlayerCore::setAudioDevice(const QString& name)
{
    m_device = name;
    m_missingTold.clear();
    m_handle.set("audio-device", name);
    if (restoreOutput())
        return;
    // libmpv drops the audio track whose output failed: it is taken again.
    const QList<MediaTrack> sound = tracksOfType(QStringLiteral("audio"));
    if (!m_fileActive || sound.isEmpty() || !m_handle.getString("current-ao").isEmpty())
        return;
    const auto chosen = std::find_if(sound.cbegin(), sound.cend(), [](const MediaTrack& t) { return t.selected; });
    const qint64 track = chosen != sound.cend() ? chosen->id : sound.first().id;
    m_handle.set("aid", QStringLiteral("no"));
    m_handle.set("aid", QString::number(track));
}

// The sound server went away under a song: libmpv ended it as a file it
// could not open. The entry opens again, paused where it was, on no output
// at all, so that its place and the queue stay; play or a device chosen
// gives it a real output again.
void PlayerCore::keepLostFile(const QString& path, double position)
{
    int index = m_playlistPos >= 0 && m_playlistPos < m_queue.size() && m_queue[m_playlistPos].path == path
        ? m_playlistPos
        : -1;
    for (int i = 0; index < 0 && i < m_queue.size(); ++i)
        index = m_queue[i].path == path ? i : -1;
    if (index < 0)
        return;
    if (!m_outputLost)
        m_aoBefore = m_handle.getString("ao");
    m_outputLost = true;
    m_lostPath = path;
    m_lostPosition = position;
    m_handle.set("ao", QStringLiteral("null"));
    m_handle.setFlag("pause", true);
    m_handle.setInt("playlist-pos", index);
    emit soundOutputLost();
}

// True when the output had been lost: the one asked for is tried again.
bool PlayerCore::restoreOutput()
{
    if (!m_outputLost)
        return false;
    m_outputLost = false;
    m_handle.set("ao", m_aoBefore);
    m_handle.command({QStringLiteral("ao-reload")});
    return true;
}

// A device that went away (a headset unplugged) would leave every file
// that opens a new output mute or refused: the system's default plays
// until it is back.
void PlayerCore::useAvailableDevice(bool tell)
{
    if (m_device == QLatin1String("auto"))
        return;   // nothing to look for: libmpv's list takes a while to read
    bool listed = false;
    for (const QVariant& entry : audioDevices())
        listed = listed || entry.toMap().value(QStringLiteral("name")).toString() == m_device;
    const QString use = listed ? m_device : QStringLiteral("auto");
    if (m_handle.getString("audio-device") != use)
        m_handle.set("audio-device", use);
    if (listed) {
        m_missingTold.clear();
    } else if (tell && m_missingTold != m_device) {
        m_missingTold = m_device;
        emit deviceMissing(m_device);
    }
}

QVariantList PlayerCore::audioDevices() const
{
    return m_handle.getNode("audio-device-list").toList();
}

// "auto", and the devices of the sound server (PulseAudio, PipeWire) when
// one runs; without one, ALSA's sound cards. ALSA's plug-ins (rate
// converters, up- and down-mixers, the OSS emulation) are no outputs of
// this machine: chosen, they stop the sound. The device chosen is kept in
// view whatever it is.
QVariantList PlayerCore::outputDevices() const
{
    const QVariantList all = audioDevices();
    QString server;
    for (const QVariant& entry : all) {
        const QString name = entry.toMap().value(QStringLiteral("name")).toString();
        if (name.startsWith(QLatin1String("pulse/")) || name.startsWith(QLatin1String("pipewire/"))) {
            server = name.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
            break;
        }
    }
    QVariantList shown;
    for (const QVariant& entry : all) {
        const QString name = entry.toMap().value(QStringLiteral("name")).toString();
        const bool card = name.startsWith(QLatin1String("alsa/"))
            && (name.contains(QLatin1String("CARD=")) || name.contains(QLatin1String("hw:")));
        if (name == QLatin1String("auto") || name == m_device
            || (server.isEmpty() ? card : name.startsWith(server)))
            shown << entry;
    }
    return shown;
}

QString PlayerCore::mediaInfo() const
{
    const MpvHandle& h = m_handle;
    QString rows;
    rows += infoRow(L("Arquivo", "File"), m_path);
    rows += infoRow(L("Título", "Title"), title());
    rows += infoRow(L("Formato", "Format"), h.getString("file-format"));
    const long long size = h.getInt("file-size", 0);
    if (size > 0)
        rows += infoRow(L("Tamanho", "Size"), QStringLiteral("%1 MB").arg(size / 1048576.0, 0, 'f', 1));
    rows += infoRow(L("Duração", "Duration"), App::formatTime(m_duration));
    if (m_hasVideo) {
        rows += infoRow(L("Vídeo", "Video"), h.getString("video-codec"));
        rows += infoRow(L("Resolução", "Resolution"), QStringLiteral("%1 x %2")
                                                          .arg(h.getInt("video-params/w", 0))
                                                          .arg(h.getInt("video-params/h", 0)));
        const double fps = h.getDouble("container-fps", 0);
        if (fps > 0)
            rows += infoRow(L("Quadros/s", "Frame rate"), QString::number(fps, 'f', 3));
        rows += infoRow(L("Cor", "Color"), h.getString("video-params/pixelformat") + QLatin1Char(' ')
                                               + h.getString("video-params/colormatrix"));
        const long long vrate = h.getInt("video-bitrate", 0);
        if (vrate > 0)
            rows += infoRow(L("Taxa de vídeo", "Video bitrate"), QStringLiteral("%1 kbps").arg(vrate / 1000));
        const QString hw = h.getString("hwdec-current");
        rows += infoRow(L("Decodificação", "Decoding"),
                        hw.isEmpty() || hw == QLatin1String("no")
                            ? L("processador", "CPU")
                            : L("placa de vídeo (", "GPU (") + hw + QLatin1Char(')'));
    }
    rows += infoRow(L("Áudio", "Audio"), h.getString("audio-codec"));
    const long long rate = h.getInt("audio-params/samplerate", 0);
    if (rate > 0)
        rows += infoRow(L("Amostragem", "Sample rate"), QStringLiteral("%1 Hz · %2 canais")
                                                            .arg(rate)
                                                            .arg(h.getInt("audio-params/channel-count", 0)));
    const long long arate = h.getInt("audio-bitrate", 0);
    if (arate > 0)
        rows += infoRow(L("Taxa de áudio", "Audio bitrate"), QStringLiteral("%1 kbps").arg(arate / 1000));
    return QStringLiteral("<table>") + rows + QStringLiteral("</table>");
}
