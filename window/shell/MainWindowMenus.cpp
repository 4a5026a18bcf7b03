// The menu bar and the submenus that are filled each time they open; the
// aspect modes, the go-to-time dialog and the information boxes.
#include "MainWindow.h"

#include "Actions.h"
#include "App.h"
#include "Database.h"
#include "Icons.h"
#include "Lang.h"
#include "MediaTrack.h"
#include "MpvHandle.h"
#include "PlayerCore.h"
#include "Updater.h"
#include "WebAddresses.h"
#include "Widgets.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Speed presets offered as checkable choices. fillSpeedMenu checks the one within 0.001 of the
// player's speed, so a speed reached by fine steps, such as 1.1, leaves none of them checked.
const double kSpeeds[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 3.5, 4.0};

// The fixed aspect ratios: label and the value libmpv takes. Two more modes
// follow them: fill the screen (crop) and stretch.
const QList<QPair<QString, QString>>& aspects()
{
    // Built once, on the first call, so each label keeps the text L returned then. m_aspectIndex
    // counts through these rows first; index n (the row count) is fill and n + 1 is stretch.
    static const QList<QPair<QString, QString>> table = {
        {L("Automática", "Auto"), QStringLiteral("-1")},
        {QStringLiteral("16:9"), QStringLiteral("16:9")},
        {QStringLiteral("4:3"), QStringLiteral("4:3")},
        {QStringLiteral("21:9"), QStringLiteral("2.33")},
        {QStringLiteral("2,35:1"), QStringLiteral("2.35")},
        {QStringLiteral("1:1"), QStringLiteral("1:1")},
        {QStringLiteral("9:16"), QStringLiteral("9:16")},
    };
    return table;
}

QString fillLabel()
{
    return L("Preencher a tela (corta bordas)", "Fill screen (crop)");
}

QString stretchLabel()
{
    return L("Esticar", "Stretch");
}

// Titles, chapter names and device names come from the media or the
// library; a lone "&" in them must show as itself, not as a mnemonic.
QString plain(QString text)
{
    // Doubling each ampersand makes "Rock & Roll" show as "Rock & Roll" instead of "Rock Roll"
    // with an underlined R.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Adds the action registered under the id. An unknown id adds nothing and returns null, so the
// menu simply lacks that entry.
QAction* addRegistered(QMenu* menu, const char* id)
{
    // The menu shows the registry's own QAction, so its shortcut, check mark and enabled state are
    // the same everywhere that action appears.
    QAction* action = Actions::instance()->actions.value(QString::fromLatin1(id));
    if (action)
        menu->addAction(action);
    return action;
}

void addRegistered(QMenu* menu, std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
        addRegistered(menu, id);
}

// A QActionGroup is exclusive by default, so checking one choice unchecks the others in the same
// group.
QAction* addChoice(QMenu* menu, QActionGroup* group, const QString& text, bool checked)
{
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    group->addAction(action);
    return action;
}

void addPlaceholder(QMenu* menu, const QString& text)
{
    // A disabled entry keeps an empty submenu from opening as a blank box and says why nothing is
    // listed.
    menu->addAction(text)->setEnabled(false);
}

// "1:23:45", "12:30", "90", "1,5", ":30": each part is a number (or 0) and
// the parts are sexagesimal digits. Nothing that is not a finite number
// gets through, so "nan" or "inf" seek to the start.
double parseTime(const QString& text)
{
    double t = 0;
    for (const QString& part : text.trimmed().split(QLatin1Char(':'))) {
        bool ok = false;
        // A decimal comma is read as a point, so "1,5" gives 1.5 s.
        double value = part.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            value = 0;
        t = t * 60 + value;
    }
    // Enough parts can push the running total to infinity; the result is then 0 instead.
    return std::isfinite(t) ? t : 0;
}

}  // namespace

