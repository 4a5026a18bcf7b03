/*
 * Selects tracks, switches hardware decoding and a mirror filter, turns the picture, saves
 * screenshots and builds an HTML table of media details, all through the libmpv handle m_handle.
 * Helpers in the anonymous namespace read libmpv properties and turn them into text. mediaInfo
 * joins rows from infoRow, which leaves out any row whose value is empty. setHwdec and setMirror
 * share m_hwdec and m_mirror, so each one picks the hwdec mode that matches the other's state.
 */
#include "PlayerCore.h"

#include "App.h"
#include "Lang.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

// Ids below 1 become "no", which deselects the track: 0 gives "no", 3 gives "3".
QString idOrNo(qint64 id)
{
    return id < 1 ? QStringLiteral("no") : QString::number(id);
}

// "1 canal", "2 canais".
QString channelCount(long long n)
{
    // Only exactly one takes the singular, so 0 reads "0 canais".
    return n == 1 ? L("1 canal", "1 channel") : L("%1 canais", "%1 channels").arg(n);
}

QString infoRow(const QString& label, const QString& value)
{
    // An empty value gives an empty row, which is how mediaInfo skips properties libmpv does not
    // report.
    if (value.isEmpty())
        return QString();
    // Only the value is HTML-escaped, because it can hold file paths and tags; the label comes
    // from L.
    return QStringLiteral("<tr><td style='color:#a8b5c7;padding-right:16px'>%1</td><td>%2</td></tr>")
        .arg(label, value.toHtmlEscaped());
}

QString sizeText(long long w, long long h)
{
    return QStringLiteral("%1 × %2").arg(w).arg(h);
}

// The picture as it is shown: libmpv's display size (pixel shape applied)
// of what reaches the output, stood up when the output turns it itself.
// Before a frame has reached the output, the decoder's.
QString shownSize(const MpvHandle& h)
{
    long long w = h.getInt("video-out-params/dw", 0);
    long long ht = h.getInt("video-out-params/dh", 0);
    long long turn = h.getInt("video-out-params/rotate", 0);
    // Until a frame has reached the output, its size reads as 0, so the decoder's parameters are
    // used instead.
    if (w < 1 || ht < 1) {
        w = h.getInt("video-params/dw", 0);
        ht = h.getInt("video-params/dh", 0);
        turn = h.getInt("video-params/rotate", 0);
    }
    // Covers 90 and 270: a 1920×1080 picture turned 90 reads "1080 × 1920".
    if (turn % 180 == 90)
        std::swap(w, ht);
    return w > 0 && ht > 0 ? sizeText(w, ht) : QString();
}

QString storedText(const MpvHandle& h)
{
    return L("gravado em %1", "stored as %1")
        .arg(sizeText(h.getInt("video-params/w", 0), h.getInt("video-params/h", 0)));
}

// The turn libmpv gives the picture (the file's own and the user's), with
// the size the frames are stored at; empty for an unturned picture.
QString rotationText(const MpvHandle& h)
{
    const long long turn = h.getInt("video-params/rotate", 0);
    // Zero and negative turns count as unturned.
    if (turn <= 0)
        return QString();
    return L("%1° no sentido horário (%2)", "%1° clockwise (%2)").arg(turn).arg(storedText(h));
}

// A display aspect by its usual name, else as "n.nn:1".
QString aspectName(double aspect)
{
    static const struct { double value; const char* name; } known[] = {
        {16.0 / 9, "16:9"}, {4.0 / 3, "4:3"}, {21.0 / 9, "21:9"}, {1.85, "1.85:1"},
        {2.35, "2.35:1"}, {2.39, "2.39:1"}, {3.0 / 2, "3:2"}, {5.0 / 4, "5:4"}, {1.0, "1:1"},
    };
    for (const auto& k : known)
        if (qAbs(aspect / k.value - 1.0) < 0.01)
            return QString::fromLatin1(k.name);
    // An unnamed aspect such as 1.6 reads "1.60:1".
    return QStringLiteral("%1:1").arg(aspect, 0, 'f', 2);
}

// The display aspect of frames whose pixels are not square (a DVD rip),
// with their stored size; empty for square pixels.
QString aspectText(const MpvHandle& h)
{
    const double par = h.getDouble("video-params/par", 1.0);
    const double aspect = h.getDouble("video-params/aspect", 0);
    // A pixel aspect within 1% of 1 counts as square.
    if (par <= 0 || aspect <= 0 || qAbs(par - 1.0) < 0.01)
        return QString();
    return QStringLiteral("%1 (%2)").arg(aspectName(aspect), storedText(h));
}

QString screenshotBase(const QString& path, bool stream)
{
    QString base = QFileInfo(path).completeBaseName();
    // Streams, and paths with no base name, use a fixed name.
    if (base.isEmpty() || stream)
        base = QStringLiteral("captura");
    // Characters that Windows forbids in file names become underscores.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        base.replace(c, QLatin1Char('_'));
    return base;
}

}  // namespace

void PlayerCore::setTrack(const QString& type, qint64 id)
{
    // Any type other than "video" or "audio" maps to subtitles.
    const char* prop = type == QLatin1String("video")   ? "vid"
                       : type == QLatin1String("audio") ? "aid"
                                                        : "sid";
    // Once set, this stays set; noteSoundOutput then no longer treats an unselected audio track as
    // a lost output.
    m_audioTouched = m_audioTouched || prop[0] == 'a';
    m_handle.set(prop, idOrNo(id));
}

