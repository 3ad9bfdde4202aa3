#include "widgets/dbgrid.h"

#include "base/failure.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace widgets {

using base::guarded;
using catalogue::DataEvent;
using catalogue::Query;

// ---------------------------------------------------------------------------------------------

void DataSetModel::setColumns(std::vector<GridColumn> columns)
{
    beginResetModel();
    mColumns = std::move(columns);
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
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataSetModel::resolveFields()
{
    mFieldIndexes.clear();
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
    QByteArrayView value = mQuery->value(index.row(), field);
    // A cell shows a few thousand characters at most; eliding a megabyte of text on every
    // repaint would stall the grid. The editor still gets the whole value.
    if (role == Qt::DisplayRole && value.size() > kDisplayBytes)
        value = value.first(kDisplayBytes);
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
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (mEditable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// ---------------------------------------------------------------------------------------------

IndicatorHeader::IndicatorHeader(QWidget *parent)
    : QHeaderView(Qt::Vertical, parent)
{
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
    if (!mQuery || !mQuery->active() || logicalIndex != mQuery->currentRow())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    const QPointF c = QRectF(rect).center();
    const qreal s = std::min(rect.width(), rect.height()) * 0.22;
    switch (mQuery->state()) {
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
    default: {
        const QPointF triangle[3] = { { c.x() - s, c.y() - s * 1.5 }, { c.x() + s, c.y() },
            { c.x() - s, c.y() + s * 1.5 } };
        painter->drawPolygon(triangle, 3);
        break;
    }
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , mModel(new DataSetModel(this))
    , mIndicator(new IndicatorHeader(this))
{
    setModel(mModel);
    setVerticalHeader(mIndicator);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setShowGrid(true);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);

    QHeaderView *titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    mIndicator->setMinimumSectionSize(1);
    fitRowsToFont();

    // The current cell keeps its highlight when the grid does not have the focus.
    QPalette pal = palette();
    for (auto role : { QPalette::Highlight, QPalette::HighlightedText })
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);

    setReadOnly(false);

    // The bars are the grid too: the wheel over them moves the current row like over the cells.
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
}

DBGrid::~DBGrid()
{
    if (mSource)
        mSource->removeLink(this);
}

// Fixed row heights: sizing rows to their contents costs a pass over every row. They follow the
// font, which the window sets (and may shrink to fit its layout) after the grid is made.
void DBGrid::fitRowsToFont()
{
    mIndicator->setDefaultSectionSize(rowHeight());
    mIndicator->setFixedWidth(std::max(12, fontMetrics().height() * 3 / 4));
}

void DBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitRowsToFont();
}

int DBGrid::rowHeight() const
{
    return fontMetrics().height() + 6;
}

void DBGrid::setDataSource(catalogue::DataSource *source)
{
    if (source == mSource)
        return;
    if (mSource)
        mSource->removeLink(this);
    mSource = source;
    if (mSource)
        mSource->addLink(this);
    dataSetEvent(DataEvent::Opened);
}

Query *DBGrid::query() const
{
    return mSource ? mSource->dataSet() : nullptr;
}

void DBGrid::setColumns(std::vector<GridColumn> columns)
{
    mModel->setColumns(columns);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c].width >= 0)
            horizontalHeader()->resizeSection(int(c), columns[c].width);
    }
}

void DBGrid::setReadOnly(bool readOnly)
{
    mReadOnly = readOnly;
    mModel->setEditable(!readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                | QAbstractItemView::AnyKeyPressed);
}

void DBGrid::dataSetEvent(DataEvent event)
{
    switch (event) {
    case DataEvent::Opened:
    case DataEvent::Closed:
    case DataEvent::RecordChanged:
        dropEditor();
        mModel->setQuery(query());
        mIndicator->setQuery(query());
        syncCurrent();
        break;
    case DataEvent::Scrolled:
        syncCurrent();
        break;
    case DataEvent::FieldChanged:
        if (Query *q = query())
            mModel->rowChanged(q->currentRow());
        break;
    case DataEvent::StateChanged:
        mIndicator->viewport()->update();
        break;
    case DataEvent::RowsFetched:
        mModel->rowsFetched();
        break;
    }
}