// Filled submenus are rebuilt each time they open. clear() deletes only the actions the menu owns
// and no other widget shows, so registered actions survive. Groups and submenus parented to this
// menu are deleted here; otherwise each opening would leave another one behind.
void MainWindow::resetMenu(QMenu* menu)
{
    menu->clear();
    for (QActionGroup* group : menu->findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly))
        delete group;
    for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        delete sub;
}

// The submenu is filled by the given member function on every aboutToShow, so it always shows the
// state at the moment it opens, with no signal from the player needed.
QMenu* MainWindow::addFilledMenu(QMenu* parent, const QString& icon, const QString& title,
                                 void (MainWindow::*fill)(QMenu*))
{
    QMenu* sub = parent->addMenu(Icons::icon(icon), title);
    connect(sub, &QMenu::aboutToShow, this, [this, sub, fill] { (this->*fill)(sub); });
    return sub;
}

void MainWindow::buildMenus()
{
    // The menus appear in the menu bar in the order of these calls.
    buildMediaMenu();
    buildPlaybackMenu();
    buildAudioMenu();
    buildVideoMenu();
    buildSubtitleMenu();
    buildViewMenu();
    buildHelpMenu();
    styleMenuOverflow();
}

// In a narrow window the menus that do not fit move behind the menu bar's
// extension button. It is only 12 px wide: without the tool buttons'
// padding, and with an arrow drawn in the menu bar's colour.
void MainWindow::styleMenuOverflow()
{
    // The overflow button is found by the toolkit's object name for it. When none is found, the
    // menu bar keeps its default look.
    auto* more = menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    if (!more)
        return;
    menuBar()->setStyleSheet(
        QStringLiteral("QToolButton#qt_menubar_ext_button { padding: 0px; margin: 0px; border: none; }"));
    more->setIcon(Icons::icon(QStringLiteral("chevron-right")));
    more->setIconSize(QSize(12, 12));
}

void MainWindow::buildMediaMenu()
{
    QMenu* menu = menuBar()->addMenu(L("&Mídia", "&Media"));
    addRegistered(menu, {"open_file", "open_folder", "open_url"});
    addFilledMenu(menu, QStringLiteral("clock"), L("Abertos recentemente", "Open recent"),
                  &MainWindow::fillRecentMenu);
    menu->addSeparator();
    addRegistered(menu, "quit");
}

void MainWindow::buildPlaybackMenu()
{
    QMenu* menu = menuBar()->addMenu(L("&Reprodução", "&Playback"));
    addRegistered(menu, {"play_pause", "stop", "prev", "next"});
    menu->addSeparator();
    addRegistered(menu, {"seek_back", "seek_fwd", "seek_back10", "seek_fwd10", "seek_back60", "seek_fwd60",
                         "frame_prev", "frame_next", "goto_time"});
    menu->addSeparator();
    addFilledMenu(menu, QStringLiteral("speed"), L("Velocidade", "Speed"), &MainWindow::fillSpeedMenu);
    addFilledMenu(menu, QStringLiteral("repeat"), L("Repetir", "Repeat"), &MainWindow::fillRepeatMenu);
    addRegistered(menu, {"shuffle", "ab_loop"});
    addFilledMenu(menu, QStringLiteral("list"), L("Capítulos", "Chapters"), &MainWindow::fillChaptersMenu);
}

void MainWindow::buildAudioMenu()
{
    QMenu* menu = menuBar()->addMenu(L("Á&udio", "&Audio"));
    QMenu* tracks = menu->addMenu(Icons::icon(QStringLiteral("audio")), L("Faixa de áudio", "Audio track"));
    // Track submenus connect a lambda instead of using addFilledMenu because fillTrackMenu also
    // needs the track type: "audio", "video" or "sub".
    connect(tracks, &QMenu::aboutToShow, this, [this, tracks] { fillTrackMenu(tracks, QStringLiteral("audio")); });
    addFilledMenu(menu, QStringLiteral("volume"), L("Saída de som", "Output device"),
                  &MainWindow::fillAudioDeviceMenu);
    addRegistered(menu, {"vol_up", "vol_down", "mute", "audio_cycle", "audio_delay_plus", "audio_delay_minus",
                         "eq", "normalize"});
}

