// Fullscreen, the mini player, keep-on-top and the application-wide input
// filter that leaves navigation keys to focused lists and fields.
#include "MainWindow.h"

#include "Actions.h"
#include "App.h"
#include "ControlBar.h"
#include "Lang.h"
#include "MpvHandle.h"
#include "MpvWidget.h"
#include "NowPlaying.h"
#include "PlayerCore.h"
#include "QueuePanel.h"
#include "Toast.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

const int kFullscreenMargin = 28;
const int kMiniMargin = 6;
const int kRestoreSettleMs = 400;   // a state the window manager reports may be a passing one
const int kSubtitleGap = 10;   // between the floating bar and the subtitles above it
const QSize kNormalMinimum(420, 260);
const QSize kMiniVideo(520, 292);
const QSize kMiniAudio(460, 220);

bool isListKey(int key)
{
    switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Delete: case Qt::Key_Home: case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool isSideKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right;
}

bool isFieldKey(int key)
{
    return isListKey(key) || isSideKey(key);
}

// Cards laid out in rows (a grid, or a strip that scrolls sideways) are
// walked with Left and Right as well; a column of rows is not.
bool isCardList(const QWidget* focus)
{
    const auto* list = qobject_cast<const QListView*>(focus);
    return list && (list->viewMode() == QListView::IconMode || list->flow() == QListView::LeftToRight);
}

// The sidebar's page entries move to the one above or below, and show its
// page, by Up and Down, as the entries of a list do.
bool isEntryOf(const QWidget* focus, const QButtonGroup* group)
{
    const auto* button = qobject_cast<const QAbstractButton*>(focus);
    return button && button->group() == group;
}

}  // namespace

void MainWindow::toggleFullscreen()
{
    setFullscreen(!m_fullscreen);
}

void MainWindow::setFullscreen(bool on)
{
    if (on == m_fullscreen)
        return;
    if (m_mini)
        toggleMini();
    // A picture may show a moment before its file is told loaded.
    if (on && m_currentPath.isEmpty() && !m_core->hasVideo())
        return;
    if (on)
        enterFullscreen();
    else
        leaveFullscreen();
    m_controlBar->setFullscreenState(on);
}

// The normal geometry is taken here: once fullscreen is left, a window
// manager still reports the screen's rectangle until it has answered.
void MainWindow::enterFullscreen()
{
    goToPage(QStringLiteral("player"));
    m_fullscreen = true;
    m_wasMaximized = isMaximized();
    m_normalGeometry = normalGeometry();
    m_normalFrame = frameGeometry();
    m_sidebar->hide();
    m_queuePanel->hide();
    menuBar()->hide();
    floatControlBar();
    updateOverlayGeometry();
    m_controlBar->show();
    m_controlBar->raise();
    showFullScreen();
    m_hideTimer.start();
}

void MainWindow::leaveFullscreen()
{
    m_fullscreen = false;
    dockControlBar();
    m_sidebar->show();
    menuBar()->show();
    m_queuePanel->setVisible(m_controlBar->queueButton->isChecked());
    if (m_wasMaximized) {
        showMaximized();
    } else {
        showNormal();
        setGeometry(m_normalGeometry);
    }
    if (m_video)
        m_video->setCursor(Qt::ArrowCursor);
}

// The transport bar leaves the window's layout and floats over the bottom
// of the player page.
void MainWindow::floatControlBar()
{
    centralWidget()->layout()->removeWidget(m_controlBar);
    m_controlBar->setParent(m_videoArea);
    m_controlBar->setOverlay(true);
    keepOverVideo(m_controlBar, 14);
}

void MainWindow::dockControlBar()
{
    m_controlBar->setOverlay(false);
    m_nowPlaying->setBottomInset(0);
    liftSubtitles();
    static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(m_controlBar);
    m_controlBar->show();
}

// From fullscreen the normal geometry is the one taken on entering it.
void MainWindow::toggleMini()
{
    const bool fromFullscreen = m_fullscreen;
    if (m_fullscreen)
        setFullscreen(false);
    if (m_mini) {
        leaveMini();
    } else if (!m_currentPath.isEmpty() || m_core->hasVideo()) {
        if (!fromFullscreen)
            m_normalGeometry = normalGeometry();
        enterMini();
    }
}

void MainWindow::leaveMini()
{
    const bool active = hasKeys();
    m_mini = false;
    setWindowFlag(Qt::FramelessWindowHint, false);
    setWindowFlag(Qt::WindowStaysOnTopHint, m_onTop);
    dockControlBar();
    m_nowPlaying->setCompact(false);
    m_sidebar->show();
    menuBar()->show();
    m_queuePanel->setVisible(m_controlBar->queueButton->isChecked());
    // The mini player lowered the minimum below the normal window's.
    setMinimumSize(kNormalMinimum);
    setGeometry(m_normalGeometry);
    show();
    if (m_wasMaximized)
        showMaximized();
    takeFocusBack(active);
}

