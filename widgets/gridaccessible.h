// What assistive tools see of the data-aware grid: a table with a title row, the column that
// marks the current row, and one cell per field. The toolkit's own table interface names cells by
// their place in its cache, which it empties on every reload; here a cell is a place in the
// grid (row, column), kept across reloads while that place exists, so an event never names a
// cell that is gone.
#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include <map>
#include <utility>

namespace widgets {

class DBGrid;

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(DBGrid *grid);
    ~GridAccessible() override;

    // The text of the marker column for a row: what the mark drawn there says.
    static QString markerText(const DBGrid &grid, int row);

    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    // The current row belongs to the query; assistive tools read it, they do not move it.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    // A place in the grid: row -1 is the title row, column -1 the marker column.
    QAccessibleInterface *place(int row, int column) const;
    // The child index of a place, as focus and selection events carry it.
    int indexOf(int row, int column) const;
    // Remembered as the last cell a focus event named: kept while tools may still ask about it.
    void setAnnounced(int row, int column) { mAnnounced = { row, column }; }

private:
    DBGrid *grid() const;
    bool placeExists(int row, int column) const;

    mutable std::map<std::pair<int, int>, QAccessible::Id> mPlaces;
    std::pair<int, int> mAnnounced { -2, -2 };
};

// The focus event for the grid's current cell, sent only while the grid has the keyboard focus.
void announceCurrentCell(DBGrid &grid);

// Makes every grid answer with the interface above; once per process, before any grid is asked.
void installGridAccessibility();

} // namespace widgets