void DBGrid::dropEditor()
{
    if (!editorOpen())
        return;
    // Closed here, without saving: the rows it was opened on are being re-read. Left to the model's
    // reset, a focused editor would be hidden in place and hand the keyboard focus on to the
    // next control of the window.
    QWidget *editor = QApplication::focusWidget();
    while (editor && editor->parentWidget() != viewport())
        editor = editor->parentWidget();
    if (editor)
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void DBGrid::syncCurrent()
{
    QScopedValueRollback<bool> syncing(mSyncing, true);
    Query *q = query();
    if (q && q->active() && q->currentRow() >= 0 && q->currentRow() < mModel->rowCount()
        && mModel->columnCount() > 0) {
        const int column = std::clamp(mCurrentColumn, 0, mModel->columnCount() - 1);
        const QModelIndex index = mModel->index(q->currentRow(), column);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    mIndicator->viewport()->update();
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        mCurrentColumn = current.column();
    if (mSyncing || !current.isValid())
        return;
    Query *q = query();
    if (q && q->active() && current.row() != q->currentRow())
        guarded([&] { q->moveTo(current.row()); });
}

std::vector<int> DBGrid::visualColumns() const
{
    std::vector<int> columns;
    const QHeaderView *titles = horizontalHeader();
    for (int v = 0; v < titles->count(); ++v) {
        const int logical = titles->logicalIndex(v);
        if (!titles->isSectionHidden(logical))
            columns.push_back(logical);
    }
    return columns;
}

void DBGrid::setCurrentColumn(int logical)
{
    mCurrentColumn = logical;
}

int DBGrid::visibleRowCount() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int DBGrid::topDisplayedRow() const
{
    return std::max(0, rowAt(0));
}

int DBGrid::bottomDisplayedRow() const
{
    const int rows = mModel->rowCount();
    return std::min(rows - 1, topDisplayedRow() + visibleRowCount() - 1);
}

bool DBGrid::pendingUntouched() const
{
    const Query *q = query();
    return q && q->state() == Query::State::Insert && !q->modified();
}

bool DBGrid::pendingAtEnd() const
{
    const Query *q = query();
    return q && q->state() == Query::State::Insert && q->currentRow() == q->recordCount();
}

bool DBGrid::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            guarded([&] {
                if (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier))
                    tabBackward();
                else
                    tabForward();
            });
            return true;
        }
    }
    return QTableView::event(event);
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    guarded([&] { handleKey(event); });
}

void DBGrid::handleKey(QKeyEvent *event)
{
    Query *q = query();
    if (!q || !q->active()) {
        event->ignore();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::vector<int> columns = visualColumns();
    const auto position = std::find(columns.begin(), columns.end(), mCurrentColumn);
    switch (event->key()) {
    case Qt::Key_Up:
        if (pendingUntouched())
            q->cancel();
        else
            q->prior();
        return;
    case Qt::Key_Down:
        downPressed();
        return;
    case Qt::Key_PageUp:
        q->moveBy(-visibleRowCount());
        return;
    case Qt::Key_PageDown:
        q->moveBy(visibleRowCount());
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl) {
            event->key() == Qt::Key_Home ? q->first() : q->last();
        } else if (!columns.empty()) {
            setCurrentColumn(event->key() == Qt::Key_Home ? columns.front() : columns.back());
            syncCurrent();
        }
        return;
    case Qt::Key_Left:
        if (position != columns.end() && position != columns.begin()) {
            setCurrentColumn(*(position - 1));
            syncCurrent();
        }
        return;
    case Qt::Key_Right:
        if (position != columns.end() && position + 1 != columns.end()) {
            setCurrentColumn(*(position + 1));
            syncCurrent();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterPressed();
        return;
    case Qt::Key_Escape:
        if (!mReadOnly && (q->state() == Query::State::Edit || q->state() == Query::State::Insert))
            q->cancel();
        else
            event->ignore();
        return;
    case Qt::Key_Insert:
        if (!mReadOnly)
            q->insert();
        return;
    case Qt::Key_Delete:
        if (!mReadOnly && ctrl && q->recordCount() > 0)
            confirmDelete();
        return;
    default:
        break;
    }
    // Typing opens the cell editor in an editable grid; a read-only grid has no use for text.
    if (!mReadOnly)
        QTableView::keyPressEvent(event);
    else
        event->ignore();
}

void DBGrid::downPressed()
{
    Query *q = query();
    if (pendingUntouched()) {
        // A blank row standing at the end stays; one inserted in the middle is dropped.
        if (!pendingAtEnd())
            q->cancel();
        return;
    }
    if (!mReadOnly && q->currentRow() >= q->displayRowCount() - 1)
        q->append();
    else
        q->next();
}

void DBGrid::tabForward()
{
    Query *q = query();
    const std::vector<int> columns = visualColumns();
    const auto position = std::find(columns.begin(), columns.end(), mCurrentColumn);
    const bool hasRows = q && q->active() && q->displayRowCount() > 0;
    if (hasRows && position != columns.end() && position + 1 != columns.end()) {
        setCurrentColumn(*(position + 1));
        syncCurrent();
        return;
    }
    const bool editing
        = q && (q->state() == Query::State::Edit || q->state() == Query::State::Insert);
    const bool onBottom = !hasRows || q->currentRow() >= bottomDisplayedRow();
    if (onBottom && (mReadOnly || editing || !hasRows)) {
        QWidget::focusNextPrevChild(true);
        return;
    }
    if (!columns.empty())
        setCurrentColumn(columns.front());
    if (!mReadOnly && q->currentRow() >= q->displayRowCount() - 1)
        q->append();
    else
        q->next();
    syncCurrent();
}

void DBGrid::tabBackward()
{
    Query *q = query();
    const std::vector<int> columns = visualColumns();
    const auto position = std::find(columns.begin(), columns.end(), mCurrentColumn);
    const bool hasRows = q && q->active() && q->displayRowCount() > 0;
    if (hasRows && position != columns.end() && position != columns.begin()) {
        setCurrentColumn(*(position - 1));
        syncCurrent();
        return;
    }
    if (!hasRows || q->currentRow() <= topDisplayedRow()) {
        QWidget::focusNextPrevChild(false);
        return;
    }
    if (!columns.empty())
        setCurrentColumn(columns.back());
    q->prior();
    syncCurrent();
}

void DBGrid::enterPressed()
{
    Query *q = query();
    if (!mReadOnly) {
        openEditor();
        return;
    }
    const std::vector<int> columns = visualColumns();
    const auto position = std::find(columns.begin(), columns.end(), mCurrentColumn);
    if (position != columns.end() && position + 1 != columns.end()) {
        setCurrentColumn(*(position + 1));
        syncCurrent();
        return;
    }
    if (!columns.empty())
        setCurrentColumn(columns.front());
    q->next();
    syncCurrent();
}

void DBGrid::openEditor()
{
    const QModelIndex index = currentIndex();
    // Through our own edit(), so the row goes into editing as it does when typing opens it.
    if (index.isValid())
        edit(index, QAbstractItemView::EditKeyPressed, nullptr);
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (mReadOnly)
        return false;
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened) {
        Query *q = query();
        if (q && q->active() && q->state() == Query::State::Browse)
            guarded([&] { q->edit(); });
    }
    return opened;
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    guarded([&] {
        Query *q = query();
        if (!q || !q->active())
            return;
        switch (hint) {
        case QAbstractItemDelegate::EditNextItem:
            tabForward();
            break;
        case QAbstractItemDelegate::EditPreviousItem:
            tabBackward();
            break;
        case QAbstractItemDelegate::SubmitModelCache:
            // Enter in the editor saves the row and moves on, appending on the last row.
            q->checkBrowseMode();
            if (q->currentRow() >= q->displayRowCount() - 1)
                q->append();
            else
                q->next();
            break;
        default:
            break;
        }
    });
}

