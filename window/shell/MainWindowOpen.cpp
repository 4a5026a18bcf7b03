// Opening media: the command line, a second start, the open dialogs, drops
// on the window and the two queue commands.
#include "MainWindow.h"

#include "App.h"
#include "Database.h"
#include "Lang.h"
#include "LaunchFeedback.h"
#include "LaunchIds.h"
#include "PlayerCore.h"
#include "SingleInstance.h"
#include "Widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <memory>

namespace {

const QString kLastDir = QStringLiteral("ui/lastDir");

// "file://localhost/x" names the file "file:///x" does; launchers send both.
QString localFileOf(QUrl url)
{
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    return url.toLocalFile();
}

bool isSubtitle(const QString& path)
{
    return App::subExts().contains(App::ext(path));
}

QString startFolder(const QString& fallback)
{
    return App::get(kLastDir, fallback).toString();
}

// "1 item adicionado à fila", "3 itens adicionados à fila".
QString queuedText(qsizetype n)
{
    return n == 1 ? L("1 item adicionado à fila", "1 item added to the queue")
                  : L("%1 itens adicionados à fila", "%1 items added to the queue").arg(n);
}

}  // namespace

QList<QString> MainWindow::collectMedia(const QList<QString>& paths)
{
    const MediaCollector::Result result = MediaCollector::collect(paths);
    tellLeftOut(result);
    return result.files;
}

// One notice for all that the readings of one opening left out. It stays
// at the head of the failure messages while its queue plays.
void MainWindow::tellLeftOut(const MediaCollector::Result& result)
{
    m_leftOut = result.notices.join(QStringLiteral(" · "));
    m_leftOutHead = result.files.value(0);
    if (!m_leftOut.isEmpty())
        warn(m_leftOut);
}

// Lists that hold playlist files are read on the collector's worker: what
// to do with their files is decided once they are there.
void MainWindow::collectThen(const QList<QString>& paths, const MediaCollector::Done& then)
{
    if (!m_collector)
        m_collector = new MediaCollector(this);
    m_collector->collectThen(paths, [this, then](const MediaCollector::Result& result) {
        tellLeftOut(result);
        then(result);
    });
}

void MainWindow::bringToFront()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::answerLaunch(const QList<QString>& args)
{
    const LaunchIds::Ids ids = LaunchIds::fromArguments(args);
    if (!ids.isEmpty())
        LaunchFeedback::answer(this, ids.startupId, ids.activationToken);
}

void MainWindow::openFromCommandLine(const QList<QString>& args, bool fromOtherInstance)
{
    if (waitForEngine([this, args, fromOtherInstance] { openFromCommandLine(args, fromOtherInstance); }))
        return;
    QList<QString> list;
    for (const QString& arg : args) {
        if (arg.startsWith(QLatin1String("--")))
            continue;
        list.append(arg.startsWith(QLatin1String("file:")) ? localFileOf(QUrl(arg)) : arg);
    }
    if (fromOtherInstance)
        bringToFront();
    const qint64 started = fromOtherInstance ? SingleInstance::startedIn(args) : SingleInstance::startedAt();
    collectThen(list, [this, fromOtherInstance, started, asked = !list.isEmpty()](const MediaCollector::Result& result) {
        // Files asked for that are all missing get a word, unless a
        // playlist's notice already said what was left out.
        if (result.files.isEmpty() && asked && result.notices.isEmpty())
            toast(L("Nada para abrir", "Nothing to open"));
        // Starts made at the same moment (a file manager starting the player
        // once per file) join the queue the first of them made, in the order
        // they were made, however long each took to come; a later start
        // replaces it.
        const bool joining = fromOtherInstance && started >= 0 && m_burstStart >= 0
                             && std::abs(started - m_burstStart) <= kJoinMs;
        if (!joining && !result.files.isEmpty())
            m_burstStart = started;
        openArguments(result.files, fromOtherInstance, joining, started);
    });
}

void MainWindow::openArguments(const QList<QString>& files, bool fromOtherInstance, bool joining, qint64 started)
{
    if (files.isEmpty())
        return;
    if (files.size() == 1 && isSubtitle(files.first()) && !m_core->isIdle()) {
        m_core->addSubtitle(files.first());
        return;
    }
    if (joining) {
        joinBurst(files, started);
        return;
    }
    const bool queue = App::get(QStringLiteral("general/openMode"), QStringLiteral("play"))
                           .toString() == QLatin1String("queue");
    m_burstParts = {{started, int(files.size())}};
    m_burstFiles = QSet<QString>(files.begin(), files.end());
    if (fromOtherInstance && queue && !m_core->isIdle()) {
        m_burstRow = int(m_core->queue().size());
        enqueue(files);
    } else {
        m_burstRow = 0;
        playFiles(files, 0);
    }
}

