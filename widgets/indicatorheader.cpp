/*
 * Paints the grid's marker column. Each section is drawn as a plain vertical header, and the
 * section of the query's current row also gets a mark that shows whether that row is being
 * browsed, edited or inserted.
 */
#include "widgets/indicatorheader.h"

#include <QPainter>

#include <algorithm>

namespace widgets {

using catalogue::Query;

IndicatorHeader::IndicatorHeader(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
{
    // Sections can't be resized, clicked or highlighted, so the column stays a mark and never acts
    // as a control.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The style leaves the painter clipped to nothing after drawing the section.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // No mark is drawn without a query, while the query is inactive, or on any row but the current
    // one.
    if (!mQuery || !mQuery->active() || logicalIndex != mQuery->currentRow())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    const QPointF c = QRectF(rect).center();
    // The mark scales with the section: in a 20 by 30 section, s = 20*0.22 = 4.4.
    const qreal s = std::min(rect.width(), rect.height()) * 0.22;
    switch (mQuery->state()) {
    // A star of four strokes. The diagonals reach 0.7s on each axis, about s along the line, so
    // all arms are nearly the same length.
    case Query::State::Insert: {
        QPen pen(palette().color(QPalette::WindowText), std::max<qreal>(1.0, s / 2));
        painter->setPen(pen);
        painter->drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
        painter->drawLine(QPointF(c.x(), c.y() - s), QPointF(c.x(), c.y() + s));
        painter->drawLine(
            QPointF(c.x() - s * 0.7, c.y() - s * 0.7), QPointF(c.x() + s * 0.7, c.y() + s * 0.7));
        painter->drawLine(
            QPointF(c.x() - s * 0.7, c.y() + s * 0.7), QPointF(c.x() + s * 0.7, c.y() - s * 0.7));
        break;
    }
    // An I-beam 3s tall, with caps s wide.
    case Query::State::Edit: {
        QPen pen(palette().color(QPalette::WindowText), std::max<qreal>(1.0, s / 2));
        painter->setPen(pen);
        painter->drawLine(QPointF(c.x(), c.y() - s * 1.5), QPointF(c.x(), c.y() + s * 1.5));
        painter->drawLine(
            QPointF(c.x() - s / 2, c.y() - s * 1.5), QPointF(c.x() + s / 2, c.y() - s * 1.5));
        painter->drawLine(
            QPointF(c.x() - s / 2, c.y() + s * 1.5), QPointF(c.x() + s / 2, c.y() + s * 1.5));
        break;
    }
    // A triangle pointing right, 2s wide and 3s tall.
    default: {
        const QPointF triangle[3] = { { c.x() - s, c.y() - s * 1.5 }, { c.x() + s, c.y() },
            { c.x() - s, c.y() + s * 1.5 } };
        painter->drawPolygon(triangle, 3);
        break;
    }
    }
    painter->restore();
}

} // namespace widgets
