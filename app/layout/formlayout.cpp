#include "app/layout/formlayout.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace layout {

int scaled(int length, qreal dpi)
{
    // nearbyint follows the default rounding mode, round-half-to-even.
    return int(std::nearbyint(length * dpi / 96.0));
}

QFont windowFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
        QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans") });
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

bool anyOverlap(const std::vector<QRect> &rects)
{
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            if (rects[i].intersects(rects[j]))
                return true;
        }
    }
    return false;
}

QFont fittingFont(QFont font, const std::function<bool(const QFont &)> &fits)
{
    constexpr qreal kStep = 0.25;
    while (!fits(font) && font.pointSizeF() - kStep >= kSmallestPointSize - 1e-9)
        font.setPointSizeF(font.pointSizeF() - kStep);
    return font;
}

QImage placeholderPicture()
{
    constexpr int kSquare = 24;
    QImage image(384, 202, QImage::Format_ARGB32);
    image.fill(Qt::black);
    const QRgb light = qRgb(0x40, 0x5A, 0x64);
    const QRgb dark = qRgb(0x33, 0x47, 0x4F);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 16; ++c) {
            const QRgb colour
                = (r == 0 && c == 0) ? qRgba(0, 0, 0, 0) : ((c + r) % 2 ? light : dark);
            for (int y = r * kSquare; y < (r + 1) * kSquare; ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                std::fill(line + c * kSquare, line + (c + 1) * kSquare, colour);
            }
        }
    }
    return image;
}

QImage appIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // A tile sheet seen through a lens: four tiles of the placeholder's colours, one lit.
    QPainterPath sheet;
    sheet.addRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.14, s * 0.14);
    p.fillPath(sheet, QColor(0x33, 0x47, 0x4F));
    p.setClipPath(sheet);
    const qreal tile = s * 0.92 / 3;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            QColor colour = (r + c) % 2 ? QColor(0x40, 0x5A, 0x64) : QColor(0x33, 0x47, 0x4F);
            if (r == 1 && c == 0)
                colour = QColor(0x6F, 0xB5, 0x8A);
            if (r == 2 && c == 2)
                colour = QColor(0xD9, 0xA4, 0x41);
            p.fillRect(QRectF(s * 0.04 + c * tile, s * 0.04 + r * tile, tile, tile), colour);
        }
    }
    p.setClipping(false);
    QPen rim(QColor(0xF2, 0xF2, 0xEE), std::max(1.0, s * 0.07));
    p.setPen(rim);
    p.setBrush(QColor(255, 255, 255, 60));
    const QPointF centre(s * 0.46, s * 0.46);
    p.drawEllipse(centre, s * 0.22, s * 0.22);
    QPen handle(QColor(0xF2, 0xF2, 0xEE), std::max(1.5, s * 0.11), Qt::SolidLine, Qt::RoundCap);
    p.setPen(handle);
    p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.82, s * 0.82));
    p.end();
    return image;
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : kIconSizes)
        icon.addPixmap(QPixmap::fromImage(appIconImage(size)));
    return icon;
}

} // namespace layout