// A start joining the burst: its files, less those the burst holds (a file
// started twice by an impatient double click), go where its start time
// puts them. One made before the start that plays takes its place.
void MainWindow::joinBurst(const QList<QString>& files, qint64 started)
{
    QList<QString> fresh;
    for (const QString& file : files)
        if (!m_burstFiles.contains(file))
            fresh.append(file);
    if (fresh.isEmpty())
        return;
    m_burstFiles.unite(QSet<QString>(fresh.begin(), fresh.end()));
    int row = m_burstRow;
    int at = 0;
    for (; at < m_burstParts.size() && m_burstParts.at(at).started <= started; ++at)
        row += m_burstParts.at(at).count;
    m_burstParts.insert(at, {started, int(fresh.size())});
    // Behind the entry that plays it would never play: it goes next then.
    const int playing = m_core->playlistPos();
    const bool beforeHead = at == 0 && playing == m_burstRow;
    if (!beforeHead && playing >= row)
        row = playing + 1;
    m_core->insertInQueue(fresh, row);
    if (beforeHead)
        m_core->playIndex(row);
    toast(queuedText(fresh.size()));
}

void MainWindow::enqueue(const QList<QString>& paths)
{
    if (paths.isEmpty() || waitForEngine([this, paths] { enqueue(paths); }))
        return;
    m_core->enqueue(paths);
    toast(queuedText(paths.size()));
}

void MainWindow::playNext(const QList<QString>& paths)
{
    if (paths.isEmpty() || waitForEngine([this, paths] { playNext(paths); }))
        return;
    m_core->playNextInQueue(paths);
    toast(L("Vai tocar em seguida", "Playing next"));
}

void MainWindow::openFileDialog()
{
    QStringList patterns;
    for (const QStringList* list : {&App::videoExts(), &App::audioExts(), &App::playlistExts()})
        for (const QString& e : *list)
            patterns.append(QStringLiteral("*.") + e);
    const QString filter = L("Vídeos e músicas", "Videos and music") + QStringLiteral(" (")
                           + patterns.join(QLatin1Char(' ')) + QStringLiteral(");;")
                           + L("Todos os arquivos", "All files") + QStringLiteral(" (*)");
    const QString start =
        startFolder(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, L("Abrir arquivos", "Open files"), start, filter);
    if (chosen.isEmpty())
        return;
    App::set(kLastDir, QFileInfo(chosen.first()).absolutePath());
    collectThen(chosen, [this](const MediaCollector::Result& result) { playFiles(result.files, 0); });
}

void MainWindow::openFolderDialog()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, L("Abrir pasta", "Open folder"), startFolder(QString()), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    App::set(kLastDir, folder);
    collectThen({folder}, [this](const MediaCollector::Result& result) {
        if (result.files.isEmpty() && result.notices.isEmpty())
            toast(L("Nenhum vídeo ou música nessa pasta", "No videos or music in that folder"));
        else
            playFiles(result.files, 0);
    });
}

void MainWindow::openUrlDialog()
{
    QString prefill = QGuiApplication::clipboard()->text(QClipboard::Clipboard).trimmed();
    if (!prefill.contains(QLatin1String("://")))
        prefill.clear();
    bool ok = false;
    const QString text = askText(this, L("Abrir link", "Open link"),
                                 L("Endereço do vídeo, áudio, rádio ou lista (http, https, rtmp, rtsp, m3u8):",
                                   "Address of a video, audio, radio or playlist (http, https, rtmp, rtsp, m3u8):"),
                                 prefill, &ok);
    if (!ok || text.isEmpty())
        return;
    Database::instance()->ensureMedia(text, QStringLiteral("stream"), text);
    playFiles({text}, 0);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QList<QString> entries;
    for (const QUrl& url : event->mimeData()->urls())
        entries.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    if (entries.size() == 1 && isSubtitle(entries.first()) && !m_core->isIdle()) {
        m_core->addSubtitle(entries.first());
        toast(L("Legenda carregada", "Subtitle loaded"));
        return;
    }
    // The drop is taken when it gives files, or, when it holds playlists
    // read later, at once.
    const auto pending = std::make_shared<QDropEvent*>(event);
    const bool queue = event->modifiers() & Qt::ControlModifier;
    collectThen(entries, [this, queue, pending](const MediaCollector::Result& result) {
        if (result.files.isEmpty() && result.notices.isEmpty())
            toast(L("Nenhum vídeo ou música reconhecido", "No playable media found"));
        else if (queue)
            enqueue(result.files);
        else
            playFiles(result.files, 0);
        if (*pending && !result.files.isEmpty())
            (*pending)->acceptProposedAction();
        *pending = nullptr;
    });
    if (*pending)
        event->acceptProposedAction();
    *pending = nullptr;
}
