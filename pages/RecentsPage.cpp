/*
 * Shows the playback history in three tabs (watched videos, played music, links and radios), each
 * a card list of at most 300 database history entries of the tab's kind, with an empty notice
 * stacked behind it for a tab without entries. refresh() rebuilds the whole model; it runs on
 * every tab change and, only while the page is visible, on the database's historyChanged. The tab
 * bar and a combo box keep the same index, and resizeEvent decides which of them shows. Activating
 * a card resumes it through the host; the context menu adds playing from the start and removal.
 */
#include "RecentsPage.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QVBoxLayout>
#include <QTextDocument>

#include "App.h"
#include "CardView.h"
#include "Database.h"
#include "ElidedLabel.h"
#include "Host.h"
#include "Icons.h"
#include "Lang.h"
#include "PageBody.h"
#include "Widgets.h"

namespace {
constexpr int kLow = 420;  // pages lower than this draw their rows closer
// The second line of a history row, before the date.
QString whereStopped(const HistoryItem& entry, const QString& kind)
{
    // A video row tells where it stopped only when its duration is known; with a duration of 0 it
    // falls through to the path at the end.
    if (kind == QLatin1String("video") && entry.duration > 0) {
        // A finished entry reads as watched to the end whatever position was stored.
        if (entry.finished)
            return L("Assistido até o fim", "Watched to the end");
        return L("Parou em %1 de %2", "Stopped at %1 of %2")
            .arg(App::formatTime(entry.position), App::formatTime(entry.duration));
    }
    // Music rows take artist and album from the library row for the path; a path the library lacks
    // gives an empty line, so the row shows only the separator and the date.
    if (kind == QLatin1String("audio")) {
        const std::optional<MediaItem> media = Database::instance()->mediaByPath(entry.path);
        if (!media)
            return QString();
        QString line = media->displayArtist();
        // The album is joined only when set, giving "Artist · Album" or just the artist.
        if (!media->album.isEmpty())
            line += QStringLiteral(" · ") + media->album;
        return line;
    }
    // Streams, and videos without a duration, show their path or address.
    return entry.path;
}
}  // namespace

// The clear button shows only its icon (the tool tip keeps the text) when
// the title and the whole button do not fit side by side; a list of the
// tabs' names stands in for the tabs when they do not fit. A short page
// draws its rows closer, so that the header keeps its height.
void RecentsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool low = height() < kLow;
    layout()->setContentsMargins(32, low ? 12 : 26, 32, low ? 4 : 10);
    layout()->setSpacing(low ? 6 : 12);
    const QString text = L("Limpar histórico", "Clear history");
    // The button's width less its text's advance is the icon with its padding; when the text was
    // already taken away the advance is zero, so the measure holds in either state.
    const int iconOnly = m_clear->sizeHint().width() - m_clear->fontMetrics().horizontalAdvance(m_clear->text());
    // Title, icon part, full text and 24 pixels of gap: with 200, 40 and 110 the need is 374, so a
    // room of 360 leaves the button with its icon only.
    const int need = m_title->sizeHint().width() + iconOnly + m_clear->fontMetrics().horizontalAdvance(text) + 24;
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const bool withText = room >= need;
    m_clear->setText(withText ? text : QString());
    m_clear->setToolTip(withText ? QString() : text);
    // The tab bar's size hint is read whether it is shown or hidden, so the choice can switch back
    // once the page grows.
    const bool narrow = room < m_tabs->sizeHint().width();
    m_tabs->setVisible(!narrow);
    m_tabPicker->setVisible(narrow);
}