void DBGrid::confirmDelete()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"),
        QStringLiteral("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    if (box.exec() == QMessageBox::Ok)
        query()->deleteCurrent();
}

void DBGrid::wheelEvent(QWheelEvent *event)
{
    event->accept();
    guarded([&] {
        Query *q = query();
        if (!q || !q->active())
            return;
        // One row per wheel step, whatever the wheel's resolution; never appends.
        mWheelRemainder += event->angleDelta().y();
        while (std::abs(mWheelRemainder) >= 120) {
            const int step = mWheelRemainder > 0 ? -1 : 1;
            mWheelRemainder += step * 120;
            q->moveBy(step);
        }
    });
}

bool DBGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel
        && (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    guarded([&] {
        if (event->button() != Qt::LeftButton)
            return;
        setFocus(Qt::MouseFocusReason);
        const QModelIndex index = indexAt(event->position().toPoint());
        Query *q = query();
        if (!index.isValid() || !q || !q->active())
            return;
        setCurrentColumn(index.column());
        q->moveTo(index.row());
        syncCurrent();
    });
}

void DBGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging over cells would select them; the current row only moves on a press.
    if (event->buttons() == Qt::NoButton)
        QTableView::mouseMoveEvent(event);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (mReadOnly) {
        mousePressEvent(event);
        return;
    }
    guarded([&] {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && index == currentIndex())
            openEditor();
    });
}

void DBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    // Another window taking the focus (the delete question, an error dialog, another program)
    // does not leave the grid: the grid is still the window's focus when it comes back, and a
    // blank row dropped here would turn "Delete record?" into deleting the row it stood before.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    QWidget *now = QApplication::focusWidget();
    if (now && (isAncestorOf(now) || now->window() != window()))
        return;
    // Leaving the grid drops a blank new row that nothing was typed into.
    guarded([&] {
        if (pendingUntouched() && !editorOpen())
            query()->cancel();
    });
}

} // namespace widgets
