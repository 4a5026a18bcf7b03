#include "MainWindow.h"

#include "MpvWidget.h"
#include "MusicPage.h"
#include "NowPlaying.h"
#include "PlayerCore.h"
#include "PlaylistsPage.h"
#include "RadiosPage.h"
#include "RecentsPage.h"
#include "SettingsPage.h"
#include "Toast.h"
#include "Updater.h"
#include "VideosPage.h"

#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>

// The start: the window shows with its sidebar, transport bar and Home
// page; the video, the tray, the desktop's media controls and the other
// pages come after its first picture, each in a turn of its own so that
// none holds the event loop long. A page asked for earlier is made at once.

namespace {

constexpr int kSettleAfterMs = 1000;
const char* const kLaterPages[] = {"videos", "music", "playlists", "recents", "radios", "settings"};
// The stack keeps the pages in the order of the sidebar's entries.
const char* const kStackOrder[] = {"home", "videos", "music", "playlists", "recents", "radios", "settings", "player"};

int stackRank(const QString& id)
{
    const auto* it = std::find_if(std::begin(kStackOrder), std::end(kStackOrder),
                                  [&id](const char* entry) { return id == QLatin1String(entry); });
    return int(it - std::begin(kStackOrder));
}

}  // namespace

// A window made on a running engine (the tests, the tools) is whole at once.
void MainWindow::buildWhole()
{
    buildVideo();
    for (const char* id : kLaterPages)
        pageFor(QLatin1String(id));
    buildTray();
    restoreSpeed();
    QTimer::singleShot(0, this, [this] {
        createMediaControls();
        m_settingsPage->refreshAudioDevices();
        m_startSettled = true;
        emit startSettled();
    });
}

void MainWindow::engineStarted()
{
    if (m_engineRunning)
        return;
    buildVideo();
    restoreSpeed();
    // What was asked for meanwhile (the command line's files, a second
    // start's, a click on Home) goes to the engine in the order it came.
    const QList<std::function<void()>> waiting = std::exchange(m_untilEngine, {});
    for (const std::function<void()>& request : waiting)
        request();
    // The rest waits until a file given at start has had its moment: its
    // first frame would otherwise wait behind the pages being made.
    QTimer::singleShot(kSettleAfterMs, this, &MainWindow::settleStep);
}

// True when the engine does not run yet: the request is kept until it does.
bool MainWindow::waitForEngine(std::function<void()> request)
{
    if (m_engineRunning)
        return false;
    m_untilEngine.append(std::move(request));
    return true;
}

// One piece of the rest per turn: the tray, the media controls, then each
// page not made yet.
void MainWindow::settleStep()
{
    if (!m_tray && !m_trayTried) {
        m_trayTried = true;
        buildTray();
    } else if (!m_mediaControls) {
        createMediaControls();
        if (m_settingsPage)
            m_settingsPage->refreshAudioDevices();
    } else {
        const char* const* next = std::find_if(std::begin(kLaterPages), std::end(kLaterPages),
                                              [this](const char* id) { return !m_pages.contains(QLatin1String(id)); });
        if (next == std::end(kLaterPages)) {
            m_startSettled = true;
            emit startSettled();
            return;
        }
        pageFor(QLatin1String(*next));
    }
    QTimer::singleShot(0, this, &MainWindow::settleStep);
}

// The video widget joins the window when a video first shows: a window
// that holds an OpenGL widget, even a hidden one, composites the whole of
// itself through OpenGL at every update, which costs more than the music
// playing. Until then the widget stands apart, its context and libmpv's
// render context made offscreen so that a video can start.
void MainWindow::buildVideo()
{
    m_video = new MpvWidget(m_core);
    m_video->setHomeWindow(this);
    m_video->grabFramebuffer();
    // Where the window cannot show the widget, libmpv finds no picture to
    // draw on and would fail each video whole, its sound with it: it
    // decodes the picture to nowhere instead, and the sound plays.
    if (!m_video->canShow())
        m_core->handle().set("vo", QStringLiteral("null"));
    connectVideo();
    // A notice shown meanwhile moves into a native window of its own: it
    // leaves its place in the window's picture first, or a copy stays there.
    const bool noticeShown = m_toast->isVisible();
    m_toast->hide();
    keepOverVideo(m_toast, 12);
    m_toast->setVisible(noticeShown);
    m_engineRunning = true;
}

QWidget* MainWindow::pageFor(const QString& id)
{
    if (QWidget* page = m_pages.value(id))
        return page;
    QWidget* page = buildPage(id);
    if (page)
        addPage(id, page);
    return page;
}

// Each page is made inside the stack: one made apart would be styled
// again, whole, as it joins the window.
QWidget* MainWindow::buildPage(const QString& id)
{
    if (id == QLatin1String("videos"))
        return m_videosPage = new VideosPage(this, m_stack);
    if (id == QLatin1String("music"))
        return m_musicPage = new MusicPage(this, m_stack);
    if (id == QLatin1String("playlists"))
        return m_playlistsPage = new PlaylistsPage(this, m_stack);
    if (id == QLatin1String("recents"))
        return m_recentsPage = new RecentsPage(this, m_stack);
    if (id == QLatin1String("radios"))
        return m_radiosPage = new RadiosPage(this, m_stack);
    if (id != QLatin1String("settings"))
        return nullptr;
    m_settingsPage = new SettingsPage(this, m_stack);
    connect(m_settingsPage, &SettingsPage::checkUpdatesRequested, this, [this] { m_updater->check(true); });
    connect(m_settingsPage, &SettingsPage::subtitleStyleRequested, this,
            [this] { triggerAction(QStringLiteral("sub_style")); });
    if (m_mediaControls)
        m_settingsPage->refreshAudioDevices();
    return m_settingsPage;
}

// A page made late takes its place in the stack and in the Tab chain all
// the same.
void MainWindow::addPage(const QString& id, QWidget* page)
{
    const int rank = stackRank(id);
    int index = 0;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        index += stackRank(it.key()) < rank ? 1 : 0;
    m_stack->insertWidget(index, page);
    m_pages.insert(id, page);
    orderTabChain();
}

MusicPage* MainWindow::musicPage()
{
    pageFor(QStringLiteral("music"));
    return m_musicPage;
}

void MainWindow::noteFirstPaint(QObject* watched, QEvent*)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return;
    m_painted = true;
    // After this paint the picture is flushed to the screen; then the rest.
    QTimer::singleShot(0, this, [this] { emit firstPainted(); });
}
