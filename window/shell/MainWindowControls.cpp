// The window's answers to the video widget, the transport bar, the seek bar,
// the now-playing links, the queue panel and the settings page.
#include "MainWindow.h"

#include "Actions.h"
#include "App.h"
#include "ControlBar.h"
#include "Database.h"
#include "Icons.h"
#include "Lang.h"
#include "MpvHandle.h"
#include "MpvWidget.h"
#include "MusicPage.h"
#include "NowPlaying.h"
#include "PlayerCore.h"
#include "PreviewPopup.h"
#include "QueuePanel.h"
#include "SeekBar.h"
#include "SettingsPage.h"
#include "Thumbnailer.h"
#include "Updater.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

void MainWindow::connectVideo()
{
    connect(m_video, &MpvWidget::doubleClicked, this, [this] {
        // Stops the timer that the first click of the pair started, so whatever its timeout does
        // is not also done for a double click.
        m_clickTimer.stop();
        if (m_mini)
            toggleMini();
        else
            toggleFullscreen();
    });
    connect(m_video, &MpvWidget::clicked, this, [this] { m_clickTimer.start(); });
    connect(m_video, &MpvWidget::rightClicked, this, [this](const QPoint& pos) {
        // A fresh menu each time, so speed and track checks show the current state; deleteLater
        // frees it once exec has returned.
        QMenu* menu = buildContextMenu();
        menu->exec(pos);
        menu->deleteLater();
    });
    connect(m_video, &MpvWidget::mouseMoved, this, [this] {
        // Any movement brings the cursor back and restarts m_hideTimer; the overlay controls
        // appear only in fullscreen or mini mode.
        m_video->setCursor(Qt::ArrowCursor);
        if (m_fullscreen || m_mini)
            showOverlayControls();
        m_hideTimer.start();
    });
    connect(m_video, &MpvWidget::wheelScrolled, this,
            [this](int delta) { changeVolume(delta > 0 ? 5 : -5); });
}

void MainWindow::connectNowPlaying()
{
    connect(m_nowPlaying, &NowPlaying::artistClicked, this, [this](const QString& name) {
        // The page is switched first so the music page is showing when it opens the artist.
        choosePage(QStringLiteral("music"));
        musicPage()->showArtist(name);
    });
    connect(m_nowPlaying, &NowPlaying::albumClicked, this, [this](const QString& name) {
        choosePage(QStringLiteral("music"));
        musicPage()->showAlbum(name, m_core->path());
    });
}

void MainWindow::connectControlBar()
{
    ControlBar* bar = m_controlBar;
    connect(bar->playButton, &QToolButton::clicked, m_core, &PlayerCore::togglePause);
    connect(bar->prevButton, &QToolButton::clicked, m_core, &PlayerCore::prev);
    connect(bar->nextButton, &QToolButton::clicked, m_core, &PlayerCore::next);
    connect(bar->back10Button, &QToolButton::clicked, this, [this] { seekStep(-10); });
    connect(bar->fwd10Button, &QToolButton::clicked, this, [this] { seekStep(10); });
    connect(bar->shuffleButton, &QToolButton::clicked, this, [this] {
        // The toast reads shuffle after the set, so it reports what the core now holds.
        m_core->setShuffle(!m_core->shuffle());
        toast(m_core->shuffle() ? L("Aleatório ligado", "Shuffle on")
                                : L("Aleatório desligado", "Shuffle off"));
    });
    // Repeat goes through the registry so the button and the registered action share one handler.
    connect(bar->repeatButton, &QToolButton::clicked, this, [this] { triggerAction(QStringLiteral("repeat")); });
    connect(bar->fullscreenButton, &QToolButton::clicked, this, [this] { toggleFullscreen(); });
    connect(bar->miniButton, &QToolButton::clicked, this, [this] { toggleMini(); });
    connect(bar->eqButton, &QToolButton::clicked, this, [this] { triggerAction(QStringLiteral("eq")); });
    connect(bar->queueButton, &QToolButton::toggled, this,
            [this](bool on) { m_queuePanel->setVisible(on && !m_fullscreen && !m_mini); });
    connect(m_queuePanel, &QueuePanel::closeRequested, this,
            [this] { m_controlBar->queueButton->setChecked(false); });
    connect(m_queuePanel, &QueuePanel::saveAsPlaylist, this, &MainWindow::saveQueueAsPlaylist);
    connect(bar, &ControlBar::coverClicked, this, [this] {
        // With nothing loaded the cover leads nowhere.
        if (!m_currentPath.isEmpty())
            choosePage(QStringLiteral("player"));
    });
    connect(bar->favoriteButton, &QToolButton::clicked, this, &MainWindow::toggleFavorite);
    // A step of the volume slider (an arrow, the wheel, a click beside the
    // handle) says the volume it reached, as the volume keys do.
    connect(bar->volumeSlider, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // Dragging (SliderMove) and the no-action case are left out so a drag does not flood
        // toasts. When this signal fires, sliderPosition already holds the new position but value
        // does not yet.
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            toast(QStringLiteral("Volume %1%").arg(m_controlBar->volumeSlider->sliderPosition()));
    });
    buildToolMenus();
}

