/*
 * Presents a DBGrid to assistive tools as a table. GridAccessible is the table, and GridPlace
 * objects stand for single places: row -1 is the title row and column -1 is the marker column.
 * place() creates each GridPlace only when asked, registers it with QAccessible and keeps its id
 * in mPlaces, so asking for the same place again returns the same object. Child indexes number the
 * places row by row over a grid one row and one column larger than the model. modelChange() frees
 * places that have gone, and installGridAccessibility() registers the factory that builds the
 * table for each DBGrid.
 */
#include "widgets/gridaccessible.h"

#include "widgets/dbgrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace widgets {

namespace {

// One place of the grid. It reads everything live from the grid, so it stays right across
// reloads; it answers as invalid once its place is gone or the grid is freed.
class GridPlace : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    GridPlace(DBGrid *grid, int row, int column)
        : mGrid(grid)
        , mRow(row)
        , mColumn(column)
    { }

    bool isValid() const override
    {
        // Only upper bounds are tested, because -1 in either coordinate is a valid header place.
        // mGrid is a QPointer, so it reads null once the grid is freed.
        return mGrid && mRow < mGrid->model()->rowCount()
            && mColumn < mGrid->model()->columnCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return mGrid ? mGrid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return mGrid ? QAccessible::queryAccessibleInterface(mGrid.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        // The corner above the marker column has no name.
        if (mRow < 0 && mColumn < 0)
            return {};
        if (mRow < 0)
            return mGrid->model()->headerData(mColumn, Qt::Horizontal, Qt::DisplayRole).toString();
        // A marker place reads the same text as rowDescription(). It is empty except on the
        // query's current row.
        if (mColumn < 0)
            return GridAccessible::markerText(*mGrid, mRow);
        return mGrid->model()->index(mRow, mColumn).data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override { }

    QAccessible::Role role() const override
    {
        if (mRow < 0 && mColumn < 0)
            return QAccessible::Pane;
        if (mRow < 0)
            return QAccessible::ColumnHeader;
        if (mColumn < 0)
            return QAccessible::RowHeader;
        return QAccessible::Cell;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QHeaderView *titles = mGrid->horizontalHeader();
        const QHeaderView *marks = mGrid->verticalHeader();
        // The corner sits above the marker column, so its top-left is the marker header's origin
        // moved up by the height of the title row.
        if (mRow < 0 && mColumn < 0)
            return QRect(marks->mapToGlobal(QPoint(0, -titles->height())),
                QSize(marks->width(), titles->height()));
        if (mRow < 0)
            return QRect(titles->viewport()->mapToGlobal(
                             QPoint(titles->sectionViewportPosition(mColumn), 0)),
                QSize(titles->sectionSize(mColumn), titles->height()));
        if (mColumn < 0)
            return QRect(
                marks->viewport()->mapToGlobal(QPoint(0, marks->sectionViewportPosition(mRow))),
                QSize(marks->width(), marks->sectionSize(mRow)));
        // visualRect is in viewport coordinates, so it is mapped to the screen through the
        // viewport and not through the grid.
        const QRect cell = mGrid->visualRect(mGrid->model()->index(mRow, mColumn));
        return QRect(mGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (!mGrid->isVisible())
            s.invisible = true;
        // Header places report only visibility and read-only; they have no model index for the
        // focus, selection or offscreen tests.
        if (mRow < 0 || mColumn < 0) {
            s.readOnly = true;
            return s;
        }
        const QModelIndex index = mGrid->model()->index(mRow, mColumn);
        if (!mGrid->viewport()->rect().intersects(mGrid->visualRect(index)))
            s.offscreen = true;
        s.focusable = true;
        s.selectable = true;
        s.selected = isSelected();
        s.focused = mGrid->hasFocus() && mGrid->currentIndex() == index;
        // Editability comes from the model's flags for this one cell.
        if (index.flags() & Qt::ItemIsEditable)
            s.editable = true;
        else
            s.readOnly = true;
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Column titles answer as cells too: they stand in for the first row's cells when the
        // list is empty (GridAccessible::cellAt).
        if (type == QAccessible::TableCellInterface && mColumn >= 0)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        // Header places are never selected, since they have no model index.
        return isValid() && mRow >= 0 && mColumn >= 0
            && mGrid->selectionModel()->isSelected(mGrid->model()->index(mRow, mColumn));
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        GridAccessible *grid = tableOf();
        // For a title place this is the place itself.
        return grid ? QList { grid->place(-1, mColumn) } : QList<QAccessibleInterface *>();
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override
    {
        GridAccessible *grid = tableOf();
        // A title place has no row header, because place(-1, -1) is the corner.
        if (!grid || mRow < 0)
            return {};
        return { grid->place(mRow, -1) };
    }
    int columnIndex() const override { return mColumn; }
    int rowIndex() const override { return mRow; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    int row() const { return mRow; }
    int column() const { return mColumn; }
    const DBGrid *grid() const { return mGrid.data(); }

private:
    // This is null when the grid is freed, or when the grid's interface is not a GridAccessible.
    GridAccessible *tableOf() const { return dynamic_cast<GridAccessible *>(parent()); }

    QPointer<DBGrid> mGrid;
    int mRow;
    int mColumn;
};

} // namespace

GridAccessible::GridAccessible(DBGrid *grid)
    : QAccessibleWidget(grid, QAccessible::Table)
{ }

GridAccessible::~GridAccessible()
{
    // Every id in mPlaces came from place(), so the table frees those places through the registry
    // when it goes.
    for (const auto &[where, id] : mPlaces)
        QAccessible::deleteAccessibleInterface(id);
}

DBGrid *GridAccessible::grid() const
{
    // The factory builds a GridAccessible only for a DBGrid, so widget() is one.
    return static_cast<DBGrid *>(widget());
}

QString GridAccessible::markerText(const DBGrid &grid, int row)
{
    const catalogue::Query *q = grid.query();
    // No text when there is no query, when the query is inactive, or for any row except the
    // current one. The texts follow IndicatorHeader's marks: a star for Insert, an I-beam for Edit
    // and a triangle otherwise.
    if (!q || !q->active() || row != q->currentRow())
        return {};
    switch (q->state()) {
    case catalogue::Query::State::Insert:
        return QStringLiteral("current row, new");
    case catalogue::Query::State::Edit:
        return QStringLiteral("current row, editing");
    default:
        return QStringLiteral("current row");
    }
}

QAccessible::State GridAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // Read-only here means the grid has no edit triggers at all.
    s.readOnly = grid()->editTriggers() == QAbstractItemView::NoEditTriggers;
    return s;
}

int GridAccessible::rowCount() const
{
    return grid()->model()->rowCount();
}

int GridAccessible::columnCount() const
{
    return grid()->model()->columnCount();
}

bool GridAccessible::placeExists(int row, int column) const
{
    // With 3 rows and 2 columns, rows -1 to 2 and columns -1 to 1 exist.
    return row >= -1 && column >= -1 && row < rowCount() && column < columnCount();
}

int GridAccessible::indexOf(int row, int column) const
{
    // With 2 columns the stride is 3: (-1,-1) gives 0, (-1,0) gives 1, (0,-1) gives 3 and (1,1)
    // gives 2*3+2 = 8.
    return (row + 1) * (columnCount() + 1) + column + 1;
}

int GridAccessible::childCount() const
{
    // The count includes the title row and the marker column: 3 rows by 2 columns gives 4*3 = 12
    // children.
    return (rowCount() + 1) * (columnCount() + 1);
}

QAccessibleInterface *GridAccessible::place(int row, int column) const
{
    if (!placeExists(row, column))
        return nullptr;
    const auto where = std::pair { row, column };
    // A known place is returned as the object that the registry holds under its id.
    if (const auto found = mPlaces.find(where); found != mPlaces.end())
        return QAccessible::accessibleInterface(found->second);
    // Owned by the toolkit's registry from here on; freed by this table or when the
    // registry goes.
    auto *cell = new GridPlace(grid(), row, column);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(cell);
    mPlaces.emplace(where, id);
    return cell;
}

QAccessibleInterface *GridAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    const int columns = columnCount() + 1;
    // This reverses indexOf. With stride 3, index 8 gives row 8/3-1 = 1 and column 8%3-1 = 1.
    return place(index / columns - 1, index % columns - 1);
}

int GridAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *cell = dynamic_cast<const GridPlace *>(child);
    // Places of another grid, or places that no longer exist, have no index here.
    if (!cell || cell->grid() != grid() || !placeExists(cell->row(), cell->column()))
        return -1;
    return indexOf(cell->row(), cell->column());
}

QAccessibleInterface *GridAccessible::cellAt(int row, int column) const
{
    // Only data coordinates are accepted; header places are reached through child() and the
    // header-cell lists.
    if (row < 0 || column < 0)
        return nullptr;
    // The AT-SPI bridge finds a column's title through the first row's cell: an empty list
    // answers with the title itself, so its columns keep their titles.
    if (row == 0 && rowCount() == 0)
        return place(-1, column);
    return place(row, column);
}

QAccessibleInterface *GridAccessible::childAt(int x, int y) const
{
    const QPoint global(x, y);
    const QHeaderView *titles = grid()->horizontalHeader();
    const QHeaderView *marks = grid()->verticalHeader();
    const QPoint inCells = grid()->viewport()->mapFromGlobal(global);
    const QPoint inTitles = titles->viewport()->mapFromGlobal(global);
    const QPoint inMarks = marks->viewport()->mapFromGlobal(global);
    // The point is mapped into each viewport in turn, so the cells are tried first, then the
    // titles, then the marker column.
    if (grid()->viewport()->rect().contains(inCells)) {
        const QModelIndex index = grid()->indexAt(inCells);
        // A point below the last row has no index and yields nullptr.
        return index.isValid() ? place(index.row(), index.column()) : nullptr;
    }
    if (titles->viewport()->rect().contains(inTitles)) {
        const int column = titles->logicalIndexAt(inTitles);
        return column >= 0 ? place(-1, column) : nullptr;
    }
    if (marks->viewport()->rect().contains(inMarks)) {
        const int row = marks->logicalIndexAt(inMarks);
        return row >= 0 ? place(row, -1) : nullptr;
    }
    return nullptr;
}

QAccessibleInterface *GridAccessible::focusChild() const
{
    const QModelIndex current = grid()->currentIndex();
    // There is a focused cell only while the grid itself has the keyboard focus.
    if (!grid()->hasFocus() || !current.isValid())
        return nullptr;
    return place(current.row(), current.column());
}

void *GridAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

int GridAccessible::selectedCellCount() const
{
    return int(grid()->selectionModel()->selectedIndexes().size());
}

QList<QAccessibleInterface *> GridAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    // Cells are listed in the order the selection model gives.
    for (const QModelIndex &index : grid()->selectionModel()->selectedIndexes()) {
        if (QAccessibleInterface *cell = place(index.row(), index.column()))
            cells.append(cell);
    }
    return cells;
}