void MainWindow::enterMini()
{
    const bool active = hasKeys();
    m_mini = true;
    m_wasMaximized = isMaximized();
    goToPage(QStringLiteral("player"));
    m_sidebar->hide();
    m_queuePanel->hide();
    menuBar()->hide();
    floatControlBar();
    m_nowPlaying->setCompact(true);
    if (m_wasMaximized)
        showNormal();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::FramelessWindowHint, true);
    const QSize size = m_core->hasVideo() ? kMiniVideo : kMiniAudio;
    // The audio player is lower than the normal window's minimum: without
    // this it would grow and hang off the bottom of the screen.
    setMinimumSize(size);
    const QRect area = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
    setGeometry(area.right() - size.width() - 24, area.bottom() - size.height() - 24, size.width(), size.height());
    show();
    takeFocusBack(active);
    updateOverlayGeometry();
    m_controlBar->show();
    m_controlBar->raise();
    if (m_core->hasVideo())
        hideOverlayControls();
}

// Full screen, maximized or minimized, told to the window manager again
// after the toolkit made the native window anew: asking the widget for its
// unchanged state would do nothing. A window manager takes the new window's
// first size, a full screen or maximized one, for its normal size: the
// normal geometry of the old window is given back when the window first
// returns to normal (changeEvent).
void MainWindow::restateWindow(const QRect& normal)
{
    const Qt::WindowStates states = windowState() & ~Qt::WindowActive;
    if (!windowHandle() || !states)
        return;
    windowHandle()->setWindowStates(states);
    if (states & (Qt::WindowFullScreen | Qt::WindowMaximized))
        m_restoreGeometry = normal;
}

// New flags make the toolkit build the native window anew, and the new one
// has no keyboard focus. A window manager gives it back by itself; without
// one nobody does, and the keys would do nothing. So the window asks for it.
bool MainWindow::hasKeys() const
{
    // The toolkit's active window is not set again for a window made anew
    // while it had the focus; the focus window is.
    return isActiveWindow() || (windowHandle() && QGuiApplication::focusWindow() == windowHandle());
}

void MainWindow::takeFocusBack(bool wasActive)
{
    if (wasActive)
        activateWindow();
}

void MainWindow::setOnTop(bool on)
{
    // A Wayland compositor keeps no client's window above the others (the
    // program asks for X11 where the session has XWayland): saying so beats
    // a check mark that does nothing.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (QAction* action = Actions::instance()->actions.value(QStringLiteral("on_top")))
            action->setChecked(false);
        toast(L("Este ambiente (Wayland) não deixa manter a janela sempre visível",
                "This desktop (Wayland) does not let a window stay on top"));
        return;
    }
    m_onTop = on;
    if (QAction* action = Actions::instance()->actions.value(QStringLiteral("on_top")))
        action->setChecked(on);
    if (!m_mini) {
        const bool active = hasKeys();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        show();
        takeFocusBack(active);
    }
    toast(on ? L("Sempre visível ligado", "Always on top on") : L("Sempre visível desligado", "Always on top off"));
}

void MainWindow::updateOverlayGeometry()
{
    if (!(m_fullscreen || m_mini) || m_controlBar->parentWidget() != m_videoArea)
        return;
    const int m = m_fullscreen ? kFullscreenMargin : kMiniMargin;
    const int h = m_controlBar->sizeHint().height();
    m_controlBar->setGeometry(m, m_videoArea->height() - h - m, m_videoArea->width() - 2 * m, h);
    m_nowPlaying->setBottomInset(h + 2 * m);   // the view keeps clear of the floating bar
    liftSubtitles();
}

// While the floating bar shows over the video, the subtitles stand above
// it, and go back to the user's place when it hides or the mode ends. The
// place is libmpv's "sub-pos", a share of the picture's height, which also
// moves the subtitle on screen at once and styled subtitles too; under it
// the subtitles keep their margin, counted in pixels of a picture 720 high.
void MainWindow::liftSubtitles()
{
    const int height = m_videoArea->height();
    const bool over = (m_fullscreen || m_mini) && m_controlBar->parentWidget() == m_videoArea
        && !m_controlBar->isHidden() && height > 0;
    const MpvHandle mpv = m_core->handle();
    const int own = std::max(App::get(QStringLiteral("subStyle/sub-pos"), 100).toInt(), 0);
    int lift = -1;
    if (over) {
        const double margin = App::get(QStringLiteral("subStyle/sub-margin-y"), 22).toInt() * height / 720.0;
        const double covered = height - m_controlBar->y() + kSubtitleGap - margin;
        lift = std::clamp(int(std::floor(100.0 - covered * 100.0 / height)), 0, own);
    }
    if (lift == m_subtitleLift)
        return;
    mpv.setInt("sub-pos", lift < 0 ? own : lift);
    m_subtitleLift = lift;
}