void MainWindow::buildVideoMenu()
{
    QMenu* menu = menuBar()->addMenu(L("&Vídeo", "&Video"));
    addRegistered(menu, {"fullscreen", "mini", "on_top"});
    menu->addSeparator();
    addFilledMenu(menu, QStringLiteral("aspect"), L("Proporção da tela", "Aspect ratio"),
                  &MainWindow::fillAspectMenu);
    QMenu* tracks = menu->addMenu(Icons::icon(QStringLiteral("film")), L("Faixa de vídeo", "Video track"));
    connect(tracks, &QMenu::aboutToShow, this, [this, tracks] { fillTrackMenu(tracks, QStringLiteral("video")); });
    addRegistered(menu, {"zoom_in", "zoom_out", "zoom_reset", "rotate", "mirror", "image_adjust", "screenshot",
                         "screenshot_subs", "media_info"});
}

void MainWindow::buildSubtitleMenu()
{
    QMenu* menu = menuBar()->addMenu(L("&Legenda", "&Subtitles"));
    QMenu* tracks = menu->addMenu(Icons::icon(QStringLiteral("captions")), L("Faixa de legenda", "Subtitle track"));
    connect(tracks, &QMenu::aboutToShow, this, [this, tracks] { fillTrackMenu(tracks, QStringLiteral("sub")); });
    addFilledMenu(menu, QStringLiteral("captions"), L("Segunda legenda", "Secondary subtitle"),
                  &MainWindow::fillSecondarySubMenu);
    addRegistered(menu, {"sub_cycle", "sub_load", "sub_delay_plus", "sub_delay_minus", "sub_style"});
}

void MainWindow::buildViewMenu()
{
    QMenu* menu = menuBar()->addMenu(L("&Exibir", "V&iew"));
    addRegistered(menu, {"go_home", "go_videos", "go_music", "go_playlists", "go_recents", "go_radios", "go_player",
                         "queue_toggle", "go_settings"});
}

void MainWindow::buildHelpMenu()
{
    QMenu* menu = menuBar()->addMenu(L("A&juda", "&Help"));
    connect(menu->addAction(Icons::icon(QStringLiteral("keyboard")), L("Atalhos de teclado", "Keyboard shortcuts")),
            &QAction::triggered, this, [this] { choosePage(QStringLiteral("settings")); });
    connect(menu->addAction(Icons::icon(QStringLiteral("refresh")), L("Procurar atualização", "Check for updates")),
            &QAction::triggered, this, [this] { m_updater->check(true); });
    connect(menu->addAction(Icons::icon(QStringLiteral("globe")), L("Página do Orvel", "Orvel website")),
            &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(WebAddresses::kProductPage))); });
    connect(menu->addAction(Icons::icon(QStringLiteral("info")), L("Sobre", "About")), &QAction::triggered, this,
            &MainWindow::showAbout);
}

void MainWindow::fillRecentMenu(QMenu* menu)
{
    resetMenu(menu);
    // Reads at most 15 history entries from the database on every opening, so the list follows
    // recent plays.
    for (const HistoryItem& item : Database::instance()->history(QString(), 15)) {
        // An entry without a title falls back to the file name: "/music/a.mp3" shows as "a.mp3".
        QString text = item.title.isEmpty() ? QFileInfo(item.path).fileName() : item.title;
        const bool video = item.kind == QLatin1String("video");
        // Only unfinished videos played past 5 seconds show where they stopped, in parentheses
        // after the title.
        if (video && !item.finished && item.position > 5)
            text += QStringLiteral("   (") + App::formatTime(item.position) + QLatin1Char(')');
        // The icon comes from the kind: "video" gets film, "stream" gets radio, and any other kind
        // gets music.
        const QString icon = video ? QStringLiteral("film")
            : item.kind == QLatin1String("stream") ? QStringLiteral("radio") : QStringLiteral("music");
        // The path is copied so that the lambda holds its own value after the loop.
        const QString path = item.path;
        connect(menu->addAction(Icons::icon(icon), plain(text)), &QAction::triggered, this,
                [this, path] { playResume(path); });
    }
    // Each history item adds one action, so an empty menu means no history. The early return also
    // leaves out the separator and "See all".
    if (menu->isEmpty()) {
        addPlaceholder(menu, L("(vazio)", "(empty)"));
        return;
    }
    menu->addSeparator();
    connect(menu->addAction(Icons::icon(QStringLiteral("clock")), L("Ver todos…", "See all…")), &QAction::triggered,
            this, [this] { choosePage(QStringLiteral("recents")); });
}

