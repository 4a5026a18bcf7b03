#pragma once

#include <QCache>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>

#include "Station.h"

class CardView;
class Host;
class HostCheck;
class LogoDecoder;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QNetworkAccessManager;
class QNetworkReply;
class QPoint;
class QPushButton;
class QStandardItem;
class QTimer;
class QUrl;

// Internet radio and TV: the public radio directory, the user's own stations,
// links added by hand and imported IPTV lists.
//
// Row i of the station list always shows stations[i]. Directory answers are
// kept apart from what is shown: only the latest search writes them, and the
// discover section shows them again, with its own status line, whenever it
// is selected.
class RadiosPage : public QWidget
{
    Q_OBJECT
public:
    explicit RadiosPage(Host* host, QWidget* parent = nullptr);

    // Rebuilds the sections (keeping the row number) and shows the current one.
    void refresh();
    void selectSection(int row);
    void showStations(const QList<Station>& list);
    void playIndex(const QModelIndex& index);
    // An IPTV list as read from its file: the group it goes to and its
    // channels, in file order, at most kMaxIptvChannels of them.
    struct IptvList
    {
        QString group;
        QList<Station> stations;
        bool readable = false;
        bool cut = false;   // the file held more channels
    };
    // Reads an IPTV list into the group named after the file; true when at
    // least one channel was stored.
    bool importIptv(const QString& path);
    // The file's part of an import: safe on any thread.
    static IptvList readIptv(const QString& path);
    // The library's part, on the GUI thread: true when the list was stored.
    bool storeIptv(const IptvList& list);

    void search();
    // Gives a row its logo from the cache, or queues a fetch that will.
    void loadLogo(QStandardItem* item, const QString& url);
    // Logos are fetched for the rows in view and kLogoMargin rows either
    // side (the first rows while the page is hidden): a list of thousands
    // of channels costs what is on screen. Queued fetches for rows that
    // left that span are dropped, and those rows let go of their pictures.
    void loadVisibleLogos();
    // The stations of a directory answer worth showing, in its order.
    static QList<Station> parseStations(const QByteArray& body);
    // "1 canal", "5 canais".
    static QString channelCount(int count);

    // Bounds of untrusted input.
    // A search asks for this many stations and keeps no more.
    static constexpr int kMaxStations = 120;
    static constexpr qint64 kMaxSearchAnswer = 16 * 1024 * 1024;
    static constexpr qint64 kMaxLogoBytes = 2 * 1024 * 1024;
    // Bounds of one import.
    static constexpr qint64 kMaxIptvFile = 16 * 1024 * 1024;
    static constexpr int kMaxIptvChannels = 40000;
    static constexpr int kMaxIptvLine = 64 * 1024;
    static constexpr int kMaxGroupName = 120;
    static constexpr int kMaxLogoFetches = 8;
    static constexpr int kLogoMargin = 24;
    // Decoded logos kept, in KiB: a few hundred list-sized pictures.
    static constexpr int kLogoCacheKb = 16 * 1024;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A page left behind keeps no queued fetch and no picture on its rows;
    // the bounded cache brings them back when it is shown again.
    void hideEvent(QHideEvent* event) override;
    void fitShortPage();

private:
    static constexpr int kSidebarWidth = 250;
    static constexpr int kShortPage = 360;
    static constexpr int kNarrowMain = 420;

    QWidget* buildSidebar();
    QWidget* buildMain();
    void connectAll();
    QString currentKey() const;
    void showMine();
    void showGroup(const QString& group);
    void setStatus(const QString& text);
    void setDiscoverStatus(const QString& text);

    void openStationMenu(const QModelIndex& index, const QPoint& globalPos);
    void playStation(const Station& station, int row);
    void saveFromDirectory(Station station);
    void renameStation(Station station);
    void openSectionMenu(const QPoint& pos);
    void addByLink();
    void importDialog();

    void searchFinished(QNetworkReply* reply, int serial, const QByteArray& body);
    void searchFailed();
    void pumpLogos();
    void startLogo(const QString& url);
    void hostChecked();
    bool logoHostJudged(const QString& url);
    void refuseLogo(const QString& url);
    void fetchLogo(const QString& url);
    void followRedirect(QNetworkReply* reply, const QUrl& target);
    void logoDone(const QString& url, const QByteArray& data, bool ok);
    void logoDecoded(const QString& url, const QImage& image);
    void dropQueuedLogos();
    void scheduleLogos();
    // The rows from first to last (inclusive) that want their logos.
    void logoSpan(int* first, int* last) const;
    void keepLogoRows(int first, int last);
    void setRowLogo(int row, const QPixmap& pixmap);
    void cacheLogo(const QString& url, const QPixmap& pixmap);

    Host* m_host;
    QWidget* m_side = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_import = nullptr;
    QListWidget* m_sections = nullptr;
    CardView* m_view = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QBoxLayout* m_mainColumn = nullptr;
    QBoxLayout* m_searchRow = nullptr;
    QComboBox* m_countryBox = nullptr;
    QWidget* m_searchBar = nullptr;
    QLabel* m_statusLabel = nullptr;
    QNetworkAccessManager* m_net = nullptr;
    // Logo URL -> decoded picture, cost in KiB; a null picture marks a URL
    // whose fetch or decoding failed, so it is not tried again.
    QCache<QString, QPixmap> m_logoCache;
    QList<Station> m_stations;
    int m_serverIndex = 0;

    // Directory: the latest search and what it last gave.
    int m_searchSerial = 0;
    QList<Station> m_found;
    QString m_discoverStatus;

    // Logos: URLs waiting in row order, the rows of the current list each
    // URL will fill (emptied whenever the rows are rebuilt), and the URLs
    // being fetched or decoded (at most kMaxLogoFetches).
    QStringList m_logoQueue;
    QHash<QString, QList<int>> m_logoRows;
    QSet<QString> m_logoFetching;
    // Logos being fetched whose host waits for its verdict.
    QStringList m_logoHostWait;
    HostCheck* m_hosts = nullptr;
    LogoDecoder* m_logoDecoder = nullptr;
    QSet<int> m_logoShown;   // rows that hold a picture
    QTimer* m_logoTimer = nullptr;

    // Lists chosen by the Import button are read here, one at a time. Last:
    // a reading under way is waited for before the rest of the page goes.
    QThreadPool m_importPool;
};
