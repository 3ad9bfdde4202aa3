#include "widgets/labelededit.h"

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

void LabeledEdit::placeLabel()
{
    const QSize text = mLabel.sizeHint();
    const QRect box = geometry();
    if (mPosition == LabelPosition::Above) {
        mLabel.setGeometry(
            box.left(), box.top() - kLabelSpacing - text.height(), box.width(), text.height());
    } else {
        mLabel.setGeometry(box.left() - kLabelSpacing - text.width(),
            box.top() + (box.height() - text.height()) / 2, text.width(), text.height());
    }
}

} // namespace widgets