void MainWindow::fillSpeedMenu(QMenu* menu)
{
    resetMenu(menu);
    // The speed is read once per opening; the check marks do not follow changes while the menu is
    // open.
    const double current = m_core->speed();
    auto* group = new QActionGroup(menu);
    for (double s : kSpeeds) {
        QString text = App::formatSpeed(s);
        if (s == 1.0)
            text += QStringLiteral("  (normal)");
        // Comparing with a tolerance keeps a speed stored as, say, 1.2500000001 matched to 1.25.
        connect(addChoice(menu, group, text, std::abs(current - s) < 0.001), &QAction::triggered, this,
                [this, s] { setSpeedValue(s); });
    }
    menu->addSeparator();
    addRegistered(menu, {"speed_up", "speed_down", "speed_fine_up", "speed_fine_down"});
    connect(menu->addAction(L("Outra velocidade…", "Custom speed…")), &QAction::triggered, this,
            &MainWindow::askCustomSpeed);
}

void MainWindow::askCustomSpeed()
{
    bool ok = false;
    // The dialog limits input to 0.1–8 with two decimals and starts at the current speed. Cancel
    // leaves ok false, so the speed stays as it is.
    const double speed = QInputDialog::getDouble(this, L("Velocidade", "Speed"),
                                                 L("Velocidade (0,1 a 8):", "Speed (0.1 to 8):"), m_core->speed(),
                                                 0.1, 8.0, 2, &ok);
    if (ok)
        setSpeedValue(speed);
}

void MainWindow::fillRepeatMenu(QMenu* menu)
{
    resetMenu(menu);
    auto* group = new QActionGroup(menu);
    const QList<QPair<QString, PlayerCore::Repeat>> modes = {
        {L("Não repetir", "Off"), PlayerCore::RepeatOff},
        {L("Repetir a fila", "Repeat all"), PlayerCore::RepeatAll},
        {L("Repetir esta faixa", "Repeat one"), PlayerCore::RepeatOne},
    };
    for (const auto& mode : modes) {
        const PlayerCore::Repeat value = mode.second;
        // Each mode value is captured by copy, so the lambda does not refer to the temporary list.
        connect(addChoice(menu, group, mode.first, m_core->repeat() == value), &QAction::triggered, this,
                [this, value] { m_core->setRepeat(value); });
    }
}

void MainWindow::fillChaptersMenu(QMenu* menu)
{
    resetMenu(menu);
    // The chapters are copied when the menu opens; each entry seeks to the time captured then.
    const QList<Chapter> chapters = m_core->chapters();
    for (int i = 0; i < chapters.size(); ++i) {
        const Chapter& chapter = chapters.at(i);
        // Untitled chapters are numbered from 1: the chapter at index 2 is shown as "Chapter 3".
        const QString title = chapter.title.isEmpty() ? L("Capítulo %1", "Chapter %1").arg(i + 1) : chapter.title;
        const double time = chapter.time;
        // plain() is applied to the whole label, so an ampersand in a chapter title shows as
        // itself.
        connect(menu->addAction(plain(QStringLiteral("%1  ·  %2").arg(App::formatTime(time), title))),
                &QAction::triggered, this, [this, time] { m_core->seekAbsolute(time); });
    }
    if (chapters.isEmpty())
        addPlaceholder(menu, L("(sem capítulos)", "(no chapters)"));
}

