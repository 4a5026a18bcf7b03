/*
 * Builds the Home page: an update banner hidden until an update is announced, a hero with a
 * greeting and open buttons, and three horizontal card strips of unfinished videos, recently
 * played audio and recently added songs, filled from the Database. The strips refill at
 * construction and, while the page is visible, on each history or library change. Each resize goes
 * through fitWidth, which sets the margins, the logo, the open-button direction, which buttons
 * show their text and the banner's layout. Clicks, menus and open actions are handed to the Host.
 */
#include "HomePage.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTime>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QTextDocument>

#include "AlbumCredits.h"
#include "App.h"
#include "CardView.h"
#include "Database.h"
#include "Host.h"
#include "Icons.h"
#include "Lang.h"
#include "Theme.h"
#include "Widgets.h"

namespace {
// The strip shows at most this many unfinished videos.
constexpr int kContinueMax = 16;
// A word longer than this may be broken anywhere in the update banner.
constexpr int kWordBreak = 24;
// Below these page widths the page gives way (see fitWidth).
constexpr int kNarrow = 600;
// fitWidth compares kHeroWithLogo with the width less the wide margins, and the other three with
// the width less the current side margins.
constexpr int kHeroWithLogo = 520;
constexpr int kSectionWithText = 420;
constexpr int kBannerWithText = 520;
constexpr int kBannerOneRow = 360;
// The vertical scroll bar may take this much of the page's width.
constexpr int kScrollBarRoom = 14;

// Lets a wrapping label break words too long for any line: a zero-width
// space after every kWordBreak characters of such a word.
QString breakable(const QString& text)
{
    QString out;
    // Leaves room for one break character per kWordBreak characters.
    out.reserve(text.size() + text.size() / kWordBreak);
    int run = 0;
    for (const QChar c : text) {
        out.append(c);
        // run counts characters since the last space or break: a 50-character word gets a break
        // after its 24th and its 48th characters.
        run = c.isSpace() ? 0 : run + 1;
        // No break after a high surrogate, so a pair is never split; the break then comes one
        // character later.
        if (run >= kWordBreak && !c.isHighSurrogate()) {
            out.append(QChar(0x200B));
            run = 0;
        }
    }
    return out;
}

// The banner shows the start of the notes, a few lines at most, with their
// line breaks; the whole text is its tool tip.
constexpr int kBannerNotes = 140;
constexpr int kBannerLines = 4;

QString bannerNotes(const QString& notes)
{
    // CRLF becomes LF first, so no line keeps a trailing carriage return.
    const QStringList lines = QString(notes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    const bool moreLines = lines.size() > kBannerLines;
    const QString text = lines.mid(0, kBannerLines).join(QLatin1Char('\n'));
    if (text.size() <= kBannerNotes)
        return moreLines ? text.trimmed() + QChar(0x2026) : text;
    // Looks back from position 140 for whitespace; when there is none, or it is before 70, the cut
    // is a hard one at 140, or 139 so that a surrogate pair stays whole.
    int cut = text.lastIndexOf(QRegularExpression(QStringLiteral("\\s")), kBannerNotes);
    if (cut < kBannerNotes / 2)
        cut = text.at(kBannerNotes - 1).isHighSurrogate() ? kBannerNotes - 1 : kBannerNotes;
    return text.left(cut).trimmed() + QChar(0x2026);
}

QStandardItem* continueCard(const HistoryItem& row)
{
    auto* item = new QStandardItem(row.displayTitle());
    item->setData(row.path, PathRole);
    item->setData(QStringLiteral("video"), KindRole);
    item->setData(L("Faltam %1", "%1 left").arg(App::formatTime(row.duration - row.position)), SubtitleRole);
    // continues has already required a positive duration, so the division is defined; a position
    // past the end still shows as full.
    item->setData(qMin(1.0, row.position / row.duration), ProgressRole);
    item->setData(App::formatTime(row.duration), BadgeRole);
    item->setData(QStringLiteral("hist"), ThumbTagRole);
    item->setData(row.position, ThumbTimeRole);
    item->setToolTip(Qt::convertFromPlainText(row.path));   // a name with "<" is no markup
    return item;
}

bool continues(const HistoryItem& row)
{
    // Only unfinished local videos of known length whose file still exists; a path with "://" is
    // taken as a stream.
    return !row.finished && row.duration > 0 && !row.path.contains(QStringLiteral("://"))
           && QFile::exists(row.path);
}

bool sameAlbum(const MediaItem& a, const MediaItem& b)
{
    // Songs with the same added_at seconds, folder and album text are taken as one album added at
    // one time.
    return a.added_at == b.added_at && a.folder == b.folder && a.album == b.album;
}

// Songs of one scan come album by album as the Albums tab tells albums
// apart: two same-titled albums of one folder are not interleaved.
QList<MediaItem> byAlbum(const QList<MediaItem>& songs)
{
    const AlbumCredits credits(songs);
    QList<bool> placed(songs.size(), false);
    QList<MediaItem> out;
    out.reserve(songs.size());
    for (qsizetype i = 0; i < songs.size(); ++i) {
        if (placed.at(i))
            continue;
        // Pulls forward each later unplaced song with the same non-empty album key that sameAlbum
        // also accepts, so A1 B1 A2 B2 becomes A1 A2 B1 B2; a song without a key stays alone in
        // its place.
        for (qsizetype j = i; j < songs.size(); ++j) {
            const bool same = j == i
                || (!placed.at(j) && !credits.key(i).isEmpty() && credits.key(j) == credits.key(i)
                    && sameAlbum(songs.at(i), songs.at(j)));
            if (!same)
                continue;
            placed[j] = true;
            out.append(songs.at(j));
        }
    }
    return out;
}

// The first n of the newest songs, without the album the limit cuts when
// whole albums come before it.
QList<MediaItem> wholeAlbums(QList<MediaItem> songs, qsizetype n)
{
    if (songs.size() <= n)
        return songs;
    qsizetype end = n;
    // songs[n] is the first song past the limit; while the song before the cut shares its album,
    // the cut moves back. With n = 24 and songs 20 to 24 one album, 20 songs are kept.
    while (end > 0 && sameAlbum(songs.at(end - 1), songs.at(n)))
        --end;
    // When every song up to the limit is one album, the plain first n are kept.
    songs.resize(end > 0 ? end : n);
    return songs;
}

}  // namespace

QString HomePage::greeting(int hour)
{
    // Before 12 is morning, 12 to 17 afternoon, 18 and later evening.
    if (hour < 12)
        return L("Bom dia", "Good morning");
    return hour < 18 ? L("Boa tarde", "Good afternoon") : L("Boa noite", "Good evening");
}

HomePage::HomePage(Host* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);   // Tab goes to the page's own controls
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    m_column = layout;
    layout->setContentsMargins(32, 26, 32, 26);
    layout->setSpacing(22);
    layout->addWidget(buildBanner());
    layout->addWidget(buildHero());

