// The column at the left of the grid that marks the current row and whether it is edited or
// inserted.
#pragma once

#include "catalogue/query.h"

#include <QHeaderView>

namespace widgets {

class IndicatorHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit IndicatorHeader(QWidget *parent);
    void setQuery(catalogue::Query *query) { mQuery = query; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    catalogue::Query *mQuery = nullptr;
};

} // namespace widgets
