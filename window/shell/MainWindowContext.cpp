// The media menu of the pages, the video's context menu and the tray.
#include "MainWindow.h"

#include "Actions.h"
#include "App.h"
#include "ControlBar.h"
#include "Database.h"
#include "Icons.h"
#include "Lang.h"
#include "PlayerCore.h"
#include "PlaylistsPage.h"
#include "Widgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>

#include <chrono>

namespace {

// Adds the registered actions of these ids; an id nobody registered adds nothing.
void addRegistered(QMenu* menu, const QStringList& ids)
{
    // Looks each id up in the shared registry, so one QAction object can sit in this menu and in
    // others at the same time; the menu order is the order of the ids.
    for (const QString& id : ids)
        if (QAction* action = Actions::instance()->actions.value(id))
            menu->addAction(action);
}

// A name from the library as menu text: "&" stays a character, not a mnemonic.
QString menuText(const QString& name)
{
    // The argument is copied before the replace, so the caller's name is untouched; "Rock & Roll"
    // becomes "Rock && Roll", which QMenu draws as "Rock & Roll" instead of underlining the R.
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Milliseconds on a monotonic clock, so a change of the wall clock between two tray clicks cannot
// make their gap negative or huge; only the difference of two readings means anything.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void MainWindow::showMediaMenu(QList<QString> paths, QPoint globalPos, QMenu* extra)
{
    // The caller has handed extra over, so it goes whether a menu opens or not.
    if (paths.isEmpty()) {
        if (extra)
            extra->deleteLater();
        return;
    }
    QMenu menu;
    if (extra) {
        // The extra actions are added, not copied, so extra must still exist while exec runs; that
        // is why it is released only after exec returns.
        menu.addActions(extra->actions());
        menu.addSeparator();
    }
    addQueueEntries(&menu, paths);
    addPlaylistMenu(&menu, paths);
    // The favorite and file entries need a single item, and a URL gets no folder or path entries
    // because it has no local folder.
    if (paths.size() == 1) {
        addFavoriteEntry(&menu, paths.first());
        if (!App::isUrl(paths.first()))
            addFileEntries(&menu, paths.first());
    }
    // exec blocks until the menu closes, and a chosen entry's lambda runs before it returns, so
    // the stack menu outlives every click on it.
    menu.exec(globalPos);
    if (extra)
        extra->deleteLater();
}

// Each lambda keeps its own copy of the paths; Play starts the list at its first item.
void MainWindow::addQueueEntries(QMenu* menu, const QList<QString>& paths)
{
    connect(menu->addAction(Icons::icon(QStringLiteral("play")), L("Tocar", "Play")),
            &QAction::triggered, this, [this, paths] { playFiles(paths, 0); });
    connect(menu->addAction(Icons::icon(QStringLiteral("next")), L("Tocar em seguida", "Play next")),
            &QAction::triggered, this, [this, paths] { playNext(paths); });
    connect(menu->addAction(Icons::icon(QStringLiteral("queue")), L("Adicionar à fila", "Add to queue")),
            &QAction::triggered, this, [this, paths] { enqueue(paths); });
}

// "New playlist…" is always there; the separator and the stored playlists follow only when the
// database returns at least one.
void MainWindow::addPlaylistMenu(QMenu* menu, const QList<QString>& paths)
{
    QMenu* sub = menu->addMenu(Icons::icon(QStringLiteral("playlist")),
                               L("Adicionar à playlist", "Add to playlist"));
    connect(sub->addAction(Icons::icon(QStringLiteral("plus")), L("Nova playlist…", "New playlist…")),
            &QAction::triggered, this, [this, paths] { createPlaylistFrom(paths); });
    const QList<Playlist> lists = Database::instance()->playlists();
    if (lists.isEmpty())
        return;
    sub->addSeparator();
    for (const Playlist& list : lists) {
        // Each entry captures its own Playlist copy, and the bool from addToPlaylist chooses
        // between the toast and the warning.
        connect(sub->addAction(menuText(list.name)), &QAction::triggered, this, [this, list, paths] {
            if (Database::instance()->addToPlaylist(list.id, paths))
                toast(L("Adicionado a \"%1\"", "Added to \"%1\"").arg(list.name));
            else
                warn(PlaylistsPage::storeFailed());
        });
    }
}

void MainWindow::createPlaylistFrom(const QList<QString>& paths)
{
    // An empty proposed name opens the dialog blank.
    storeNewPlaylist(paths, L("Nova playlist", "New playlist"), QString(), L("Playlist criada", "Playlist created"));
}

// Asks for a name and stores the paths under it; a failed write stores
// nothing, not even an empty list, and says so rather than claim success.
void MainWindow::storeNewPlaylist(const QList<QString>& paths, const QString& title, const QString& proposed,
                                  const QString& doneText)
{
    bool ok = false;
    // Cancelling (ok false) or confirming an empty name ends here without a notice.
    const QString name = askText(this, title, L("Nome:", "Name:"), proposed, &ok);
    if (!ok || name.isEmpty())
        return;
    // Only a result above zero counts as a created playlist; zero or a negative value takes the
    // warning path.
    if (Database::instance()->createPlaylist(name, paths) > 0)
        toast(doneText);
    else
        warn(PlaylistsPage::storeFailed());
}

void MainWindow::addFavoriteEntry(QMenu* menu, const QString& path)
{
    // The state is read once; the icon shows what the click will make of it.
    const bool favorite = Database::instance()->isFavorite(path);
    QAction* action = favorite
        ? menu->addAction(Icons::icon(QStringLiteral("heart")), L("Tirar dos favoritos", "Remove from favorites"))
        : menu->addAction(Icons::icon(QStringLiteral("heart-filled")), L("Favoritar", "Add to favorites"));
    // The state read when the menu was built is captured, so the click always writes its opposite,
    // even if it changed while the menu was open.
    connect(action, &QAction::triggered, this, [this, path, favorite] {
        Database::instance()->setFavorite(path, !favorite);
        // The control bar's heart follows only when the entry is the file now playing.
        if (path == m_currentPath)
            m_controlBar->setFavorite(!favorite, true);
    });
}

void MainWindow::addFileEntries(QMenu* menu, const QString& path)
{
    menu->addSeparator();
    // Opens the containing folder with the desktop's handler, not the file itself; a relative path
    // is resolved against the working directory.
    connect(menu->addAction(Icons::icon(QStringLiteral("folder")), L("Abrir pasta do arquivo", "Show in folder")),
            &QAction::triggered, this,
            [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); });
    // On Windows C:/a/b.mkv is copied as C:\a\b.mkv; elsewhere the separators stay as they are.
    connect(menu->addAction(Icons::icon(QStringLiteral("link")), L("Copiar caminho", "Copy path")),
            &QAction::triggered, this,
            [path] { QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path), QClipboard::Clipboard); });
}

