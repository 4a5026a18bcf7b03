// Station logos on the rows: which rows want them, the bounded cache, and
// letting go of what scrolled away or was left behind.
#include "RadiosPage.h"

#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

#include "CardView.h"

void RadiosPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleLogos();
}

void RadiosPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_logoTimer->stop();
    keepLogoRows(0, -1);
}

void RadiosPage::scheduleLogos()
{
    m_logoTimer->start();
}

// Called before the rows are rebuilt: the rows waiting for logos are gone.
// Queued fetches are dropped; fetches under way keep going and fill the
// cache (and any new row that asks for the same URL).
void RadiosPage::dropQueuedLogos()
{
    m_logoShown.clear();
    m_logoRows.clear();
    m_logoQueue.clear();
}

void RadiosPage::loadVisibleLogos()
{
    int first = 0;
    int last = -1;
    logoSpan(&first, &last);
    keepLogoRows(first, last);
    for (int row = first; row <= last; ++row) {
        const QString& url = m_stations.at(row).logo;
        if (!url.isEmpty() && !m_logoShown.contains(row))
            loadLogo(m_view->model->item(row), url);
    }
}

// The list's rows all have one height: the rows in view follow from the
// first row's place and the distance between two rows.
void RadiosPage::logoSpan(int* first, int* last) const
{
    const int rows = int(std::min<qsizetype>(m_stations.size(), m_view->model->rowCount()));
    *first = 0;
    *last = std::min(rows, 2 * kLogoMargin) - 1;
    if (!isVisible() || rows < 2)
        return;
    const int top = m_view->visualRect(m_view->model->index(0, 0)).top();
    const int pitch = m_view->visualRect(m_view->model->index(1, 0)).top() - top;
    if (pitch <= 0)
        return;
    *first = std::max(0, -top / pitch - kLogoMargin);
    *last = std::min(rows - 1, (m_view->viewport()->height() - top) / pitch + kLogoMargin);
}

// Rows outside first..last stop waiting for logos (a URL no row waits for
// leaves the queue) and let go of their pictures.
void RadiosPage::keepLogoRows(int first, int last)
{
    const auto outside = [first, last](int row) { return row < first || row > last; };
    for (auto it = m_logoRows.begin(); it != m_logoRows.end();) {
        it->removeIf(outside);
        it = it->isEmpty() ? m_logoRows.erase(it) : std::next(it);
    }
    m_logoQueue.removeIf([this](const QString& url) { return !m_logoRows.contains(url); });
    for (auto it = m_logoShown.begin(); it != m_logoShown.end();) {
        if (!outside(*it)) {
            ++it;
            continue;
        }
        if (QStandardItem* item = m_view->model->item(*it))
            item->setData(QVariant(), Qt::DecorationRole);
        it = m_logoShown.erase(it);
    }
}

void RadiosPage::setRowLogo(int row, const QPixmap& pixmap)
{
    if (QStandardItem* item = m_view->model->item(row)) {
        item->setData(pixmap, Qt::DecorationRole);
        m_logoShown.insert(row);
    }
}

void RadiosPage::cacheLogo(const QString& url, const QPixmap& pixmap)
{
    const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * std::max(pixmap.depth(), 8) / 8;
    m_logoCache.insert(url, new QPixmap(pixmap), int(std::max<qint64>(1, bytes / 1024)));
}
