// A single-line edit box with a caption label attached above it or on its left; the label
// sizes itself to its text and follows the box wherever it is placed.
#pragma once

#include <QLabel>
#include <QLineEdit>

namespace widgets {

class LabeledEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum class LabelPosition
    {
        Above,
        Left
    };

    LabeledEdit(LabelPosition position, const QString &caption, QWidget *parent);

    QLabel &label() { return mLabel; }
    const QLabel &label() const { return mLabel; }
    static constexpr int kLabelSpacing = 3;
    // Puts the label beside the box again, sized to its text: after a change of its font.
    void placeLabel();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LabelPosition mPosition;
    QLabel mLabel;
};

} // namespace widgets
