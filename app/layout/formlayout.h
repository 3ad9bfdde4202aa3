// The main window's layout as data: where each control sits, what it says and the grids'
// columns; every size in pixels at 96 DPI, scaled with the screen's DPI.
#pragma once

#include <QByteArrayView>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace layout {

inline constexpr QSize kClientSize { 617, 697 };
inline constexpr char kWindowTitle[] = "VrellinDB Viewer";

// How a control takes its size: all of it from the table, its height from the font (the edit
// boxes), or all of it from its text (the radio buttons and "Sort:").
enum class Sizing
{
    Fixed,
    FontHeight,
    Text
};

struct Placement
{
    const char *name;
    int left, top, width, height;
    const char *caption = ""; // empty for a control without text
    Sizing sizing = Sizing::Fixed;
};

// The controls in the order of the layout description. The heights of the self-sized controls
// are what the standard font gives; the running program sizes them to its font.
inline constexpr Placement kPlacements[] = {
    { "imTileset", 224, 241, 384, 202 },
    { "DBGrid1", 8, 40, 600, 144 },
    { "leNameAuthor", 8, 209, 209, 23, "Author", Sizing::FontHeight },
    { "leNameTileset", 224, 209, 384, 23, "Name", Sizing::FontHeight },
    { "LabeledEdit1", 267, 7, 181, 23, "Search:", Sizing::FontHeight },
    { "RadioButton1", 36, 9, 73, 19, "By Author", Sizing::Text },
    { "RadioButton2", 113, 9, 104, 19, "By Tileset Name", Sizing::Text },
    { "Label1", 8, 11, 24, 15, "Sort:", Sizing::Text },
    { "Button1", 8, 241, 208, 25, "Show Color Variants" },
    { "Button3", 536, 6, 72, 25, "Clear" },
    { "Button4", 455, 6, 74, 25, "Search" },
    { "Image1", 8, 449, 600, 240 },
    { "DBGrid2", 8, 273, 208, 168 },
};
inline constexpr char kSaveAsCaption[] = "Save as...";

// The controls in Tab order, and the buttons of the sort choice among them.
inline constexpr const char *kTabOrder[] = { "RadioButton1", "RadioButton2", "LabeledEdit1",
    "DBGrid1", "leNameAuthor", "leNameTileset", "Button1", "Button3", "Button4", "DBGrid2" };
inline constexpr const char *kSortChoice[] = { "RadioButton1", "RadioButton2" };

// The grids' columns. A grid titles a column with its field's name; width -1 keeps the grid's
// default width.
struct Column
{
    const char *field;
    int width;
};
inline constexpr Column kTilesetColumns[]
    = { { "authorname", 200 }, { "tilesetname", 368 }, { "checksum", -1 }, { "masksum", -1 } };
inline constexpr Column kScreenColumns[] = { { "screen_name", 175 } };

// A name missing from the table is a programming error: it throws std::logic_error rather
// than placing a control nowhere at no size.
Placement placement(QByteArrayView name);
// The text of the named control.
QString caption(QByteArrayView name);

// Scales a 96-DPI length, rounding to the nearest pixel and an exact half to the even one.
int scaled(int length, qreal dpi);

// The window's font: the layout's sizes are those of a 9-point sans-serif with Arial's
// metrics; it scales with the DPI like the layout.
QFont windowFont();

// Whether any two of the rectangles share a pixel; rectangles that only touch do not.
bool anyOverlap(const std::vector<QRect> &rects);

// The font at the first size, from its own size down in quarter points to kSmallestPointSize,
// at which fits holds; the smallest size when none does. fits may try the font on the window:
// its last call is always with the font returned.
QFont fittingFont(QFont font, const std::function<bool(const QFont &)> &fits);
inline constexpr qreal kSmallestPointSize = 6.0;

// The tileset preview's picture until the first tileset is shown.
QImage placeholderPicture();

} // namespace layout