void MainWindow::showOverlayControls()
{
    if (!(m_fullscreen || m_mini))
        return;
    updateOverlayGeometry();
    m_controlBar->show();
    m_controlBar->raise();
}

void MainWindow::hideOverlayControls()
{
    if ((m_fullscreen || m_mini) && !m_controlBar->testAttribute(Qt::WA_UnderMouse) && !m_core->isPaused())
        m_controlBar->hide();
}

void MainWindow::onHideTimer()
{
    if (!onPlayerPage() || m_core->isPaused() || !m_core->hasVideo())
        return;
    if (m_controlBar->testAttribute(Qt::WA_UnderMouse) || QApplication::activePopupWidget()) {
        m_hideTimer.start();
        return;
    }
    if (m_video)
        m_video->setCursor(Qt::BlankCursor);
    hideOverlayControls();
}

// A click pauses only once no double click can follow; in the mini player
// a press and a drag move the window instead.
void MainWindow::onClickTimer()
{
    if (!m_mini && m_core->hasVideo())
        m_core->togglePause();
}

// Keys without modifiers that a focused list, field, slider, tab bar or
// sidebar entry uses itself are kept from the window's one-key shortcuts.
// The keypad flag is no modifier here: keypad arrows and Enter belong to
// the list as well.
bool MainWindow::keepKeyForFocus(const QKeyEvent* key) const
{
    const QWidget* focus = QApplication::focusWidget();
    Qt::KeyboardModifiers modifiers = key->modifiers();
    modifiers.setFlag(Qt::KeypadModifier, false);
    if (!focus || modifiers != Qt::NoModifier)
        return false;
    const int code = key->key();
    // A control the user went to by the keyboard uses the keys it knows:
    // Space presses a button or ticks a box, arrows walk a grid, a tab bar
    // or the sidebar, Left and Right move the volume slider. Where the focus
    // fell by itself, or after a click, Up and Down change the volume, Left
    // and Right seek and Space pauses.
    const bool byKeys = focusChosen(focus);
    const bool upDown = code == Qt::Key_Up || code == Qt::Key_Down;
    if (code == Qt::Key_Space)
        return byKeys && qobject_cast<const QAbstractButton*>(focus);
    if (isCardList(focus) && (upDown || isSideKey(code)))
        return byKeys || (upDown && focus == m_clickedFocus);
    if (isCardList(focus))
        return isFieldKey(code);
    if (qobject_cast<const QAbstractItemView*>(focus))
        return isListKey(code);
    if (qobject_cast<const QTabBar*>(focus))
        return byKeys && isSideKey(code);
    if (isEntryOf(focus, m_navGroup))
        return byKeys && upDown;
    if (qobject_cast<const QAbstractSpinBox*>(focus) || qobject_cast<const QComboBox*>(focus))
        return isFieldKey(code);
    if (focus == m_controlBar->volumeSlider)
        return byKeys && isSideKey(code);
    if (qobject_cast<const QSlider*>(focus))
        return isFieldKey(code);
    return false;
}

// The sidebar's entries pass the focus among themselves as they are walked:
// one chosen entry stands for the group.
bool MainWindow::focusChosen(const QWidget* focus) const
{
    return m_chosenFocus && (m_chosenFocus == focus || (isEntryOf(focus, m_navGroup) && isEntryOf(m_chosenFocus, m_navGroup)));
}

// Only a move made by the keyboard (Tab, a mnemonic, arrows within the
// sidebar) is the user's choice of a control; the toolkit passes the focus
// on by itself with the same reasons as Tab does, hence the key watched.
void MainWindow::noteFocusMove(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int code = static_cast<QKeyEvent*>(event)->key();
        m_tabPressed = code == Qt::Key_Tab || code == Qt::Key_Backtab;
        return;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::FocusIn || !widget)
        return;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    const bool tabbed = m_tabPressed && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
    if (tabbed || reason == Qt::ShortcutFocusReason)
        m_chosenFocus = widget;
    else if (widget != m_chosenFocus && !focusChosen(widget))
        m_chosenFocus = nullptr;
    m_clickedFocus = reason == Qt::MouseFocusReason ? widget : nullptr;
    m_tabPressed = false;
    showFocusRing(widget, focusChosen(widget));
}

