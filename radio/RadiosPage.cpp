/*
 * The radio and TV page: a sidebar of sections (discover, saved radios, one per imported group)
 * beside a main column with a directory search bar, a status line and a card list. Showing a
 * section fills m_stations and the view's model in the same row order, and playing, the station
 * menu and logos all map a view row back to m_stations by that index. Database's stationsChanged
 * rebuilds the sections and shows the current one again. IPTV lists are read on a one-thread pool
 * and stored back on the GUI thread.
 */
#include "RadiosPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QResizeEvent>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

#include "CardView.h"
#include "Database.h"
#include "ElidedLabel.h"
#include "FitRowsDelegate.h"
#include "Host.h"
#include "HostCheck.h"
#include "Icons.h"
#include "Lang.h"
#include "LogoDecoder.h"
#include "TextCleaner.h"
#include "Widgets.h"

namespace {
// Roles on the section items. KeyData holds "discover", "mine" or "group". GroupData holds the
// group name as stored, which can differ from the cleaned text shown.
constexpr int KeyData = Qt::UserRole + 2;
constexpr int GroupData = Qt::UserRole + 10;

QListWidgetItem* sectionItem(const QString& text, const QString& icon, const QString& key,
                             const QString& group = QString())
{
    auto* item = new QListWidgetItem(Icons::icon(icon, QColor("#2bd9fe"), QColor("#2bd9fe")), text);
    item->setData(KeyData, key);
    item->setData(GroupData, group);
    item->setToolTip(text);
    return item;
}

// A rename or a different URL makes two stations differ even when their ids match.
bool sameStation(const Station& a, const Station& b)
{
    return a.id == b.id && a.url == b.url && a.name == b.name;
}
}

RadiosPage::RadiosPage(Host* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    m_net = new QNetworkAccessManager(this);
    // One thread runs imports one at a time, in the order they were started.
    m_importPool.setMaxThreadCount(1);
    m_logoDecoder = new LogoDecoder(this);
    m_hosts = new HostCheck(this);
    connect(m_hosts, &HostCheck::checked, this, &RadiosPage::hostChecked);
    m_logoCache.setMaxCost(kLogoCacheKb);
    m_logoTimer = new QTimer(this);
    m_logoTimer->setSingleShot(true);
    // A zero-interval single-shot timer fires once control returns to the event loop, so scroll,
    // range and resize changes in one pass give one loadVisibleLogos() call.
    m_logoTimer->setInterval(0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildSidebar(), 0);
    layout->addWidget(buildMain(), 1);
    // The connections need the widgets both build calls create. refresh() then selects a section,
    // which for discover starts a search.
    connectAll();
    refresh();
}

// The column keeps its width while it takes at most two fifths of the page;
// then it narrows, and a narrow column keeps the buttons' icons only (the
// tool tip has the text).
void RadiosPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A 500-pixel page caps the column at 200 pixels. Button texts stay only while the column
    // keeps at least three quarters of kSidebarWidth.
    m_side->setFixedWidth(qMin(kSidebarWidth, width() * 2 / 5));
    const bool roomy = m_side->width() >= kSidebarWidth * 3 / 4;
    const QString texts[] = {L("Adicionar por link", "Add by link"), L("Importar lista IPTV", "Import IPTV list")};
    QPushButton* buttons[] = {m_add, m_import};
    for (int i = 0; i < 2; ++i)
        showButtonText(buttons[i], texts[i], roomy);
    fitShortPage();
    scheduleLogos();
}

