/*
 * Looks up the layout table by control name, scales its 96-DPI lengths, builds the window's font
 * and shrinks it while a caller's test fails, checks rectangles for overlap and paints the
 * preview's starting picture. arrange passes fittingFont a test that applies each size to the
 * window and runs anyOverlap on the placed controls.
 */
#include "app/layout/formlayout.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace layout {

Placement placement(QByteArrayView name)
{
    for (const Placement &p : kPlacements) {
        if (name == p.name)
            return p;
    }
    throw std::logic_error(
        "no placement for the control \"" + name.toByteArray().toStdString() + '"');
}

QString caption(QByteArrayView name)
{
    return QString::fromUtf8(placement(name).caption);
}

// At 144 DPI a length of 3 gives 4.5, which rounds to 4, and 5 gives 7.5, which rounds to 8; at 96
// DPI every length stays as it is.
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
    // fits is asked before each step down. From 9 points it is called at most 13 times, and the
    // loop stops at 6 with its last call on the font returned.
    while (!fits(font) && font.pointSizeF() - kStep >= kSmallestPointSize - 1e-9)
        font.setPointSizeF(font.pointSizeF() - kStep);
    return font;
}

QImage placeholderPicture()
{
    constexpr int kSquare = 24;
    // Sixteen by eight squares of 24 pixels fill the top 192 rows in alternating colours, the
    // top-left square transparent; the last 10 rows stay black.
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

} // namespace layout