    // Continue cards are 250 wide in the wide layout; the song strips use 150.
    m_continue = makeStrip(250, true);
    QPushButton* history = makeButton(L("Ver histórico", "See history"), QStringLiteral("clock"));
    m_continueSection = section(L("Continuar assistindo", "Continue watching"), m_continue, history);
    m_played = makeStrip(150, false);
    m_playedSection = section(L("Ouvidas recentemente", "Recently played"), m_played);
    m_added = makeStrip(150, false);
    QPushButton* music = makeButton(L("Ir para Música", "Go to Music"), QStringLiteral("music"));
    m_addedSection = section(L("Adicionadas à biblioteca", "Recently added"), m_added, music);
    for (QWidget* block : {m_continueSection, m_playedSection, m_addedSection}) {
        layout->addWidget(block);
        // Section titles, found by their object name, wrap instead of widening the page.
        for (QLabel* title : block->findChildren<QLabel*>(QStringLiteral("SectionTitle")))
            title->setWordWrap(true);
    }
    // The section buttons share a row with a title and lose their text on narrow pages.
    m_shrinking = {history, music};
    layout->addStretch();
    scroll->setWidget(content);

    connect(history, &QPushButton::clicked, this, [this] { m_host->goToPage(QStringLiteral("recents")); });
    connect(music, &QPushButton::clicked, this, [this] { m_host->goToPage(QStringLiteral("music")); });
    connectStrip(m_continue, true);
    connectStrip(m_played, false);
    connectStrip(m_added, false);
    // A change while the page is hidden does not refill the strips here.
    auto refreshVisible = [this] {
        if (isVisible())
            refresh();
    };
    connect(Database::instance(), &Database::historyChanged, this, refreshVisible);
    connect(Database::instance(), &Database::libraryChanged, this, refreshVisible);
    refresh();
}

