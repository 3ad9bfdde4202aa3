#include "views/imagearea.h"

#include <QPainter>

namespace views {

QSize shrinkToFit(QSize picture, QSize area)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return QSize(0, 0);
    const qint64 areaWidth = qMax(0, area.width());
    const qint64 areaHeight = qMax(0, area.height());
    if (picture.width() <= areaWidth && picture.height() <= areaHeight)
        return picture;

    // 64-bit products: a large picture times a large area overflows int.
    qint64 width = areaWidth;
    qint64 height = picture.height() * areaWidth / picture.width();
    if (height > areaHeight) {
        height = areaHeight;
        width = picture.width() * areaHeight / picture.height();
    }
    return QSize(int(width), int(height));
}

ImageArea::ImageArea(Fit fit, QWidget *parent)
    : QWidget(parent)
    , mFit(fit)
{
    setFocusPolicy(Qt::NoFocus);
    // Where no picture is drawn, the parent shows through.
    setAutoFillBackground(false);
}

void ImageArea::setPicture(const QImage &picture)
{
    mPicture = picture;
    update();
}

QRect ImageArea::drawnRect() const
{
    if (mPicture.isNull())
        return QRect();
    if (mFit == Fit::Unscaled)
        return QRect(QPoint(0, 0), mPicture.size());
    return QRect(QPoint(0, 0), shrinkToFit(mPicture.size(), size()));
}

void ImageArea::paintEvent(QPaintEvent *)
{
    if (mPicture.isNull())
        return;
    QPainter painter(this);
    // The tileset preview shows true pixels, so it is never scaled; the widget clips it.
    if (mFit == Fit::Unscaled) {
        painter.drawImage(QPoint(0, 0), mPicture);
        return;
    }
    const QRect target = drawnRect();
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, mPicture);
}

} // namespace views
