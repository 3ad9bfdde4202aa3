/*
 * A line edit that carries a caption label and moves it beside or above itself on each move or
 * resize. Paste from the keyboard, from a middle click and from the context menu all go through
 * pasteFrom, which cuts the clipboard text to the room that maxLength leaves and inserts it in one
 * step.
 */
#include "widgets/labelededit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace widgets {

LabeledEdit::LabeledEdit(LabelPosition position, const QString &caption, QWidget *parent)
    : QLineEdit(parent)
    , mPosition(position)
    , mLabel(caption, parent)
{
    mLabel.setBuddy(this);
    mLabel.setTextFormat(Qt::PlainText);
    placeLabel();
}

void LabeledEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    placeLabel();
}

void LabeledEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    placeLabel();
}

QAction *LabeledEdit::pasteAction(const QMenu &menu)
{
    // The toolkit names the standard menu's actions only by their text, which ends in the
    // shortcut.
    const QString shortcut
        = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu.actions()) {
        if (action->text().endsWith(shortcut))
            return action;
    }
    return nullptr;
}

void LabeledEdit::pasteFrom(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    // The toolkit cuts a text longer than the room itself, but copies the room once for every
    // character it inserts: seconds for a pasted file. Cut here, it inserts what fits at once.
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    // Selected text will be replaced, so it counts as room. With maxLength 10, 8 characters and 3
    // selected, room is 5, and pasting "abcdefg" inserts "abcde".
    const qsizetype room = qsizetype(maxLength()) - text().size() + selectedText().size();
    // An empty clipboard with no selection does nothing; with a selection, inserting the empty
    // text deletes it.
    if (!pasted.isEmpty() || hasSelectedText())
        insert(pasted.left(std::max<qsizetype>(room, 0)));
}

void LabeledEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteFrom(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void LabeledEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()
        && !isReadOnly()) {
        // Clearing the selection first stops insert() from replacing it and stops room from
        // counting it.
        deselect();
        pasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void LabeledEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (QAction *paste = pasteAction(*menu)) {
        // The built-in paste handler is dropped, so only pasteFrom runs.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this] { pasteFrom(QClipboard::Clipboard); });
    }
    menu->popup(event->globalPos());
}

void LabeledEdit::placeLabel()
{
    const QSize text = mLabel.sizeHint();
    const QRect box = geometry();
    if (mPosition == LabelPosition::Above) {
        // Above: the label spans the edit's width and ends kLabelSpacing over its top.
        mLabel.setGeometry(
            box.left(), box.top() - kLabelSpacing - text.height(), box.width(), text.height());
    } else {
        // Left: the label ends kLabelSpacing before the edit and is centred on it vertically.
        mLabel.setGeometry(box.left() - kLabelSpacing - text.width(),
            box.top() + (box.height() - text.height()) / 2, text.width(), text.height());
    }
}

} // namespace widgets
