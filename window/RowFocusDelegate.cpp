/*
 * Draws a keyboard-focus ring around a table's whole current row instead of its current cell. The
 * constructor makes the delegate the table's event filter and hooks the selection model's
 * currentChanged, so the old and new rows repaint. It therefore needs the table's model, and with
 * it the selection model, already set. paint strips the style's per-cell focus and, for each cell
 * of the ringed row, draws the full-row rounded rect clipped to that cell, so the pieces join into
 * one ring. Focus events repaint the current row and, on non-mouse entry, make the first row
 * current.
 */
#include "RowFocusDelegate.h"

#include "Theme.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

RowFocusDelegate::RowFocusDelegate(QTableView* table) : QStyledItemDelegate(table), m_table(table)
{
    table->installEventFilter(this);
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                repaintRow(previous);
                repaintRow(current);
            });
}

// Each cell draws its share of one rounded ring around the row.
void RowFocusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem cell(option);
    // Without clearing HasFocus the style would also ring the single current cell.
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
    if (!ringsRow(index))
        return;
    painter->save();
    painter->setClipRect(option.rect);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Theme::cyan, 1));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1px pen on pixel centres, so the line stays sharp and inside
    // the row.
    painter->drawRoundedRect(QRectF(rowRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter->restore();
}

bool RowFocusDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_table)
        return QStyledItemDelegate::eventFilter(watched, event);
    // Only focus that arrives without a mouse click, such as from Tab, moves the current index to
    // the first row.
    if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
        ringFirstRow();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        repaintRow(m_table->currentIndex());
    return false;
}

// The keyboard comes into a table with no current row onto the first one,
// ringed, so that Return plays what the ring shows.
void RowFocusDelegate::ringFirstRow()
{
    const QAbstractItemModel* model = m_table->model();
    if (m_table->currentIndex().isValid() || !model || model->rowCount() == 0)
        return;
    const QHeaderView* header = m_table->horizontalHeader();
    int column = 0;
    // The loop runs from the last visual section to the first, so the last assignment is the
    // leftmost shown column. If every section is hidden, column stays 0.
    for (int visual = header->count() - 1; visual >= 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            column = header->logicalIndex(visual);
    // NoUpdate moves only the current index, leaving the selection untouched.
    m_table->selectionModel()->setCurrentIndex(model->index(0, column), QItemSelectionModel::NoUpdate);
}

bool RowFocusDelegate::ringsRow(const QModelIndex& index) const
{
    const QModelIndex current = m_table->currentIndex();
    return m_table->hasFocus() && current.isValid() && index.row() == current.row()
           && index.parent() == current.parent();
}

// From the first to the last shown column, as the header lays them out.
QRect RowFocusDelegate::rowRect(const QRect& cell) const
{
    const QHeaderView* header = m_table->horizontalHeader();
    // Starting at minus the scroll offset and spanning the header's full length gives every cell
    // the same row rect, even for columns scrolled out of view.
    return QRect(-header->offset(), cell.top(), header->length(), cell.height());
}

void RowFocusDelegate::repaintRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QRect cell = m_table->visualRect(index);
    // The whole viewport width is repainted because the ring crosses every cell of the row.
    m_table->viewport()->update(0, cell.top(), m_table->viewport()->width(), cell.height());
}
