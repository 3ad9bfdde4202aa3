// The data-aware grid: shows a query's rows in configured columns and moves the query's
// current row. The query is the only keeper of the current row; the grid follows it.
#pragma once

#include "catalogue/datasource.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

#include <vector>

namespace widgets {

struct GridColumn
{
    QByteArray field;
    int width = -1; // -1: the grid's default width
};

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn> &columns() const { return mColumns; }
    void setQuery(catalogue::Query *query);
    catalogue::Query *query() const { return mQuery; }
    void setEditable(bool editable) { mEditable = editable; }

    // The query was (re)opened, closed or re-read.
    void reload();
    // More of the query's rows came into memory.
    void rowsFetched();
    void rowChanged(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    static constexpr qsizetype kDisplayBytes = 16 * 1024;
    void fetchMore(const QModelIndex &parent) override;

private:
    void resolveFields();

    std::vector<GridColumn> mColumns;
    std::vector<int> mFieldIndexes;
    catalogue::Query *mQuery = nullptr;
    bool mEditable = false;
    // The row count last announced to the views; it changes only inside a reset or an insert.
    int mRows = 0;
};

// The column at the left that marks the current row and whether it is edited or inserted.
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
    bool isReadOnly() const { return mReadOnly; }

    catalogue::Query *query() const;
    DataSetModel &dataModel() { return *mModel; }
    int currentColumn() const { return mCurrentColumn; }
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
    void focusOutEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void dataSetEvent(catalogue::DataEvent event) override;
    void syncCurrent();
    void dropEditor();
    bool pendingUntouched() const;
    bool pendingAtEnd() const;
    void handleKey(QKeyEvent *event);
    void tabForward();
    void tabBackward();
    void enterPressed();
    void downPressed();
    void openEditor();
    void confirmDelete();
    std::vector<int> visualColumns() const;
    void setCurrentColumn(int logical);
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
