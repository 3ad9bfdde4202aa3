// The data-aware grid: shows a query's rows in configured columns and moves the query's
// current row. The query is the only keeper of the current row; the grid follows it.
#pragma once

#include "catalogue/datasource.h"
#include "widgets/datasetmodel.h"

#include <QTableView>

#include <vector>

namespace widgets {

class IndicatorHeader;

class DBGrid : public QTableView, private catalogue::DataSetObserver
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(catalogue::DataSource *source);
    catalogue::DataSource *dataSource() const { return mSource; }
    void setColumns(std::vector<GridColumn> columns);
    // Read-only: no cell editor, no inserting, no deleting; Enter moves to the next cell.
    void setReadOnly(bool readOnly);

    catalogue::Query *query() const;
    DataSetModel &dataModel() { return *mModel; }
    bool editorOpen() const { return state() == QAbstractItemView::EditingState; }
    int rowHeight() const;
    int topDisplayedRow() const;
    int bottomDisplayedRow() const;
    int visibleRowCount() const;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void dataSetEvent(catalogue::DataEvent event) override;
    void syncCurrent();
    void dropEditor();
    void handleKey(QKeyEvent *event);
    void tabForward();
    void tabBackward();
    void enterPressed();
    void openEditor();
    void confirmDelete();
    enum class Edge
    {
        First,
        Last
    };
    std::vector<int> visualColumns() const;
    // The current column becomes the first or last one shown; false while none is shown.
    bool setEdgeColumn(Edge edge);
    // The current column becomes the one `step` places right (negative: left) of it in the order
    // shown; false past either end.
    bool setColumnBeside(int step);
    void fitRowsToFont();

    // Owned by the view as Qt children, so they outlive its own teardown.
    DataSetModel *mModel;
    IndicatorHeader *mIndicator;
    catalogue::DataSource *mSource = nullptr;
    bool mReadOnly = false;
    bool mSyncing = false;
    int mCurrentColumn = 0;
    int mWheelRemainder = 0;
};

} // namespace widgets
