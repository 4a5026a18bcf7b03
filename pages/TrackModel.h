#pragma once

#include "MediaItem.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QList>

class AlbumCredits;

// The music page's song table as a model: each cell is read from the page's
// songs when the view or the proxy asks for it. A large library has hundreds
// of thousands of cells; items made for each of them took most of the time
// the page needed to show its first rows.
//
// The songs and their albums stay the page's own. The page changes them
// while the model is detached from its proxy and then calls refilled().
class TrackModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kColumns = 7;

    TrackModel(const QList<MediaItem>* tracks, const AlbumCredits* credits, QObject* parent = nullptr);

    // The songs were replaced.
    void refilled();
    // The Plays count of that row changed.
    void playsChanged(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QStringList headerLabels();

private:
    QVariant display(const MediaItem& t, int column) const;
    QVariant sortKey(const MediaItem& t, int column) const;
    QVariant colour(int column) const;

    const QList<MediaItem>* m_tracks;
    const AlbumCredits* m_credits;
    int m_rows = 0;  // as of the last refill
    const QStringList m_labels;
    const QBrush m_number;
    const QBrush m_name;
    const QBrush m_detail;
};