void MainWindow::connectPanels()
{
    SeekBar* seek = m_controlBar->seekBar;
    connect(seek, &SeekBar::seekRequested, this, &MainWindow::seekFromBar);
    connect(seek, &SeekBar::hovered, this, &MainWindow::showSeekPreview);
    // Resetting m_previewTime to -1 makes the next hover ask for a frame, since any time from 0 on
    // is then more than 0.8 s away.
    connect(seek, &SeekBar::hoverLeft, this, [this] {
        m_preview->hide();
        m_previewTime = -1.0;
    });
    connect(Thumbnailer::instance(), &Thumbnailer::previewReady, this,
            [this](double, const QImage& image) {
                // Frames that arrive after the box has closed are dropped; the time argument is
                // ignored, so whatever frame arrives is shown while the box is open.
                if (!m_preview->isVisible())
                    return;
                // A frame that could not be taken leaves the time alone,
                // not the picture of another moment.
                if (image.isNull())
                    m_preview->clearImage();
                else
                    m_preview->setImage(image);
            });
}

// The four menu buttons of the bar get one menu each, refilled every time
// it opens so it shows the state of that moment.
void MainWindow::buildToolMenus()
{
    // Each button is paired with a member-function pointer that fills its menu.
    const QList<QPair<QToolButton*, void (MainWindow::*)(QMenu*)>> buttons = {
        {m_controlBar->speedButton, &MainWindow::fillSpeedMenu},
        {m_controlBar->subsButton, &MainWindow::fillSubsButtonMenu},
        {m_controlBar->audioButton, &MainWindow::fillAudioButtonMenu},
        {m_controlBar->moreButton, &MainWindow::fillMoreMenu}};
    for (const auto& entry : buttons) {
        auto* menu = new QMenu(this);
        const auto fill = entry.second;
        // The fill runs through the pointer on every opening; the menu is parented to the window
        // and lives as long as it does.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, fill] { (this->*fill)(menu); });
        entry.first->setMenu(menu);
    }
}

namespace {

// A copy of the helper in the other file, private to this file's anonymous namespace.
void addRegistered(QMenu* menu, const QStringList& ids)
{
    for (const QString& id : ids)
        if (QAction* action = Actions::instance()->actions.value(id))
            menu->addAction(action);
}

}  // namespace

void MainWindow::fillSubsButtonMenu(QMenu* menu)
{
    fillTrackMenu(menu, QStringLiteral("sub"));
    menu->addSeparator();
    QMenu* second = menu->addMenu(Icons::icon(QStringLiteral("captions")),
                                  L("Segunda legenda", "Secondary subtitle"));
    fillSecondarySubMenu(second);
    // The load and style entries come right after the secondary submenu, with no separator between
    // them.
    addRegistered(menu, {QStringLiteral("sub_load"), QStringLiteral("sub_style")});
}

void MainWindow::fillAudioButtonMenu(QMenu* menu)
{
    fillTrackMenu(menu, QStringLiteral("audio"));
    menu->addSeparator();
    QMenu* devices = menu->addMenu(Icons::icon(QStringLiteral("volume")), L("Saída de som", "Output device"));
    fillAudioDeviceMenu(devices);
    addRegistered(menu, {QStringLiteral("eq"), QStringLiteral("normalize")});
}