// A short or narrow page gives up its spacing first; the search row then
// stacks its controls, and the column scrolls (never sideways) when even
// that is too tall.
void RadiosPage::fitShortPage()
{
    const bool shortPage = height() < kShortPage;
    m_side->layout()->setContentsMargins(16, shortPage ? 8 : 26, 16, shortPage ? 8 : 16);
    m_side->layout()->setSpacing(shortPage ? 4 : 10);
    const int mainWidth = width() - m_side->width();
    // The main width is what the column leaves. Below kNarrowMain the side margins shrink from 32
    // to 12, and the search row is set to stack at 424.
    const int side = mainWidth < kNarrowMain ? 12 : 32;
    m_mainColumn->setContentsMargins(side, shortPage ? 8 : 26, side, shortPage ? 4 : 10);
    m_mainColumn->setSpacing(shortPage ? 6 : 12);
    m_searchRow->setDirection(mainWidth < kNarrowMain ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

QWidget* RadiosPage::buildSidebar()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("SubSidebar"));
    column->setAttribute(Qt::WA_StyledBackground);
    // This is only the starting width; resizeEvent() sets it again on every resize.
    column->setFixedWidth(kSidebarWidth);
    m_side = column;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(16, 26, 16, 16);
    v->setSpacing(10);
    auto* title = new ElidedLabel(L("Rádios e TV", "Radio & TV"));
    title->setObjectName(QStringLiteral("PageTitle"));
    v->addWidget(title);
    auto* add = makeButton(L("Adicionar por link", "Add by link"), QStringLiteral("link"), true);
    auto* import = makeButton(L("Importar lista IPTV", "Import IPTV list"), QStringLiteral("upload"));
    m_add = add;
    m_import = import;
    connect(add, &QPushButton::clicked, this, &RadiosPage::addByLink);
    connect(import, &QPushButton::clicked, this, &RadiosPage::importDialog);
    v->addWidget(add);
    v->addWidget(import);
    m_sections = new QListWidget;
    m_sections->setIconSize(QSize(18, 18));
    m_sections->setItemDelegate(new FitRowsDelegate(m_sections));
    m_sections->setTextElideMode(Qt::ElideRight);
    m_sections->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sections->setStyleSheet(QStringLiteral(
        "QListWidget { border: none; background: transparent; } "
        "QListWidget::item { padding: 9px 8px; border-radius: 8px; }"
        "QListWidget::item:selected { background: #183049; }"));
    // Right clicks go to openSectionMenu(), which only acts on group items.
    m_sections->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(m_sections, 1);
    return column;
}

QWidget* RadiosPage::buildMain()
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* area = new QWidget;
    auto* v = new QVBoxLayout(area);
    m_mainColumn = v;
    v->setContentsMargins(32, 26, 32, 10);
    v->setSpacing(12);
    m_searchBar = new QWidget;
    auto* bar = new QHBoxLayout(m_searchBar);
    m_searchRow = bar;
    bar->setContentsMargins(0, 0, 0, 0);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setPlaceholderText(L("Buscar rádio por nome, cidade ou estilo (ex.: sertanejo, jovem pan, rock)…",
                                       "Search radios by name, city or style…"));
    m_searchEdit->setClearButtonEnabled(true);
    m_countryBox = new QComboBox;
    // Item data is a country code; the "all countries" item carries an empty string.
    m_countryBox->addItem(L("Brasil", "Brazil"), QStringLiteral("BR"));
    m_countryBox->addItem(QStringLiteral("Portugal"), QStringLiteral("PT"));
    m_countryBox->addItem(L("Estados Unidos", "United States"), QStringLiteral("US"));
    m_countryBox->addItem(L("Todos os países", "All countries"), QString());
    auto* go = makeButton(L("Buscar", "Search"), QStringLiteral("search"), true);
    connect(go, &QPushButton::clicked, this, &RadiosPage::search);
    bar->addWidget(m_searchEdit, 1);
    m_countryBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->addWidget(m_countryBox);
    bar->addWidget(go);
    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("Muted"));
    m_statusLabel->setWordWrap(true);
    m_view = new CardView(CardDelegate::List, false);
    v->addWidget(m_searchBar);
    v->addWidget(m_statusLabel);
    m_view->setMinimumHeight(120);   // a few rows; a shorter page scrolls
    v->addWidget(m_view, 1);
    scroll->setWidget(area);
    return scroll;
}

