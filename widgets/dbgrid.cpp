#include "widgets/dbgrid.h"

#include "base/failure.h"
#include "widgets/blankrow.h"
#include "widgets/gridaccessible.h"
#include "widgets/indicatorheader.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace widgets {

using base::guarded;
using catalogue::DataEvent;
using catalogue::Query;

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , mModel(new DataSetModel(this))
    , mIndicator(new IndicatorHeader(this))
{
    installGridAccessibility();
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
    if (catalogue::DataSource *previous = std::exchange(mSource, source))
        previous->removeLink(this);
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
    // Past the table view's own handler, which reports every move as a focus change: the grid
    // follows the query during reloads set off elsewhere, and a screen reader would speak a cell
    // while the keyboard is in the search box.
    QAbstractItemView::currentChanged(current, previous);
    if (current.isValid()) {
        mCurrentColumn = current.column();
        announceCurrentCell(*this);
    }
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

bool DBGrid::setEdgeColumn(Edge edge)
{
    const std::vector<int> columns = visualColumns();
    if (columns.empty())
        return false;
    mCurrentColumn = edge == Edge::First ? columns.front() : columns.back();
    return true;
}

bool DBGrid::setColumnBeside(int step)
{
    const std::vector<int> columns = visualColumns();
    const auto position = std::find(columns.begin(), columns.end(), mCurrentColumn);
    if (position == columns.end())
        return false;
    const auto beside = (position - columns.begin()) + step;
    if (beside < 0 || beside >= std::ssize(columns))
        return false;
    mCurrentColumn = columns[std::size_t(beside)];
    return true;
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
    switch (event->key()) {
    case Qt::Key_Up:
        blankrow::moveUp(*q);
        return;
    case Qt::Key_Down:
        blankrow::moveDown(*q, !mReadOnly);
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
        } else if (setEdgeColumn(event->key() == Qt::Key_Home ? Edge::First : Edge::Last)) {
            syncCurrent();
        }
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (setColumnBeside(event->key() == Qt::Key_Left ? -1 : 1))
            syncCurrent();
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

void DBGrid::tabForward()
{
    Query *q = query();
    const bool hasRows = q && q->active() && q->displayRowCount() > 0;
    if (hasRows && setColumnBeside(1)) {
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
    setEdgeColumn(Edge::First);
    blankrow::moveOn(*q, !mReadOnly);
    syncCurrent();
}

void DBGrid::tabBackward()
{
    Query *q = query();
    const bool hasRows = q && q->active() && q->displayRowCount() > 0;
    if (hasRows && setColumnBeside(-1)) {
        syncCurrent();
        return;
    }
    if (!hasRows || q->currentRow() <= topDisplayedRow()) {
        QWidget::focusNextPrevChild(false);
        return;
    }
    setEdgeColumn(Edge::Last);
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
    if (setColumnBeside(1)) {
        syncCurrent();
        return;
    }
    setEdgeColumn(Edge::First);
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
        if (hint == QAbstractItemDelegate::EditNextItem) {
            tabForward();
        } else if (hint == QAbstractItemDelegate::EditPreviousItem) {
            tabBackward();
        } else if (hint == QAbstractItemDelegate::SubmitModelCache) {
            // Enter in the editor saves the row and moves on, to a blank row past the last one:
            // an editor opens only in an editable grid.
            q->checkBrowseMode();
            blankrow::moveOn(*q, true);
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
        mCurrentColumn = index.column();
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

void DBGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Entering the grid names the cell the keyboard is on, not just the table: after the
    // table's own focus event, which the toolkit sends once this handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { announceCurrentCell(*this); }, Qt::QueuedConnection);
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
    guarded([&] {
        if (Query *q = query(); q && !editorOpen())
            blankrow::leave(*q);
    });
}

} // namespace widgets