void MainWindow::fillMoreMenu(QMenu* menu)
{
    // The menu is emptied first; otherwise every opening would append another copy of the entries.
    resetMenu(menu);
    addRegistered(menu, {QStringLiteral("ab_loop")});
    fillRepeatMenu(menu->addMenu(Icons::icon(QStringLiteral("repeat")), L("Repetir", "Repeat")));
    QMenu* chapters = menu->addMenu(Icons::icon(QStringLiteral("list")), L("Capítulos", "Chapters"));
    fillChaptersMenu(chapters);
    // The chapters submenu is always present but greyed out when there are none, so the menu
    // layout stays the same.
    chapters->setEnabled(!m_core->chapters().isEmpty());
    addRegistered(menu, {QStringLiteral("goto_time")});
    menu->addSeparator();
    fillAspectMenu(menu->addMenu(Icons::icon(QStringLiteral("aspect")), L("Proporção da tela", "Aspect ratio")));
    addRegistered(menu, {QStringLiteral("rotate"), QStringLiteral("mirror"), QStringLiteral("image_adjust"),
                         QStringLiteral("screenshot"), QStringLiteral("screenshot_subs")});
    menu->addSeparator();
    addRegistered(menu, {QStringLiteral("on_top"), QStringLiteral("media_info")});
}

void MainWindow::addDigitKeys()
{
    // Keys 0 to 9 jump to 0 %, 10 %, … 90 % of the file; for example, 7 seeks to 70 %.
    for (int i = 0; i <= 9; ++i) {
        auto* action = new QAction(this);
        // Qt::Key_0 to Qt::Key_9 are consecutive codes, so Key_0 + i is the key for digit i.
        action->setShortcut(QKeySequence(Qt::Key_0 + i));
        connect(action, &QAction::triggered, this, [this, i] {
            // Skipped when the length is zero or unknown, such as when nothing is loaded.
            if (m_core->duration() > 0)
                m_core->seekPercent(i * 10);
        });
        // Added to the window itself so the digit shortcuts work without any menu or button.
        addAction(action);
    }
}

// Commands reached by id go through the registry; an id nobody registered
// does nothing.
void MainWindow::triggerAction(const QString& id)
{
    // activate(Trigger) behaves like a click: a checkable action flips its check and emits
    // triggered.
    if (QAction* action = Actions::instance()->actions.value(id))
        action->activate(QAction::Trigger);
}

void MainWindow::seekFromBar(double position, bool dragging)
{
    // While dragging, mpv seeks to keyframes, which is faster; on release it seeks exactly to the
    // chosen time.
    const QString mode = dragging ? QStringLiteral("absolute+keyframes") : QStringLiteral("absolute+exact");
    // The position in seconds is sent with three decimals, so 12.3456 becomes "12.346".
    m_core->handle().commandAsync({QStringLiteral("seek"), QString::number(position, 'f', 3), mode}, 0);
}

void MainWindow::showSeekPreview(double time, const QPoint& anchor)
{
    QString chapter;
    // The last chapter in list order that starts at or before the hovered time wins; with chapters
    // at 0, 60 and 120 s, hovering 90 s gives the one at 60.
    for (const Chapter& c : m_core->chapters())
        if (c.time <= time)
            chapter = c.title;
    m_preview->showAt(anchor, App::formatTime(time), chapter);
    // Audio-only files, streams and paths no longer on disk get no picture, but the time and
    // chapter are still shown.
    if (!m_core->hasVideo() || m_core->isStream() || !QFileInfo::exists(m_currentPath)) {
        m_preview->clearImage();
        return;
    }
    // Moves under 0.8 s ask for no new frame; hovering 30.0 s and then 30.5 s sends only one
    // request.
    if (qAbs(time - m_previewTime) <= 0.8)
        return;
    m_previewTime = time;
    // As wide as the box shows it on its screen, in that screen's pixels,
    // and turned as the player turns it.
    Thumbnailer::instance()->requestPreview(m_currentPath, time, m_preview->imagePixelWidth(),
                                            m_core->userRotation());
}

void MainWindow::toggleFavorite()
{
    // With nothing loaded there is nothing to favorite.
    if (m_currentPath.isEmpty())
        return;
    Database* db = Database::instance();
    // The stored state is read, not the button's, so the button is set from the database.
    const bool was = db->isFavorite(m_currentPath);
    db->setFavorite(m_currentPath, !was);
    m_controlBar->setFavorite(!was, true);
    toast(was ? L("Removido dos favoritos", "Removed from favorites")
              : L("Adicionado aos favoritos", "Added to favorites"));
}

void MainWindow::saveQueueAsPlaylist(const QList<QString>& paths)
{
    // The dialog proposes "My queue" as the name.
    storeNewPlaylist(paths, L("Salvar fila como playlist", "Save queue as playlist"), L("Minha fila", "My queue"),
                     L("Playlist salva", "Playlist saved"));
}
