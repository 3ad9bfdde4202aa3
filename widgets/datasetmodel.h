// The table model between a query and the grid: it reads the query's rows in memory for the
// view and hands an edited cell back to the query.
#pragma once

#include "catalogue/query.h"

#include <QAbstractTableModel>
#include <QByteArray>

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
    void setQuery(catalogue::Query *query);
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

} // namespace widgets