void RadiosPage::connectAll()
{
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &RadiosPage::search);
    // Connected only after buildMain() has added the items, so filling the box starts no search.
    connect(m_countryBox, &QComboBox::currentIndexChanged, this, &RadiosPage::search);
    connect(m_sections, &QListWidget::currentRowChanged, this, &RadiosPage::selectSection);
    connect(m_view, &CardView::activatedPath, this, &RadiosPage::playIndex);
    connect(m_view, &CardView::menuRequested, this, &RadiosPage::openStationMenu);
    connect(m_sections, &QListWidget::customContextMenuRequested, this, &RadiosPage::openSectionMenu);
    connect(Database::instance(), &Database::stationsChanged, this, &RadiosPage::refresh);
    // Pictures come back from the decoder's workers; those for a page that
    // is gone go with its queue.
    connect(m_logoDecoder, &LogoDecoder::decoded, this, &RadiosPage::logoDecoded, Qt::QueuedConnection);
    // Scrolling, and a view that grows or shrinks, bring other rows into view.
    connect(m_logoTimer, &QTimer::timeout, this, &RadiosPage::loadVisibleLogos);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RadiosPage::scheduleLogos);
    connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &RadiosPage::scheduleLogos);
}

void RadiosPage::refresh()
{
    // currentRow() is -1 before the first fill, so the row falls back to 0.
    const int row = qMax(0, m_sections->currentRow());
    {
        // Blocking keeps clear() and addItem() from calling selectSection() with passing rows; it
        // runs once, at 539.
        const QSignalBlocker blocker(m_sections);
        m_sections->clear();
        m_sections->addItem(sectionItem(L("Descobrir rádios", "Discover radios"), QStringLiteral("globe"),
                                        QStringLiteral("discover")));
        m_sections->addItem(sectionItem(L("Minhas rádios", "My radios"), QStringLiteral("heart-filled"),
                                        QStringLiteral("mine")));
        const QStringList groups = Database::instance()->stationGroups();
        // Groups stored before their names were cleaned are shown cleaned too.
        for (const QString& group : groups)
            m_sections->addItem(sectionItem(TextCleaner::line(group, kMaxGroupName), QStringLiteral("tv"),
                                            QStringLiteral("group"), group));
        // When a group has gone, the old row can lie past the end. For example, row 4 in a list
        // that now has 4 items becomes row 3.
        m_sections->setCurrentRow(qMin(row, m_sections->count() - 1));
    }
    selectSection(m_sections->currentRow());
}

QString RadiosPage::currentKey() const
{
    const QListWidgetItem* item = m_sections->currentItem();
    return item ? item->data(KeyData).toString() : QString();
}

void RadiosPage::selectSection(int row)
{
    const QListWidgetItem* item = m_sections->item(row);
    if (!item)
        return;
    const QString key = item->data(KeyData).toString();
    // Only the discover section searches the directory, so only it shows the bar.
    m_searchBar->setVisible(key == QLatin1String("discover"));
    if (key == QLatin1String("mine")) {
        showMine();
    } else if (key != QLatin1String("discover")) {
        showGroup(item->data(GroupData).toString());
    } else if (m_found.isEmpty()) {
        search();
    } else {
        // Earlier directory results come back as they were, without a new request.
        setStatus(m_discoverStatus);
        showStations(m_found);
    }
}

void RadiosPage::showMine()
{
    const QList<Station> list = Database::instance()->stations(QStringLiteral("radio"));
    setStatus(list.isEmpty()
        ? L("Nenhuma rádio salva. Use \"Descobrir rádios\" e clique com o botão direito para salvar, "
            "ou adicione por link.",
            "No saved radios yet. Use Discover and right-click to save, or add by link.")
        : list.size() == 1 ? L("1 rádio", "1 radio") : L("%1 rádios", "%1 radios").arg(list.size()));
    showStations(list);
}

void RadiosPage::showGroup(const QString& group)
{
    const QList<Station> list = Database::instance()->stations(group);
    setStatus(channelCount(int(list.size())));
    showStations(list);
}