QString GridAccessible::columnDescription(int column) const
{
    return grid()->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString GridAccessible::rowDescription(int row) const
{
    return markerText(*grid(), row);
}

QList<int> GridAccessible::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : grid()->selectionModel()->selectedIndexes()) {
        // Each row is listed once, in the order it is first seen.
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    return rows;
}

int GridAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

bool GridAccessible::isRowSelected(int row) const
{
    // The selected rows are gathered again on every call.
    return selectedRows().contains(row);
}

void GridAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Places that still exist keep their objects, whatever rows now fill them. A place gone
    // with the rows is freed, except the last one a focus event named: the bridge tells tools
    // that it lost the focus only when the next focus event comes.
    for (auto it = mPlaces.begin(); it != mPlaces.end();) {
        const auto [row, column] = it->first;
        // mAnnounced starts at (-2,-2), which matches no place, until the first announcement.
        if (placeExists(row, column) || it->first == mAnnounced) {
            ++it;
            continue;
        }
        // The place is freed through the registry. erase() returns the next entry, so the loop
        // goes on from there.
        QAccessible::deleteAccessibleInterface(it->second);
        it = mPlaces.erase(it);
    }
}

void announceCurrentCell(DBGrid &grid)
{
    // No event is sent while accessibility is inactive or while another widget has the focus.
    if (!QAccessible::isActive() || !grid.hasFocus())
        return;
    const QModelIndex current = grid.currentIndex();
    if (!current.isValid())
        return;
    auto *table = dynamic_cast<GridAccessible *>(QAccessible::queryAccessibleInterface(&grid));
    if (!table)
        return;
    // This is recorded before the event goes out, so modelChange() keeps this place even if a
    // reload removes its row.
    table->setAnnounced(current.row(), current.column());
    QAccessibleEvent event(&grid, QAccessible::Focus);
    // The child index uses the same numbering that child() reverses.
    event.setChild(table->indexOf(current.row(), current.column()));
    QAccessible::updateAccessibility(&event);
}

namespace {
// Other objects get nullptr, so the toolkit builds their interfaces as usual.
QAccessibleInterface *gridAccessibleFactory(const QString &, QObject *object)
{
    // Owned by the toolkit's registry, which frees it with the grid.
    if (auto *grid = qobject_cast<DBGrid *>(object))
        return new GridAccessible(grid);
    return nullptr;
}
} // namespace

void installGridAccessibility()
{
    // A function-local static runs its initialiser once, so the factory is installed only on the
    // first call.
    static const bool installed = [] {
        QAccessible::installFactory(&gridAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace widgets
