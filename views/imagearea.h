// The two preview areas: the tileset preview draws its picture at its own pixel size, clipped;
// the screen preview shrinks a larger picture to fit. Both draw at the top-left corner.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

namespace views {

// The largest size with the picture's aspect ratio that fits the area, by truncating
// division; a picture that already fits keeps its size.
QSize shrinkToFit(QSize picture, QSize area);

class ImageArea : public QWidget
{
    Q_OBJECT
public:
    enum class Fit { Unscaled, ShrinkToFit };

    explicit ImageArea(Fit fit, QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    void clear() { setPicture(QImage()); }
    const QImage &picture() const { return mPicture; }
    // The rectangle the picture covers, in the area's own pixels.
    QRect drawnRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fit mFit;
    QImage mPicture;
};

} // namespace views
