// The main window's layout: every size in pixels at 96 DPI, scaled with the screen's DPI.
#pragma once

#include <QByteArrayView>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QSize>

#include <functional>
#include <stdexcept>
#include <vector>

namespace layout {

inline constexpr QSize kClientSize { 617, 697 };

struct Placement
{
    const char *name;
    int left, top, width, height;
};

// Controls in the order of the layout description. The radio buttons, "Sort:" and the edit
// boxes' heights are what the standard font gives; the running program sizes them to its font.
inline constexpr Placement kPlacements[] = {
    { "imTileset", 224, 241, 384, 202 },
    { "DBGrid1", 8, 40, 600, 144 },
    { "leNameAuthor", 8, 209, 209, 23 },
    { "leNameTileset", 224, 209, 384, 23 },
    { "LabeledEdit1", 267, 7, 181, 23 },
    { "RadioButton1", 36, 9, 73, 19 },
    { "RadioButton2", 113, 9, 104, 19 },
    { "Label1", 8, 11, 24, 15 },
    { "Button1", 8, 241, 208, 25 },
    { "Button3", 536, 6, 72, 25 },
    { "Button4", 455, 6, 74, 25 },
    { "Image1", 8, 449, 600, 240 },
    { "DBGrid2", 8, 273, 208, 168 },
};

// A name missing from the table is a programming error: it throws rather than placing a
// control nowhere at no size.
inline Placement placement(QByteArrayView name)
{
    for (const Placement &p : kPlacements) {
        if (name == p.name)
            return p;
    }
    throw std::logic_error(
        "no placement for the control \"" + name.toByteArray().toStdString() + '"');
}

inline constexpr int kAuthorColumnWidth = 200;
inline constexpr int kTilesetNameColumnWidth = 368;
inline constexpr int kScreenNameColumnWidth = 175;

// Scales a 96-DPI length, rounding to the nearest pixel and an exact half to the even one.
int scaled(int length, qreal dpi);

// The window's font: the layout's sizes are those of a 9-point sans-serif with Arial's
// metrics; it scales with the DPI like the layout.
QFont windowFont();

// Whether any two of the rectangles share a pixel; rectangles that only touch do not.
bool anyOverlap(const std::vector<QRect> &rects);

// The font at the first size, from its own size down in quarter points to kSmallestPointSize,
// at which fits holds; the smallest size when none does. fits may try the font on the window.
QFont fittingFont(QFont font, const std::function<bool(const QFont &)> &fits);
inline constexpr qreal kSmallestPointSize = 6.0;

// The tileset preview's picture until the first tileset is shown.
QImage placeholderPicture();

} // namespace layout