RecentsPage::RecentsPage(Host* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 26, 32, 10);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    m_title = new ElidedLabel(L("Recentes", "Recent"));
    m_title->setObjectName(QStringLiteral("PageTitle"));
    header->addWidget(m_title, 1);
    // Kept in m_clear so that resizeEvent can take its text away and give it back.
    QPushButton* clear = makeButton(L("Limpar histórico", "Clear history"), QStringLiteral("trash"));
    m_clear = clear;
    header->addWidget(clear);
    layout->addLayout(header);

    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    m_tabs->addTab(L("Vídeos assistidos", "Watched videos"));
    m_tabs->addTab(L("Músicas ouvidas", "Played music"));
    // A tab's text takes "&" for a mnemonic: "&&" shows it.
    m_tabs->addTab(L("Links e rádios", "Links && radios"));
    layout->addWidget(m_tabs, 0, Qt::AlignLeft);
    // Stands in for the tabs where they do not fit.
    m_tabPicker = new QComboBox(this);
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabPicker->addItem(m_tabs->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&")));
    m_tabPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_tabPicker->hide();
    layout->addWidget(m_tabPicker, 0, Qt::AlignLeft);

    m_view = new CardView(CardDelegate::List, true);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_view);
    // On a low window the notice scrolls rather than lose its lines.
    auto* empty = new QScrollArea;
    empty->setFocusPolicy(Qt::NoFocus);
    empty->setWidgetResizable(true);
    empty->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    empty->setWidget(PageBody::shrinkable(
        emptyState(QStringLiteral("clock"), L("Nada por aqui ainda", "Nothing here yet"),
                   L("Tudo o que você assistir ou ouvir aparece aqui, com o ponto onde parou.",
                     "Everything you watch or listen to shows up here, with where you stopped."))));
    // Page 1 of the stack; refresh() shows it when the model has no rows.
    m_stack->addWidget(empty);
    layout->addWidget(m_stack, 1);

    connect(m_tabs, &QTabBar::currentChanged, this, &RecentsPage::refresh);
    // activated is sent only for a user's choice, so setting the picker from here never calls back
    // into the tabs.
    connect(m_tabs, &QTabBar::currentChanged, m_tabPicker, &QComboBox::setCurrentIndex);
    connect(m_tabPicker, &QComboBox::activated, m_tabs, &QTabBar::setCurrentIndex);
    connect(m_view, &CardView::activatedPath, this,
            [this](const QModelIndex& index) { m_host->playResume(index.data(PathRole).toString()); });
    connect(m_view, &CardView::menuRequested, this, &RecentsPage::showMenu);
    connect(clear, &QPushButton::clicked, this, &RecentsPage::clearTab);
    // A history change reported while the page is hidden does not rebuild the list here.
    connect(Database::instance(), &Database::historyChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    // Fills the first tab, videos, since no tab was chosen yet.
    refresh();
}

QString RecentsPage::currentKind() const
{
    // Any index other than 0 and 1, including -1 with no tab, gives "stream".
    switch (m_tabs->currentIndex()) {
    case 0:
        return QStringLiteral("video");
    case 1:
        return QStringLiteral("audio");
    default:
        return QStringLiteral("stream");
    }
}

QStandardItem* RecentsPage::makeRow(const HistoryItem& entry, const QString& kind) const
{
    auto* item = new QStandardItem(entry.displayTitle());
    item->setData(entry.path, PathRole);
    item->setData(kind, KindRole);
    if (kind == QLatin1String("video") && entry.duration > 0) {
        // A finished video counts as 1.0, and a position past the duration is held at 1.0.
        item->setData(entry.finished ? 1.0 : qMin(1.0, entry.position / entry.duration), ProgressRole);
        item->setData(QStringLiteral("hist"), ThumbTagRole);
        item->setData(entry.position, ThumbTimeRole);
        item->setData(App::formatTime(entry.duration), BadgeRole);
    }
    // The second line: where it stopped, a separator, then how long ago it was played.
    QString line = whereStopped(entry, kind) + QStringLiteral("   ·   ") + relativeDate(entry.last_played);
    // Only local paths are checked on disk; anything with a scheme such as "://" never gets the
    // missing-file note.
    if (!entry.path.contains(QStringLiteral("://")) && !QFile::exists(entry.path))
        line += L("   ·   arquivo não encontrado", "   ·   file not found");
    item->setData(line, SubtitleRole);
    item->setToolTip(Qt::convertFromPlainText(entry.path));   // a name with "<" is no markup
    return item;
}

void RecentsPage::refresh()
{
    const QString kind = currentKind();
    // Old rows go before the new ones come, so a tab switch never mixes kinds.
    m_view->model->clear();
    for (const HistoryItem& entry : Database::instance()->history(kind, 300))
        m_view->model->appendRow(makeRow(entry, kind));
    m_stack->setCurrentIndex(m_view->model->rowCount() == 0 ? 1 : 0);
}

void RecentsPage::showMenu(const QModelIndex& index, const QPoint& globalPos)
{
    const QString path = index.data(PathRole).toString();
    auto* menu = new QMenu(this);
    // Each action captures the path by value, so it stays valid after the row's index goes.
    menu->addAction(Icons::icon(QStringLiteral("play")), L("Continuar de onde parei", "Resume"), this,
                    [this, path] { m_host->playResume(path); });
    menu->addAction(Icons::icon(QStringLiteral("refresh")), L("Assistir do início", "Play from start"), this,
                    [this, path] { m_host->playFromStart(path); });
    menu->addAction(Icons::icon(QStringLiteral("x")), L("Remover do histórico", "Remove from history"), this,
                    [path] { Database::instance()->removeHistory(path); });
    // The host receives the path, the position and this menu with the page's own actions already
    // in it.
    m_host->showMediaMenu({path}, globalPos, menu);
}

void RecentsPage::clearTab()
{
    const QString kind = currentKind();
    // No is the default button, so Enter alone clears nothing.
    const auto answer = QMessageBox::question(this, L("Limpar histórico", "Clear history"),
                                              L("Apagar o histórico desta aba? Os arquivos não são apagados.",
                                                "Clear the history of this tab? Your files are not deleted."),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        Database::instance()->clearHistory(kind);
}