QWidget* HomePage::buildBanner()
{
    m_banner = new QWidget;
    m_banner->setObjectName(QStringLiteral("Banner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    // One row; on a narrow page the download button goes under the text.
    auto* row = new QGridLayout(m_banner);
    row->setContentsMargins(16, 10, 10, 10);
    m_bannerRow = row;
    auto* icon = new QLabel(m_banner);
    icon->setPixmap(Icons::pixmap(QStringLiteral("sparkles"), 22, Theme::violet));
    row->addWidget(icon, 0, 0);
    m_bannerIcon = icon;
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setWordWrap(true);
    row->addWidget(m_bannerText, 0, 1);
    row->setColumnStretch(1, 1);
    QPushButton* download = makeButton(L("Baixar atualização", "Download update"), QStringLiteral("download"), true);
    row->addWidget(download, 0, 2);
    m_download = download;
    auto* close = new QToolButton(m_banner);
    close->setIcon(Icons::icon(QStringLiteral("x")));
    row->addWidget(close, 0, 3);
    connect(download, &QPushButton::clicked, this, &HomePage::openUpdateUrl);
    // Closing only hides the banner; the next setUpdateBanner shows it again.
    connect(close, &QToolButton::clicked, m_banner, &QWidget::hide);
    m_banner->hide();
    return m_banner;
}

QWidget* HomePage::buildHero()
{
    auto* hero = new QWidget;
    hero->setObjectName(QStringLiteral("Hero"));
    hero->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(hero);
    row->setContentsMargins(28, 24, 28, 24);
    row->setSpacing(22);
    m_hero = row;
    auto* logo = new QLabel(hero);
    logo->setPixmap(Icons::appLogo(92));
    row->addWidget(logo);
    m_logo = logo;

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    // The greeting comes from the hour when the page is built.
    QLabel* title = makeTitle(greeting(QTime::currentTime().hour())
                                  + L("! O que vamos assistir ou ouvir?", "! What shall we watch or listen to?"),
                              "PageTitle");
    title->setWordWrap(true);
    column->addWidget(title);
    auto* intro = new QLabel(L("Abra um vídeo, uma música, uma pasta inteira ou um link. Você também pode arrastar "
                               "arquivos para esta janela.",
                               "Open a video, a song, a whole folder or a link. You can also drag files into this "
                               "window."),
                             hero);
    intro->setObjectName(QStringLiteral("Muted"));
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(6);
    column->addWidget(buildOpenButtons());
    row->addLayout(column, 1);
    return hero;
}

QWidget* HomePage::buildOpenButtons()
{
    auto* buttons = new QWidget;
    // A QBoxLayout, so fitWidth can switch it between a row and a column.
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight, buttons);
    m_openRow = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    QPushButton* file = makeButton(L("Abrir arquivo", "Open file"), QStringLiteral("file"), true);
    QPushButton* folder = makeButton(L("Abrir pasta", "Open folder"), QStringLiteral("folder"));
    QPushButton* link = makeButton(L("Abrir link", "Open link"), QStringLiteral("link"));
    for (QPushButton* b : {file, folder, link})
        row->addWidget(b);
    row->addStretch();
    m_openButtons = {file, folder, link};
    connect(file, &QPushButton::clicked, this, [this] { m_host->openFileDialog(); });
    connect(folder, &QPushButton::clicked, this, [this] { m_host->openFolderDialog(); });
    connect(link, &QPushButton::clicked, this, [this] { m_host->openUrlDialog(); });
    return buttons;
}

CardView* HomePage::makeStrip(int cardWidth, bool wide)
{
    auto* strip = new CardView(CardDelegate::Grid, wide);
    strip->delegate->cardWidth = cardWidth;
    strip->setHorizontalStrip(true);
    return strip;
}

void HomePage::connectStrip(CardView* strip, bool resume)
{
    connect(strip, &CardView::activatedPath, this, [this, strip, resume](const QModelIndex& index) {
        // A continue card resumes its one video; a song card plays every path in its strip,
        // starting at the clicked row.
        if (resume) {
            m_host->playResume(index.data(PathRole).toString());
            return;
        }
        QList<QString> paths;
        for (int r = 0; r < strip->model->rowCount(); ++r)
            paths << strip->model->item(r)->data(PathRole).toString();
        m_host->playFiles(paths, index.row());
    });
    connect(strip, &CardView::menuRequested, this, [this](const QModelIndex& index, const QPoint& pos) {
        m_host->showMediaMenu({index.data(PathRole).toString()}, pos, nullptr);
    });
}

// The address comes from the update manifest, so only an https address is
// handed to the desktop's opener.
void HomePage::openUpdateUrl()
{
    // Parsed strictly; it must have a host and the https scheme in any case, else it is logged and
    // ignored.
    const QUrl url(m_updateUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().toLower() != QLatin1String("https")) {
        qWarning("Update address refused: %s", qPrintable(m_updateUrl));
        return;
    }
    QDesktopServices::openUrl(url);
}

void HomePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width is the page's, and the scroll bar may take part of it.
    fitWidth(event->size().width() - kScrollBarRoom);
}