QString RadiosPage::channelCount(int count)
{
    return count == 1 ? L("1 canal", "1 channel") : L("%1 canais", "%1 channels").arg(count);
}

void RadiosPage::setStatus(const QString& text)
{
    m_statusLabel->setText(text);
}

void RadiosPage::showStations(const QList<Station>& list)
{
    m_stations = list;
    // Runs before the model is cleared, while the old rows still exist.
    dropQueuedLogos();
    m_view->model->clear();
    QList<QStandardItem*> items;
    items.reserve(list.size());
    for (const Station& station : list) {
        auto* item = new QStandardItem(station.name);
        item->setData(station.url, PathRole);
        item->setData(QStringLiteral("stream"), KindRole);
        // A station without tags shows its URL under the name.
        item->setData(station.tags.isEmpty() ? station.url : station.tags, SubtitleRole);
        item->setData(station.url, Qt::ToolTipRole);
        item->setEditable(false);
        items.append(item);
    }
    m_view->model->invisibleRootItem()->appendRows(items);
    // Called directly, not through the timer, so logos of the first visible rows are asked for
    // right away.
    loadVisibleLogos();
}

void RadiosPage::playIndex(const QModelIndex& index)
{
    const int row = index.row();
    // The index can come from rows that no longer match m_stations.
    if (row < 0 || row >= m_stations.size())
        return;
    playStation(m_stations.at(row), row);
}

// The whole shown list becomes the queue when the row still holds the
// station; a station whose row was rebuilt away plays alone.
void RadiosPage::playStation(const Station& station, int row)
{
    Database::instance()->ensureMedia(station.url, QStringLiteral("stream"), station.name);
    const bool inList = row >= 0 && row < m_stations.size() && sameStation(m_stations.at(row), station);
    QList<QString> urls;
    QList<QString> names;
    if (inList) {
        for (const Station& s : std::as_const(m_stations)) {
            urls.append(s.url);
            names.append(s.name);
        }
    } else {
        urls = {station.url};
        names = {station.name};
    }
    // The whole list plays from the clicked row; a lone station starts at 0.
    m_host->playFiles(urls, inList ? row : 0, names, true);
    m_host->toast(L("Conectando: ", "Connecting: ") + station.name);
}

void RadiosPage::openStationMenu(const QModelIndex& index, const QPoint& globalPos)
{
    const int row = index.row();
    if (row < 0 || row >= m_stations.size())
        return;
    // Copied because a rebuild while the menu is open replaces m_stations.
    const Station station = m_stations.at(row);
    // The menu is modal and the rows may be rebuilt while it is open: every
    // entry works on this copy, and runs once the menu has closed.
    std::function<void()> chosen;
    QMenu menu(this);
    auto add = [&](const QString& text, const char* icon, std::function<void()> run) {
        QAction* action = menu.addAction(Icons::icon(QString::fromLatin1(icon)), text);
        // Triggering only records the entry. chosen and the menu both live in this call, so the
        // reference stays valid until exec() returns.
        connect(action, &QAction::triggered, &menu, [&chosen, run] { chosen = run; });
    };
    // The row goes along so playStation() can tell whether that row still holds this station.
    add(L("Tocar", "Play"), "play", [=] { playStation(station, row); });
    // A station with an id below 1 has no stored record (a directory result), so it can only be
    // saved. Stored stations get favorite, rename and delete.
    if (station.id < 1) {
        add(L("Salvar nas favoritas", "Save to favorites"), "heart-filled", [=] { saveFromDirectory(station); });
    } else {
        const qint64 id = station.id;
        const bool fav = station.favorite;
        add(fav ? L("Tirar dos favoritos", "Unfavorite") : L("Favoritar", "Favorite"),
            fav ? "heart" : "heart-filled", [=] { Database::instance()->setStationFavorite(id, !fav); });
        add(L("Renomear", "Rename"), "edit", [=] { renameStation(station); });
        add(L("Excluir", "Delete"), "trash", [=] { Database::instance()->deleteStation(id); });
    }
    menu.exec(globalPos);
    if (chosen)
        chosen();
}