// The style sheet rings a focused control only when the keyboard took the
// focus there: a ring where the toolkit put the focus would point at a
// control the user never chose, beside the page that is shown.
void MainWindow::showFocusRing(QWidget* widget, bool on)
{
    if (widget->property("keyFocus").toBool() == on)
        return;
    widget->setProperty("keyFocus", on);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// A focused button of the window is pressed by Return or Enter as well as
// by Space, which the play/pause shortcut takes. Space with a modifier
// (Alt+Space opens the window menu of many desktops) never presses one.
bool MainWindow::filterButtonKey(QObject* watched, const QKeyEvent* key) const
{
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button != QApplication::focusWidget() || button->window() != this)
        return false;
    Qt::KeyboardModifiers modifiers = key->modifiers();
    modifiers.setFlag(Qt::KeypadModifier, false);
    if (key->key() == Qt::Key_Space)
        return modifiers != Qt::NoModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
        return false;
    if (key->type() == QEvent::KeyPress && !key->isAutoRepeat())
        button->animateClick();
    return true;
}

// A press moves the window only once the pointer has gone the drag
// distance with the button held: clicks and double clicks stay with the
// view. Events pass here twice (application and object filter); both see
// the same state.
bool MainWindow::filterMiniPlayer(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            m_movePress = mouse->globalPosition().toPoint();
    } else if (type == QEvent::MouseButtonRelease) {
        m_movePress.reset();
    } else if (type == QEvent::MouseMove && m_movePress) {
        startMoveOnDrag(static_cast<QMouseEvent*>(event));
    }
    if (watched != m_nowPlaying)
        return false;
    if (type == QEvent::MouseButtonDblClick) {
        QTimer::singleShot(0, this, &MainWindow::toggleMini);
        return true;
    }
    if (type == QEvent::Enter)
        showOverlayControls();
    return false;
}

// Over a song in full screen or the mini player the bar comes back with the
// pointer, as over a video. Moves reach the filter for the widget under the
// pointer, whether or not it follows the mouse.
void MainWindow::noteMoveOverNowPlaying(QObject* watched)
{
    if (!(m_fullscreen || m_mini) || !m_controlBar->isHidden())
        return;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == m_nowPlaying || m_nowPlaying->isAncestorOf(widget)))
        showOverlayControls();
}

void MainWindow::startMoveOnDrag(const QMouseEvent* mouse)
{
    if (!(mouse->buttons() & Qt::LeftButton)) {
        m_movePress.reset();
        return;
    }
    const QPoint moved = mouse->globalPosition().toPoint() - *m_movePress;
    if (moved.manhattanLength() < QApplication::startDragDistance())
        return;
    m_movePress.reset();
    if (windowHandle())
        windowHandle()->startSystemMove();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!m_painted && type == QEvent::Paint)
        noteFirstPaint(watched, event);
    // A kept key is accepted, which stops the shortcut, and passed on: an
    // open list's own filter (a combo box's popup) chooses by Return here.
    if (type == QEvent::ShortcutOverride && keepKeyForFocus(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return false;
    }
    if (type == QEvent::KeyPress || type == QEvent::FocusIn)
        noteFocusMove(watched, event);
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && filterButtonKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    if (type == QEvent::Resize && watched == m_content) {
        m_toast->reposition();
    } else if (type == QEvent::Resize && watched == m_sidebar) {
        fitSidebar();
    } else if ((type == QEvent::Resize && watched == centralWidget())
               || ((type == QEvent::Show || type == QEvent::Hide) && watched == m_queuePanel)) {
        fitSidebarWidth();
        fitQueuePanel();
    } else if (type == QEvent::Resize && watched == m_videoArea) {
        updateOverlayGeometry();
        if (m_toast->parentWidget() == m_videoArea)
            m_toast->reposition();
    } else if ((type == QEvent::Show || type == QEvent::Hide) && watched == m_controlBar) {
        liftSubtitles();
    } else if (type == QEvent::Leave && watched == m_controlBar) {
        if (m_fullscreen || m_mini)
            m_hideTimer.start();
        return false;
    } else if (m_mini && (watched == m_video || watched == m_nowPlaying)) {
        if (filterMiniPlayer(watched, event))
            return true;
    }
    if (type == QEvent::MouseMove)
        noteMoveOverNowPlaying(watched);
    return QMainWindow::eventFilter(watched, event);
}

// The mini player sets its own geometry and keeps the normal one itself.
// Right after the native window was made anew, the window manager may
// report it normal for a moment before it takes the state asked for: the
// normal geometry is given back only when the window is still normal a
// moment later, so a passing report does not undo the state.
void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_restoreGeometry || !stateIsNormal())
        return;
    QTimer::singleShot(kRestoreSettleMs, this, [this] {
        if (!m_restoreGeometry || !stateIsNormal())
            return;
        if (!m_mini)
            setGeometry(*m_restoreGeometry);
        m_restoreGeometry.reset();
    });
}

bool MainWindow::stateIsNormal() const
{
    return !(windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
}