void PlayerCore::cycleTrack(const QString& type)
{
    // Unknown types cycle subtitles, as in setTrack.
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
    // "select" makes the added subtitle the current one.
    m_handle.command({QStringLiteral("sub-add"), path, QStringLiteral("select")});
}

void PlayerCore::setHwdec(bool on)
{
    m_hwdec = on;
    // With the mirror on, decoded frames must reach memory, so the copy-back mode is used.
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
        // The @mirror label lets the remove below find this filter by name.
        m_handle.command({QStringLiteral("vf"), QStringLiteral("add"), QStringLiteral("@mirror:hflip")});
        return;
    }
    m_handle.command({QStringLiteral("vf"), QStringLiteral("remove"), QStringLiteral("@mirror")});
    // Hardware decoding goes back to the direct mode only when it is on.
    if (m_hwdec)
        m_handle.set("hwdec", QStringLiteral("auto-safe"));
}

int PlayerCore::rotateVideo()
{
    // Outside a file the turn would outlast it: libmpv keeps a value set
    // between files as the one it puts back.
    if (!m_fileActive)
        return -1;
    // Steps through 0, 90, 180 and 270, then wraps from 270 to 0.
    m_rotation = (m_rotation + 90) % 360;
    m_handle.set("video-rotate", QString::number(m_rotation));
    return m_rotation;
}

QString PlayerCore::screenshot(bool withSubs)
{
    QString dir = App::get(QStringLiteral("video/screenshotDir")).toString();
    // Falls back to a folder inside the user's pictures location.
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Orvel");
    QDir().mkpath(dir);
    // Colons are not allowed in Windows file names, so they become dashes.
    const QString time = App::formatTime(m_position).replace(QLatin1Char(':'), QLatin1Char('-'));
    // The wall-clock suffix keeps shots of the same position apart when they are taken in
    // different seconds.
    const QString file = QStringLiteral("%1/%2_%3_%4.png")
                             .arg(dir, screenshotBase(m_path, isStream()), time,
                                  QDateTime::currentDateTime().toString(QStringLiteral("HHmmss")));
    const int code = m_handle.command({QStringLiteral("screenshot-to-file"), file,
                                       withSubs ? QStringLiteral("subtitles") : QStringLiteral("video")});
    // A negative libmpv code means the shot failed, and the caller gets an empty path.
    return code < 0 ? QString() : file;
}

QString PlayerCore::mediaInfo() const
{
    const MpvHandle& h = m_handle;
    QString rows;
    rows += infoRow(L("Arquivo", "File"), m_path);
    rows += infoRow(L("Título", "Title"), title());
    rows += infoRow(L("Formato", "Format"), h.getString("file-format"));
    // Sizes libmpv cannot report read as 0, and their row is skipped.
    const long long size = h.getInt("file-size", 0);
    if (size > 0)
        rows += infoRow(L("Tamanho", "Size"), QStringLiteral("%1 MB").arg(size / 1048576.0, 0, 'f', 1));
    rows += infoRow(L("Duração", "Duration"), App::formatTime(m_duration));
    if (m_hasVideo) {
        rows += infoRow(L("Vídeo", "Video"), h.getString("video-codec"));
        rows += infoRow(L("Resolução", "Resolution"), shownSize(h));
        rows += infoRow(L("Rotação", "Rotation"), rotationText(h));
        rows += infoRow(L("Proporção da tela", "Display aspect"), aspectText(h));
        const double fps = h.getDouble("container-fps", 0);
        if (fps > 0)
            rows += infoRow(L("Quadros/s", "Frame rate"), QString::number(fps, 'f', 3));
        rows += infoRow(L("Cor", "Color"), h.getString("video-params/pixelformat") + QLatin1Char(' ')
                                               + h.getString("video-params/colormatrix"));
        const long long vrate = h.getInt("video-bitrate", 0);
        // Integer division truncates: 1,499,999 bps gives "1499 kbps".
        if (vrate > 0)
            rows += infoRow(L("Taxa de vídeo", "Video bitrate"), QStringLiteral("%1 kbps").arg(vrate / 1000));
        const QString hw = h.getString("hwdec-current");
        // An empty or "no" current decoder means software decoding.
        rows += infoRow(L("Decodificação", "Decoding"),
                        hw.isEmpty() || hw == QLatin1String("no")
                            ? L("processador", "CPU")
                            : L("placa de vídeo (", "GPU (") + hw + QLatin1Char(')'));
    }
    rows += infoRow(L("Áudio", "Audio"), h.getString("audio-codec"));
    const long long rate = h.getInt("audio-params/samplerate", 0);
    // The sample rate and channel count share one row, shown only when the rate is known.
    if (rate > 0)
        rows += infoRow(L("Amostragem", "Sample rate"),
                        QStringLiteral("%1 Hz · %2").arg(rate).arg(channelCount(h.getInt("audio-params/channel-count", 0))));
    const long long arate = h.getInt("audio-bitrate", 0);
    if (arate > 0)
        rows += infoRow(L("Taxa de áudio", "Audio bitrate"), QStringLiteral("%1 kbps").arg(arate / 1000));
    // The rows go into a single table with no header.
    return QStringLiteral("<table>") + rows + QStringLiteral("</table>");
}
