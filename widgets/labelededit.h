// A single-line edit box with a caption label attached above it or on its left; the label
// sizes itself to its text and follows the box wherever it is placed.
#pragma once

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

class QMenu;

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
    static constexpr int kLabelSpacing = 3;
    // Puts the label beside the box again, sized to its text: after a change of its font.
    void placeLabel();

    // Pastes the clipboard's text, cut to the room the length limit leaves.
    void pasteFrom(QClipboard::Mode mode);
    // The "Paste" entry of the box's standard context menu.
    static QAction *pasteAction(const QMenu &menu);

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Every paste gesture (keys, the context menu, the middle button) goes through pasteFrom.
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    LabelPosition mPosition;
    QLabel mLabel;
};

} // namespace widgets
