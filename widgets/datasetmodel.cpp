/*
 * Presents a query's in-memory rows as a flat table. setColumns and setQuery both resolve each
 * column's field name to a query field index. reload and rowsFetched keep the row count announced
 * to views in step with the query's displayRowCount. data reads cells straight from the query, and
 * setData writes an edited cell back through it.
 */
#include "widgets/datasetmodel.h"

#include "base/failure.h"
#include "widgets/showntext.h"

namespace widgets {

using catalogue::Query;
using base::guarded;

void DataSetModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    mColumns = std::move(columns);
    // data and setData index mFieldIndexes by column number, so the indexes are rebuilt with the
    // columns and the two vectors keep the same length.
    resolveFields();
    endResetModel();
}

void DataSetModel::setQuery(Query *query)
{
    mQuery = query;
    reload();
}

void DataSetModel::reload()
{
    beginResetModel();
    resolveFields();
    mRows = (mQuery && mQuery->active()) ? mQuery->displayRowCount() : 0;
    endResetModel();
}

void DataSetModel::rowsFetched()
{
    const int rows = (mQuery && mQuery->active()) ? mQuery->displayRowCount() : 0;
    // Only growth is announced, as an insert from the old count to the new last row: going from 50
    // to 80 rows inserts rows 50 to 79. A shrink waits for reload.
    if (rows <= mRows)
        return;
    beginInsertRows(QModelIndex(), mRows, rows - 1);
    mRows = rows;
    endInsertRows();
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && mQuery && mQuery->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid() && mQuery)
        guarded([this] { mQuery->fetchMore(); });
}

void DataSetModel::rowChanged(int row)
{
    // Only rows the views already know of are refreshed, across every column.
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataSetModel::resolveFields()
{
    mFieldIndexes.clear();
    // Without a query every column gets -1, which data shows as an empty string and setData
    // refuses.
    for (const GridColumn &column : mColumns)
        mFieldIndexes.push_back(mQuery ? mQuery->fieldIndex(column.field) : -1);
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : mRows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(mColumns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!mQuery || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int field = mFieldIndexes[std::size_t(index.column())];
    if (field < 0)
        return QString();
    const QByteArrayView value = mQuery->value(index.row(), field);
    // Eliding a megabyte of text on every repaint would stall the grid. The editor still gets
    // the whole value.
    if (role == Qt::DisplayRole)
        return shownText(value);
    return QString::fromUtf8(value.data(), value.size());
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!mEditable || !mQuery || !index.isValid() || role != Qt::EditRole)
        return false;
    const int field = mFieldIndexes[std::size_t(index.column())];
    if (field < 0)
        return false;
    // Reached from the toolkit's editor code: the change report it sets off must not unwind
    // through those frames.
    guarded([&] { mQuery->setFieldValue(field, value.toString().toUtf8()); });
    return true;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= int(mColumns.size()))
        return {};
    // A column's title is the field name itself.
    return QString::fromUtf8(mColumns[std::size_t(section)].field);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editability follows setEditable alone, with no check per cell.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (mEditable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

} // namespace widgets