QMenu* MainWindow::buildContextMenu()
{
    // Built new on each call with the state of that moment; the caller owns it and must delete it
    // after exec.
    auto* menu = new QMenu(this);
    addRegistered(menu, {QStringLiteral("play_pause"), QStringLiteral("next"), QStringLiteral("prev")});
    menu->addSeparator();
    // The title shows the speed read at build time, formatted by App::formatSpeed.
    fillSpeedMenu(menu->addMenu(Icons::icon(QStringLiteral("speed")),
                                L("Velocidade (%1)", "Speed (%1)").arg(App::formatSpeed(m_core->speed()))));
    addTrackSubmenus(menu);
    fillAspectMenu(menu->addMenu(Icons::icon(QStringLiteral("aspect")), L("Proporção", "Aspect")));
    // A file without chapters gets no chapters submenu at all.
    if (!m_core->chapters().isEmpty())
        fillChaptersMenu(menu->addMenu(Icons::icon(QStringLiteral("list")), L("Capítulos", "Chapters")));
    menu->addSeparator();
    addRegistered(menu, {QStringLiteral("ab_loop"), QStringLiteral("rotate"), QStringLiteral("mirror"),
                         QStringLiteral("image_adjust"), QStringLiteral("screenshot"), QStringLiteral("media_info")});
    menu->addSeparator();
    addRegistered(menu, {QStringLiteral("fullscreen"), QStringLiteral("mini"), QStringLiteral("on_top")});
    return menu;
}

// Subtitles, the secondary subtitle and audio, each filled once now.
void MainWindow::addTrackSubmenus(QMenu* menu)
{
    const QIcon captions = Icons::icon(QStringLiteral("captions"));
    QMenu* subs = menu->addMenu(captions, L("Legenda", "Subtitles"));
    fillTrackMenu(subs, QStringLiteral("sub"));
    subs->addSeparator();
    addRegistered(subs, {QStringLiteral("sub_load"), QStringLiteral("sub_style")});
    fillSecondarySubMenu(menu->addMenu(captions, L("Segunda legenda", "Secondary subtitle")));
    QMenu* audio = menu->addMenu(Icons::icon(QStringLiteral("audio")), L("Áudio", "Audio"));
    fillTrackMenu(audio, QStringLiteral("audio"));
    audio->addSeparator();
    addRegistered(audio, {QStringLiteral("eq"), QStringLiteral("normalize")});
}

void MainWindow::buildTray()
{
    // Without a system tray nothing is created and none of the tray members is set here.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(Icons::appIcon(), this);
    m_tray->setToolTip(QStringLiteral("Orvel"));
    m_trayMenu = new QMenu(this);
    connect(m_trayMenu->addAction(Icons::icon(QStringLiteral("home")), L("Mostrar janela", "Show window")),
            &QAction::triggered, this, &MainWindow::bringToFront);
    m_trayMenu->addSeparator();
    addRegistered(m_trayMenu, {QStringLiteral("play_pause"), QStringLiteral("prev"), QStringLiteral("next")});
    m_trayMenu->addSeparator();
    addRegistered(m_trayMenu, {QStringLiteral("quit")});
    // The tray menu is parented to the window, so the window, not the tray icon, owns it.
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onTrayActivated(reason); });
    m_tray->show();
}

void MainWindow::onTrayActivated(int reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // The time is stamped before toggling, so a DoubleClick that follows can tell whether this
        // Trigger was its first click.
        m_trayTriggerMs = steadyMs();
        toggleFromTray();
        break;
    case QSystemTrayIcon::DoubleClick: {
        // XEmbed trays send Trigger for the first click of a double click:
        // the pair is one activation, not a hide followed by a show.
        const bool pair = m_trayTriggerMs >= 0 && steadyMs() - m_trayTriggerMs <= QApplication::doubleClickInterval();
        // Cleared so a later DoubleClick cannot pair with this old Trigger.
        m_trayTriggerMs = -1;
        if (!pair)
            toggleFromTray();
        break;
    }
    case QSystemTrayIcon::MiddleClick:
        // A middle click pauses or resumes without touching the window.
        m_core->togglePause();
        break;
    default:
        break;
    }
}

// Hides a window the user sees; otherwise brings it back in its own state
// (maximized, fullscreen or mini player stay so).
void MainWindow::toggleFromTray()
{
    // A minimized window counts as not seen, so a tray click restores it instead of hiding it.
    if (isVisible() && !isMinimized())
        hide();
    else
        bringToFront();
}