// Narrow pages keep everything in sight: narrower margins, no logo, the
// open buttons one under the other and, where even that is short, buttons
// with their icons only (the tool tip keeps the text).
void HomePage::fitWidth(int width)
{
    const bool narrow = width < kNarrow;
    const int side = narrow ? 16 : 32;
    m_column->setContentsMargins(side, 26, side, 26);
    const int heroSide = narrow ? 14 : 28;
    m_hero->setContentsMargins(heroSide, 24, heroSide, 24);
    // The hero content's width: at 800 it is 800 − 64 − 56 = 680, and since 680 ≥ 520 the logo
    // stays and its width plus the spacing come off.
    int room = width - 2 * side - 2 * heroSide;
    // Judged with the wide margins, so the logo does not come and go as
    // the margins change.
    const bool logo = width - 2 * 32 - 2 * 28 >= kHeroWithLogo;
    m_logo->setVisible(logo);
    if (logo)
        room -= m_logo->sizeHint().width() + m_hero->spacing();

    // The three buttons' full-text widths plus the two gaps, measured with their texts even when
    // they show icons only, so the choice does not flip back and forth.
    int inRow = m_openRow->spacing() * int(m_openButtons.size() - 1);
    int widest = 0;
    for (QPushButton* b : std::as_const(m_openButtons)) {
        inRow += fullWidth(b);
        widest = std::max(widest, fullWidth(b));
    }
    // One row when all three fit, else one under another; texts show only when the widest button
    // fits on its own.
    m_openRow->setDirection(room >= inRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (QPushButton* b : std::as_const(m_openButtons))
        showText(b, room >= widest);
    // A section's button shares its row with the title.
    for (QPushButton* b : std::as_const(m_shrinking))
        showText(b, width - 2 * side >= kSectionWithText);
    fitBanner(width - 2 * side >= kBannerOneRow, width - 2 * side >= kBannerWithText);
}

void HomePage::fitBanner(bool oneRow, bool withText)
{
    showText(m_download, withText);
    m_bannerIcon->setVisible(oneRow);
    int line = 0, column = 0, rows = 0, columns = 0;
    m_bannerRow->getItemPosition(m_bannerRow->indexOf(m_download), &line, &column, &rows, &columns);
    // Row 0 means the button is already in the first row; nothing moves when it is already where
    // it should be.
    if ((line == 0) == oneRow)
        return;
    m_bannerRow->removeWidget(m_download);
    if (oneRow)
        m_bannerRow->addWidget(m_download, 0, 2);
    else
        m_bannerRow->addWidget(m_download, 1, 1, Qt::AlignLeft);
}

int HomePage::fullWidth(QPushButton* button) const
{
    button->ensurePolished();
    // A button that never went through showText is measured as it is.
    if (!m_fullTexts.contains(button))
        return button->sizeHint().width();
    const QString shown = button->text();
    // Puts back the full text just long enough to measure it, then restores what was shown.
    button->setText(m_fullTexts.value(button));
    const int width = button->sizeHint().width();
    button->setText(shown);
    return width;
}

void HomePage::showText(QPushButton* button, bool on)
{
    // The first call records the full text, so a text that showButtonText has since shortened is
    // never taken for it.
    if (!m_fullTexts.contains(button))
        m_fullTexts.insert(button, button->text());
    showButtonText(button, m_fullTexts.value(button), on);
}

void HomePage::refresh()
{
    fillContinue();
    fillPlayed();
    fillAdded();
}

void HomePage::fillContinue()
{
    m_continue->model->clear();
    // Reads the 40 newest video rows and keeps at most kContinueMax of those that continues
    // accepts.
    for (const HistoryItem& row : Database::instance()->history(QStringLiteral("video"), 40)) {
        if (!continues(row))
            continue;
        m_continue->model->appendRow(continueCard(row));
        if (m_continue->model->rowCount() >= kContinueMax)
            break;
    }
    m_continueSection->setVisible(m_continue->model->rowCount() > 0);
}

void HomePage::fillPlayed()
{
    m_played->model->clear();
    Database* db = Database::instance();
    for (const HistoryItem& row : db->history(QStringLiteral("audio"), 30)) {
        // A song in the library shows its library title and artist; one that is not shows the
        // history title and no subtitle.
        const std::optional<MediaItem> media = db->mediaByPath(row.path);
        auto* item = new QStandardItem(media ? media->displayTitle() : row.displayTitle());
        item->setData(row.path, PathRole);
        item->setData(row.path.contains(QStringLiteral("://")) ? QStringLiteral("stream") : QStringLiteral("audio"),
                      KindRole);
        item->setData(media ? media->displayArtist() : QString(), SubtitleRole);
        m_played->model->appendRow(item);
    }
    m_playedSection->setVisible(m_played->model->rowCount() > 0);
}

void HomePage::fillAdded()
{
    m_added->model->clear();
    // The newest songs, however many videos came in after them.
    constexpr int kAdded = 24;
    // One song more than is shown, so wholeAlbums can see whether the limit cuts an album.
    const QList<MediaItem> added = Database::instance()->recentlyAdded(kAdded + 1, QStringLiteral("audio"));
    // Grouped first, so an album's songs sit together before the cut is judged.
    for (const MediaItem& media : wholeAlbums(byAlbum(added), kAdded)) {
        auto* item = new QStandardItem(media.displayTitle());
        item->setData(media.path, PathRole);
        item->setData(QStringLiteral("audio"), KindRole);
        item->setData(media.displayArtist(), SubtitleRole);
        m_added->model->appendRow(item);
    }
    m_addedSection->setVisible(m_added->model->rowCount() > 0);
}

void HomePage::setUpdateBanner(const QString& version, const QString& notes, const QString& url)
{
    m_updateUrl = url;
    const QString shown = bannerNotes(notes);
    // Version and notes are broken and escaped before the newlines become <br>, so a "<" in them
    // is shown as text and the line breaks stay.
    m_bannerText->setText(QStringLiteral("<b>%1 %2</b><br><span style='color:#a8b5c7'>%3</span>")
                              .arg(L("Nova versão disponível:", "New version available:"),
                                   breakable(version).toHtmlEscaped(),
                                   breakable(shown).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    // The full notes go in the tool tip only when the banner shortened them.
    m_bannerText->setToolTip(shown == notes ? QString() : Qt::convertFromPlainText(notes));
    m_banner->show();
}