void MainWindow::fillTrackMenu(QMenu* menu, const QString& type)
{
    resetMenu(menu);
    const QList<MediaTrack> tracks = m_core->tracksOfType(type);
    auto* group = new QActionGroup(menu);
    // Audio gets no "Off" entry. Video and subtitles do; choosing it calls setTrack with id 0.
    if (type != QLatin1String("audio")) {
        // none_of is true on an empty list, so with no tracks "Off" is checked and the placeholder
        // follows it.
        const bool none = std::none_of(tracks.begin(), tracks.end(), [](const MediaTrack& t) { return t.selected; });
        connect(addChoice(menu, group, L("Desligada", "Off"), none), &QAction::triggered, this,
                [this, type] { m_core->setTrack(type, 0); });
    }
    for (const MediaTrack& track : tracks) {
        const qint64 id = track.id;
        connect(addChoice(menu, group, plain(track.label()), track.selected), &QAction::triggered, this,
                [this, type, id] { m_core->setTrack(type, id); });
    }
    if (tracks.isEmpty())
        addPlaceholder(menu, L("(nenhuma faixa)", "(no tracks)"));
}

void MainWindow::fillSecondarySubMenu(QMenu* menu)
{
    resetMenu(menu);
    // The current secondary subtitle is read from libmpv's "secondary-sid" property as text. An
    // empty value or "no" counts as off.
    const QString current = m_core->handle().getString("secondary-sid");
    auto* group = new QActionGroup(menu);
    const bool off = current.isEmpty() || current == QLatin1String("no");
    connect(addChoice(menu, group, L("Desligada", "Off"), off), &QAction::triggered, this,
            [this] { m_core->setSecondarySub(0); });
    for (const MediaTrack& track : m_core->tracksOfType(QStringLiteral("sub"))) {
        const qint64 id = track.id;
        // A track is checked when its id as text matches the property, e.g. id 2 and "2".
        connect(addChoice(menu, group, plain(track.label()), QString::number(id) == current), &QAction::triggered,
                this, [this, id] { m_core->setSecondarySub(id); });
    }
}

// Filled from the list read last; a fresh read follows and fills the menu
// again, while it is open, when the list differs.
void MainWindow::fillAudioDeviceMenu(QMenu* menu)
{
    m_deviceMenu = menu;
    m_core->refreshOutputDevices();
    // The list read last is shown at once, without waiting for the refresh asked for above.
    showAudioDevices(menu);
}

void MainWindow::showAudioDevices(QMenu* menu)
{
    resetMenu(menu);
    // The current device name comes from libmpv's "audio-device"; a device is checked when its
    // name is the same.
    const QString current = m_core->handle().getString("audio-device");
    auto* group = new QActionGroup(menu);
    for (const QVariant& entry : m_core->outputDevices()) {
        const QVariantMap device = entry.toMap();
        const QString name = device.value(QStringLiteral("name")).toString();
        QString description = device.value(QStringLiteral("description")).toString();
        // The "auto" entry gets a translated label in place of the description the device list
        // gives.
        if (name == QLatin1String("auto"))
            description = L("Automática (padrão do sistema)", "Automatic (system default)");
        // A device without a description is listed by its name.
        const QString text = plain(description.isEmpty() ? name : description);
        connect(addChoice(menu, group, text, name == current), &QAction::triggered, this,
                [this, name] { m_core->setAudioDevice(name); });
    }
}

void MainWindow::fillAspectMenu(QMenu* menu)
{
    resetMenu(menu);
    auto* group = new QActionGroup(menu);
    // There are n + 2 entries: the table rows, then fill at index n, then stretch at n + 1.
    const int n = aspects().size();
    for (int i = 0; i < n + 2; ++i) {
        const QString text = i < n ? aspects().at(i).first : i == n ? fillLabel() : stretchLabel();
        // Step to the mode before this one; cycling then lands on it,
        // applies it and says so.
        connect(addChoice(menu, group, text, i == m_aspectIndex), &QAction::triggered, this, [this, i, n] {
            // With the 7 table rows, choosing 16:9 (i = 1) sets (1+8) % 9 = 0, and cycleAspect
            // then moves to 1. Choosing Auto (i = 0) sets 8, and the cycle wraps to 0.
            m_aspectIndex = (i + n + 1) % (n + 2);
            cycleAspect();
        });
    }
}