void RadiosPage::saveFromDirectory(Station station)
{
    station.favorite = true;
    station.grp = QStringLiteral("radio");
    // A URL already stored is not saved again, but the toast shows either way.
    if (!Database::instance()->hasStationUrl(station.url))
        Database::instance()->saveStation(station);
    m_host->toast(L("Rádio salva nas favoritas", "Radio saved to favorites"));
}

void RadiosPage::renameStation(Station station)
{
    bool ok = false;
    const QString name = askText(this, L("Renomear", "Rename"), L("Nome:", "Name:"), station.name, &ok);
    // Cancelling, or clearing the name, keeps the old name.
    if (!ok || name.isEmpty())
        return;
    station.name = name;
    Database::instance()->saveStation(station);
}

void RadiosPage::openSectionMenu(const QPoint& pos)
{
    const QListWidgetItem* item = m_sections->itemAt(pos);
    if (!item || item->data(KeyData).toString() != QLatin1String("group"))
        return;
    // The stored name identifies the group to delete; the shown text only goes into the question.
    const QString group = item->data(GroupData).toString();
    const QString shown = item->text();
    bool remove = false;
    QMenu menu(this);
    QAction* action = menu.addAction(Icons::icon(QStringLiteral("trash")), L("Remover lista", "Remove list"));
    connect(action, &QAction::triggered, &menu, [&remove] { remove = true; });
    menu.exec(m_sections->viewport()->mapToGlobal(pos));
    if (!remove)
        return;
    // The name comes from an imported file: shown as written, never as markup.
    QMessageBox box(QMessageBox::Question, L("Remover lista", "Remove list"),
                    L("Remover a lista \"%1\"?", "Remove list \"%1\"?").arg(shown), QMessageBox::Yes | QMessageBox::No,
                    this);
    box.setTextFormat(Qt::PlainText);
    // No is the default, so pressing Enter without choosing keeps the list.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() == QMessageBox::Yes)
        Database::instance()->deleteStationGroup(group);
}

void RadiosPage::addByLink()
{
    const QString title = L("Adicionar rádio ou canal", "Add radio or channel");
    bool ok = false;
    const QString link =
        askText(this, title, L("Link do stream (http/https, m3u, m3u8):", "Stream link (http/https, m3u, m3u8):"),
                QString(), &ok);
    if (!ok || link.isEmpty())
        return;
    // The host as the user reads it: Qt keeps the ACE form for names outside
    // its list of trusted top-level domains.
    const QString host = QUrl::fromAce(QUrl(link).host(QUrl::FullyEncoded).toLatin1(), QUrl::IgnoreIDNWhitelist);
    // The host only fills the name prompt. A link without a host gives an empty default.
    const QString name = askText(this, title, L("Nome:", "Name:"), host, &ok);
    if (!ok)
        return;
    Station station;
    // An emptied name falls back to the link itself.
    station.name = name.isEmpty() ? link : name;
    station.url = link;
    station.grp = QStringLiteral("radio");
    station.favorite = true;
    Database::instance()->saveStation(station);
    // Row 1 is "My radios" as refresh() builds it, so the new station is shown among the saved
    // ones.
    m_sections->setCurrentRow(1);
}

void RadiosPage::importDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, L("Lista IPTV", "IPTV list"), QString(),
                                                      QStringLiteral("M3U (*.m3u *.m3u8)"));
    if (path.isEmpty())
        return;
    // A long list takes a while to read: the window keeps going meanwhile,
    // and only the storing comes back here.
    auto* watcher = new QFutureWatcher<IptvList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Without a result nothing is stored. A list with no channels storeIptv() accepts gives
        // the toast instead.
        if (watcher->future().resultCount() > 0 && !storeIptv(watcher->result()))
            m_host->toast(L("Lista sem canais válidos", "No valid channels in list"));
    });
    // readIptv is run without a page object, so the worker reads only the path it was given.
    watcher->setFuture(QtConcurrent::run(&m_importPool, &RadiosPage::readIptv, path));
}