void MainWindow::cycleAspect()
{
    const int n = aspects().size();
    // The index wraps after the last mode: from stretch (8 with seven rows) back to 0, Auto.
    m_aspectIndex = (m_aspectIndex + 1) % (n + 2);
    const MpvHandle mpv = m_core->handle();
    // Crop and keep-aspect are reset first so that no mode inherits them from the previous one;
    // each branch then changes only what it needs.
    mpv.set("panscan", QStringLiteral("0"));
    mpv.set("keepaspect", QStringLiteral("yes"));
    QString name;
    if (m_aspectIndex < n) {
        mpv.set("video-aspect-override", aspects().at(m_aspectIndex).second);
        name = aspects().at(m_aspectIndex).first;
    } else if (m_aspectIndex == n) {
        mpv.set("video-aspect-override", QStringLiteral("-1"));
        // Fill keeps the automatic aspect and crops with panscan 1.0, so the picture covers the
        // area and its edges are cut.
        mpv.set("panscan", QStringLiteral("1.0"));
        name = fillLabel();
    } else {
        mpv.set("video-aspect-override", QStringLiteral("-1"));
        // Stretch keeps the automatic aspect but turns keepaspect off, so the picture is scaled to
        // fill the area without keeping its shape.
        mpv.set("keepaspect", QStringLiteral("no"));
        name = stretchLabel();
    }
    toast(L("Proporção: ", "Aspect: ") + name);
}

void MainWindow::gotoTimeDialog()
{
    // The dialog opens only when the duration is above zero, so nothing happens without loaded
    // media of known length.
    if (!(m_core->duration() > 0))
        return;
    bool ok = false;
    // The field starts with the current position, so confirming it unchanged seeks about to where
    // playback already is.
    const QString text = askText(this, L("Ir para o tempo", "Go to time"),
                                 L("Tempo (ex.: 1:23:45, 12:30 ou 90):", "Time (e.g. 1:23:45, 12:30 or 90):"),
                                 App::formatTime(m_core->position()), &ok);
    // Input that does not parse seeks to 0. The time is not limited to the duration here.
    if (ok)
        m_core->seekAbsolute(parseTime(text));
}

void MainWindow::showMediaInfo()
{
    // Nothing is shown while the player is idle.
    if (m_core->isIdle())
        return;
    QMessageBox box(this);
    box.setWindowTitle(L("Informações da mídia", "Media information"));
    // The media information is shown as rich text and can be selected with the mouse for copying.
    box.setTextFormat(Qt::RichText);
    box.setText(m_core->mediaInfo());
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // exec() is modal and returns when the box is closed; the box lives on the stack and is
    // destroyed then.
    box.exec();
}

void MainWindow::showAbout()
{
    const QString page = QString::fromLatin1(WebAddresses::kProductPage);
    // Only the host part of the site address is shown as the link text; the link itself opens the
    // product page.
    const QString domain = QUrl(QString::fromLatin1(WebAddresses::kSite)).host();
    QMessageBox box(this);
    box.setWindowTitle(L("Sobre o Orvel", "About Orvel"));
    box.setIconPixmap(Icons::appLogo(80));
    // The heading shows the version from WebAddresses::kVersion in 14 pt bold, above the
    // translated one-line description.
    box.setText(QStringLiteral("<b style='font-size:14pt'>Orvel %1</b><br><br>%2<br>")
                    .arg(QString::fromLatin1(WebAddresses::kVersion),
                         L("Reprodutor de vídeo e música para Windows e Linux.",
                           "Video and music player for Windows and Linux."))
                + QStringLiteral("<a style='color:#2bd9fe' href='%1'>%2</a>").arg(page, domain));
    box.exec();
}
