/*
 * Generates pixel-art tilesets and sample level screens from a colour theme. Palette turns a
 * Theme's hues, saturation and value into one colour per Role. drawTileset() uses a design seed to
 * fix a Style and the kinds in each row, then paints every cell through a TilePainter with the
 * drawing that kDrawTile holds for its kind. drawScreen() paints sky and hills itself and builds
 * ground, water, platforms and props by copying cells of a finished tileset from the positions in
 * namespace cell, so rowPlans() must keep those kinds in place. tilesetMask() reduces a tileset to
 * one byte per pixel that marks the opaque pixels.
 */
#include "tileart.h"

#include "rng.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace catgen {

namespace {

// The hue wraps into 0..359 even when negative: -30 gives ((-30 % 360) + 360) % 360 = 330, and 400
// gives 40. Saturation and value are clamped to 0..255, so scaled values such as value * 5 / 4 +
// 20 cannot leave QColor's range.
QColor hsv(int hue, int saturation, int value)
{
    return QColor::fromHsv(
        ((hue % 360) + 360) % 360, std::clamp(saturation, 0, 255), std::clamp(value, 0, 255));
}

// The order of the enumerators is the index into kDrawTile. Count stays last so that it equals the
// number of kinds.
enum class Kind
{
    Empty,
    GrassTop,
    GrassLeft,
    GrassRight,
    SoftTop,
    Bush,
    Flower,
    Mushroom,
    Dirt,
    DirtRoots,
    Leaves,
    Brick,
    BrickCracked,
    BrickMossy,
    BrickHalf,
    Window,
    Column,
    StoneBlock,
    StoneQuad,
    Cobble,
    MetalPlate,
    MetalHazard,
    PipeH,
    PipeV,
    Crystal,
    WaterTop,
    WaterFill,
    Bubbles,
    Ladder,
    Plank,
    PlankLeft,
    PlankRight,
    Bridge,
    Chain,
    Sign,
    Crate,
    Door,
    Barrel,
    Torch,
    Spikes,
    Gem,
    Coin,
    Key,
    Heart,
    Cloud,
    Count
};

// Cells the level screens place by position; drawTileset() keeps these kinds there.
namespace cell {
// Positions are (column, row) in cells, not pixels; blitTile multiplies them by the tile size.
// Each one matches an entry of a fixed list in rowPlans(); for example kDirt plus 0..2 gives Dirt,
// Dirt and DirtRoots.
constexpr QPoint kGrassTop(0, 0);
constexpr QPoint kGrassLeft(1, 0);
constexpr QPoint kGrassRight(2, 0);
constexpr QPoint kBush(3, 0);
constexpr QPoint kFlower(4, 0);
constexpr QPoint kDirt(0, 1);
constexpr QPoint kBrick(0, 2);
constexpr QPoint kStone(0, 3);
constexpr QPoint kWaterTop(0, 4); // four phases follow
constexpr QPoint kWaterFill(4, 4); // two phases follow
constexpr QPoint kLadder(0, 5);
constexpr QPoint kPlank(1, 5);
constexpr QPoint kPlankLeft(2, 5);
constexpr QPoint kPlankRight(3, 5);
constexpr QPoint kCrate(0, 6);
constexpr QPoint kDoor(1, 6);
constexpr QPoint kBarrel(2, 6);
constexpr QPoint kTorch(3, 6);
constexpr QPoint kSpikes(0, 7);
constexpr QPoint kGem(1, 7);
constexpr QPoint kCoin(2, 7);
constexpr QPoint kCloud(3, 7);
} // namespace cell

// The fixed kinds fill a row's first columns in order, and later columns draw their kinds at
// random from the pool.
struct RowPlan
{
    std::vector<Kind> fixed;
    std::vector<Kind> pool;
};

// Built once on first use; the array index is the tile row, and the fixed lists are what the cell
// positions rely on.
const std::array<RowPlan, kTilesetRows> &rowPlans()
{
    static const std::array<RowPlan, kTilesetRows> plans = { {
        { { Kind::GrassTop, Kind::GrassLeft, Kind::GrassRight, Kind::Bush, Kind::Flower },
            { Kind::GrassTop, Kind::SoftTop, Kind::Bush, Kind::Flower, Kind::Mushroom } },
        { { Kind::Dirt, Kind::Dirt, Kind::DirtRoots, Kind::Leaves },
            { Kind::Dirt, Kind::DirtRoots, Kind::Leaves, Kind::Cobble } },
        { { Kind::Brick, Kind::BrickCracked, Kind::BrickMossy, Kind::BrickHalf },
            { Kind::Brick, Kind::BrickCracked, Kind::BrickMossy, Kind::BrickHalf, Kind::Window,
                Kind::Column } },
        { { Kind::StoneBlock, Kind::StoneQuad, Kind::Cobble, Kind::MetalPlate },
            { Kind::StoneBlock, Kind::StoneQuad, Kind::MetalPlate, Kind::MetalHazard, Kind::PipeH,
                Kind::PipeV, Kind::Crystal } },
        { { Kind::WaterTop, Kind::WaterTop, Kind::WaterTop, Kind::WaterTop, Kind::WaterFill,
              Kind::WaterFill },
            { Kind::WaterTop, Kind::WaterFill, Kind::Bubbles, Kind::Crystal } },
        { { Kind::Ladder, Kind::Plank, Kind::PlankLeft, Kind::PlankRight, Kind::Bridge },
            { Kind::Ladder, Kind::Chain, Kind::Sign, Kind::Column, Kind::PipeV, Kind::Bridge } },
        { { Kind::Crate, Kind::Door, Kind::Barrel, Kind::Torch },
            { Kind::Crate, Kind::Barrel, Kind::Torch, Kind::Sign, Kind::Window, Kind::Door } },
        { { Kind::Spikes, Kind::Gem, Kind::Coin, Kind::Cloud, Kind::Key, Kind::Heart },
            { Kind::Spikes, Kind::Gem, Kind::Coin, Kind::Key, Kind::Heart, Kind::Mushroom,
                Kind::Flower } },
    } };
    return plans;
}

// Shape choices shared by every tile of one design, so a tileset looks coherent.
struct Style
{
    int brickHeight;
    int brickWidth;
    int grassDepth;
    int spikeCount;
    int plankDepth;
};

// Pixel-exact drawing in one 24x24 cell: only axis-aligned rectangles, so the result is the
// same on every machine and the opaque area depends on geometry alone.
class TilePainter
{
public:
    // Holds references to the painter and palette, so it must not outlive them. Coordinates are
    // relative to the cell's top-left corner and are not clipped to the cell, so a drawing must
    // keep within the cell or it paints on a neighbour.
    TilePainter(QPainter &painter, const Palette &palette, QPoint origin)
        : mPainter(painter)
        , mPalette(palette)
        , mOrigin(origin)
    { }

    // Zero or negative sizes are skipped, so callers can pass computed spans such as right - left
    // without checking them.
    void rect(int x, int y, int w, int h, Role role)
    {
        if (w > 0 && h > 0)
            mPainter.fillRect(mOrigin.x() + x, mOrigin.y() + y, w, h, mPalette[role]);
    }
    void dot(int x, int y, Role role) { rect(x, y, 1, 1, role); }
    // Under SourceOver, filling with transparent would change nothing, so the Clear mode is what
    // makes the pixels fully transparent. The mode is restored afterwards so that later rect()
    // calls blend normally.
    void clear(int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0)
            return;
        mPainter.setCompositionMode(QPainter::CompositionMode_Clear);
        mPainter.fillRect(mOrigin.x() + x, mOrigin.y() + y, w, h, Qt::transparent);
        mPainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // For each row dy, dx grows while (dx+1)² + dy² ≤ r² + r. For radius 2 the row widths are 3,
    // 5, 5, 5, 3. Radius 0 gives a single pixel.
    void disc(int cx, int cy, int radius, Role role)
    {
        for (int dy = -radius; dy <= radius; ++dy) {
            int dx = 0;
            while ((dx + 1) * (dx + 1) + dy * dy <= radius * radius + radius)
                ++dx;
            rect(cx - dx, cy + dy, 2 * dx + 1, 1, role);
        }
    }
    // Uses the same row widths as disc() but cuts the pixels to transparent; drawKey uses it to
    // open the hole in the ring.
    void clearDisc(int cx, int cy, int radius)
    {
        for (int dy = -radius; dy <= radius; ++dy) {
            int dx = 0;
            while ((dx + 1) * (dx + 1) + dy * dy <= radius * radius + radius)
                ++dx;
            clear(cx - dx, cy + dy, 2 * dx + 1, 1);
        }
    }
    // Raised block: light top-left edge, dark bottom-right edge.
    void bevel(int x, int y, int w, int h, Role light, Role fill, Role dark, int edge = 1)
    {
        // The fill goes down first and the dark edges last, so the top-right and bottom-left
        // corner pixels end up dark and only the top-left corner is light.
        rect(x, y, w, h, fill);
        rect(x, y, w, edge, light);
        rect(x, y, edge, h, light);
        rect(x, y + h - edge, w, edge, dark);
        rect(x + w - edge, y, edge, h, dark);
    }
    // The offset bounds w - size + 1 and h - size + 1 count the positions where a size-by-size
    // square fits inside w by h, so no dot leaves the area. For example, 24 - 2 + 1 = 23.
    void sprinkle(Rng &rng, int count, int x, int y, int w, int h, Role role, int size = 1)
    {
        for (int i = 0; i < count; ++i) {
            const int dx = rng.below(w - size + 1);
            const int dy = rng.below(h - size + 1);
            rect(x + dx, y + dy, size, size, role);
        }
    }

private:
    QPainter &mPainter;
    const Palette &mPalette;
    QPoint mOrigin;
};

// What a tile's drawing may read besides its painter and random stream. Every drawing takes it,
// so drawTileset() picks the drawing from a table indexed by kind; kinds that differ only in an
// edge, an end or an orientation share one drawing, which reads `kind` to tell them apart.
struct TileJob
{
    // Tells the drawings that handle several kinds which one to paint.
    Kind kind;
    int phase; // animation frame of the kinds that have several, such as the water surface
    // A reference: a TileJob must not outlive its Style. drawTileset keeps its Style alive across
    // the whole loop.
    const Style &style;
};

// Fills from row top to the bottom of the cell. The min stops the lower bound of the pebble rows
// from passing the upper bound 19 when top is deep; top 4 gives rows from 6, and top 0 gives rows
// from 2.
void drawEarth(TilePainter &t, Rng &rng, int top)
{
    t.rect(0, top, kTileSize, kTileSize - top, Role::Earth);
    t.sprinkle(rng, 9, 0, top, kTileSize, kTileSize - top, Role::EarthDark, 2);
    t.sprinkle(rng, 6, 0, top, kTileSize, kTileSize - top, Role::EarthLight);
    for (int i = rng.range(0, 2); i > 0; --i) {
        const int x = rng.range(1, 19);
        const int y = rng.range(std::min(top + 2, 19), 19);
        t.rect(x, y, 3, 2, Role::StoneDark);
        t.rect(x, y, 2, 1, Role::StoneLight);
    }
}

// GrassLeft gives edge -1 and GrassRight gives +1. After the strip, an edge tile clears a stepped
// triangle at its corner, 7 pixels wide at row 0 and 1 at row 6, and darkens the outer column from
// row 7 down. drawScreen picks these tiles where the neighbouring ground is lower.
void drawGrassTop(TilePainter &t, Rng &rng, const TileJob &job)
{
    const int edge = job.kind == Kind::GrassLeft ? -1 : job.kind == Kind::GrassRight ? 1 : 0;
    constexpr int kSurface = 4;
    drawEarth(t, rng, kSurface);
    for (int x = 0; x < kTileSize; ++x) {
        const int depth = job.style.grassDepth + rng.below(3);
        t.rect(x, kSurface, 1, depth, Role::Grass);
        t.dot(x, kSurface + depth, Role::GrassDark);
        t.dot(x, kSurface, Role::GrassLight);
        if (rng.chance(35)) {
            const int blade = rng.range(1, kSurface);
            t.rect(x, kSurface - blade, 1, blade, rng.chance(50) ? Role::Grass : Role::GrassLight);
        }
    }
    if (edge < 0) {
        for (int y = 0; y < 7; ++y)
            t.clear(0, y, 7 - y, 1);
        t.rect(0, 7, 1, kTileSize - 7, Role::EarthDark);
        t.rect(1, 7, 1, 4, Role::GrassDark);
    } else if (edge > 0) {
        for (int y = 0; y < 7; ++y)
            t.clear(kTileSize - 7 + y, y, 7 - y, 1);
        t.rect(kTileSize - 1, 7, 1, kTileSize - 7, Role::EarthDark);
        t.rect(kTileSize - 2, 7, 1, 4, Role::GrassDark);
    }
}

// A triangle wave with a 12-pixel period sets the cloud top at 2 + 0..2: wave 0 gives 2, wave 5
// gives 4, wave 11 gives 2. The random phase shifts it along.
void drawSoftTop(TilePainter &t, Rng &rng, const TileJob &)
{
    const int phase = rng.below(12);
    drawEarth(t, rng, 6);
    for (int x = 0; x < kTileSize; ++x) {
        const int wave = (x + phase) % 12;
        const int top = 2 + (wave < 6 ? wave / 2 : (11 - wave) / 2);
        t.rect(x, top, 1, 9 - top + rng.below(2), Role::Cloud);
        t.dot(x, top, Role::SkyBottom);
    }
}

// A first pass of large dark blobs and a second of smaller, lighter, slightly higher blobs.
// Centres spread by i * 14 / blobs, so three blobs start at 5, 9 and 14 before jitter.
void drawBush(TilePainter &t, Rng &rng, const TileJob &)
{
    const int blobs = rng.range(3, 4);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < blobs; ++i) {
            const int x = 5 + i * 14 / blobs + rng.below(3 - pass);
            const int y = 16 - pass - rng.below(4 - pass);
            const int radius = pass == 0 ? rng.range(4, 6) : rng.range(2, 3);
            t.disc(x, y, radius, pass == 0 ? Role::GrassDark : Role::Grass);
        }
    }
    t.sprinkle(rng, 6, 4, 10, 16, 8, Role::GrassLight);
    t.rect(2, 21, 20, 3, Role::GrassDark);
}

void drawFlower(TilePainter &t, Rng &rng, const TileJob &)
{
    const int x = rng.range(9, 14);
    const int head = rng.range(6, 10);
    t.rect(x, head, 2, kTileSize - head, Role::Grass);
    t.rect(x - 4, 16, 4, 2, Role::GrassDark);
    t.rect(x + 2, 18, 4, 2, Role::GrassDark);
    t.disc(x, head, 3, Role::Accent);
    t.disc(x, head, 1, Role::AccentLight);
}

// top is 24 - 8 - radius, so the cap's base row top + radius is row 16 for every radius. The cap
// rows have even widths 2 * dx, centred between columns 11 and 12, over a stem in columns 9..14.
void drawMushroom(TilePainter &t, Rng &rng, const TileJob &)
{
    const int radius = rng.range(6, 8);
    const int top = kTileSize - 8 - radius;
    t.rect(9, top + radius, 6, kTileSize - top - radius, Role::Cloud);
    t.rect(13, top + radius, 2, kTileSize - top - radius, Role::StoneLight);
    for (int dy = -radius; dy <= 0; ++dy) {
        int dx = 0;
        while ((dx + 1) * (dx + 1) + dy * dy <= radius * radius + radius)
            ++dx;
        t.rect(12 - dx, top + radius + dy, 2 * dx, 1, Role::Accent);
    }
    t.rect(12 - radius, top + radius, 2 * radius, 1, Role::AccentDark);
    t.disc(9, top + radius - 3, 1, Role::AccentLight);
    t.disc(15, top + radius - 4, 1, Role::AccentLight);
}

// Dirt and DirtRoots share this drawing. Each root wanders by at most one column every two rows
// and is clamped inside the cell.
void drawDirt(TilePainter &t, Rng &rng, const TileJob &job)
{
    drawEarth(t, rng, 0);
    if (job.kind != Kind::DirtRoots)
        return;
    for (int i = 0; i < 2; ++i) {
        int x = rng.range(3, 20);
        for (int y = 0; y < kTileSize; y += 2) {
            t.rect(x, y, 1, 2, Role::WoodDark);
            x = std::clamp(x + rng.range(-1, 1), 0, kTileSize - 1);
        }
    }
}

void drawLeaves(TilePainter &t, Rng &rng, const TileJob &)
{
    t.rect(0, 0, kTileSize, kTileSize, Role::GrassDark);
    for (int i = 0; i < 9; ++i) {
        const int x = rng.range(2, 21);
        const int y = rng.range(2, 21);
        t.disc(x, y, rng.range(2, 3), Role::Grass);
    }
    t.sprinkle(rng, 12, 0, 0, kTileSize, kTileSize, Role::GrassLight);
}

// Rows start at top and step by brickHeight. Odd rows shift by half a brick, so the first brick is
// cut by the left edge. Each brick is one pixel shorter and narrower than its step, which leaves
// mortar showing. With brickWidth 12, row 1 starts at x -6, giving bricks of widths 5, 11 and 6.
void drawBricks(TilePainter &t, Rng &rng, const Style &style, int top)
{
    t.rect(0, top, kTileSize, kTileSize - top, Role::Mortar);
    int row = 0;
    for (int y = top; y < kTileSize; y += style.brickHeight, ++row) {
        const int offset = (row % 2) * (style.brickWidth / 2);
        for (int x = -offset; x < kTileSize; x += style.brickWidth) {
            const int left = std::max(x, 0);
            const int right = std::min(x + style.brickWidth - 1, kTileSize);
            const int height = std::min(style.brickHeight - 1, kTileSize - y);
            t.bevel(left, y, right - left, height, Role::BrickLight, Role::Brick, Role::BrickDark);
            if (rng.chance(30))
                t.dot(left + 2 + rng.below(std::max(1, right - left - 4)), y + 2, Role::BrickDark);
        }
    }
}

// BrickHalf starts its bricks halfway down, leaving the upper half transparent. The crack moves at
// most one column every third row and stays within 1..22, and moss hangs from row 0.
void drawBrickVariant(TilePainter &t, Rng &rng, const TileJob &job)
{
    drawBricks(t, rng, job.style, job.kind == Kind::BrickHalf ? kTileSize / 2 : 0);
    if (job.kind == Kind::BrickCracked) {
        int x = rng.range(6, 17);
        for (int y = 0; y < kTileSize; ++y) {
            t.dot(x, y, Role::Outline);
            if (y % 3 == 2)
                x = std::clamp(x + rng.range(-1, 1), 1, kTileSize - 2);
        }
    } else if (job.kind == Kind::BrickMossy) {
        for (int x = 0; x < kTileSize; ++x) {
            const int length = rng.chance(40) ? rng.range(1, 7) : 1;
            t.rect(x, 0, 1, length, rng.chance(30) ? Role::GrassLight : Role::Grass);
        }
    }
}

void drawWindow(TilePainter &t, Rng &rng, const TileJob &)
{
    t.bevel(0, 0, kTileSize, kTileSize, Role::StoneLight, Role::Stone, Role::StoneDark, 2);
    t.rect(4, 4, 16, 16, Role::FluidDark);
    t.rect(5, 5, 14, 14, Role::Fluid);
    for (int i = 0; i < 5; ++i)
        t.dot(7 + i, 11 - i, Role::FluidLight);
    t.rect(11, 4, 2, 16, Role::StoneDark);
    t.rect(4, 11, 16, 2, Role::StoneDark);
    if (rng.chance(50))
        t.rect(2, 20, 20, 2, Role::StoneLight);
}

// The shaft is centred, so width 10 gives left 7. The capital reaches 3 pixels past each side,
// which stays inside the cell for widths up to 14.
void drawColumn(TilePainter &t, Rng &rng, const TileJob &)
{
    const int width = rng.range(10, 14);
    const int left = (kTileSize - width) / 2;
    t.rect(left, 0, width, kTileSize, Role::Stone);
    t.rect(left, 0, 2, kTileSize, Role::StoneLight);
    t.rect(left + width - 2, 0, 2, kTileSize, Role::StoneDark);
    for (int x = left + 4; x < left + width - 3; x += 3)
        t.rect(x, 0, 1, kTileSize, Role::StoneDark);
    t.bevel(left - 3, 0, width + 6, 3, Role::StoneLight, Role::Stone, Role::StoneDark);
}

// StoneQuad draws 12-pixel bevelled blocks in a grid; the other stone kind draws one block over
// the whole cell. Both get the same speckles, kept 3 pixels from the edges.
void drawStone(TilePainter &t, Rng &rng, const TileJob &job)
{
    if (job.kind == Kind::StoneQuad) {
        for (int y = 0; y < kTileSize; y += 12)
            for (int x = 0; x < kTileSize; x += 12)
                t.bevel(x, y, 12, 12, Role::StoneLight, Role::Stone, Role::StoneDark, 2);
    } else {
        t.bevel(0, 0, kTileSize, kTileSize, Role::StoneLight, Role::Stone, Role::StoneDark, 2);
    }
    t.sprinkle(rng, 8, 3, 3, kTileSize - 6, kTileSize - 6, Role::StoneDark);
    t.sprinkle(rng, 4, 3, 3, kTileSize - 6, kTileSize - 6, Role::StoneLight);
}

// Each 6-pixel course starts at its own random offset at or left of 0. A stone covers x + 1 up to
// x + w, so a one-pixel dark joint separates neighbours.
void drawCobble(TilePainter &t, Rng &rng, const TileJob &)
{
    t.rect(0, 0, kTileSize, kTileSize, Role::StoneDark);
    for (int y = 0; y < kTileSize; y += 6) {
        int x = -rng.below(4);
        while (x < kTileSize) {
            const int w = rng.range(5, 8);
            const int left = std::max(x + 1, 0);
            const int right = std::min(x + w, kTileSize);
            t.rect(left, y + 1, right - left, 4, Role::Stone);
            t.rect(left, y + 1, right - left, 1, Role::StoneLight);
            x += w;
        }
    }
}

// In MetalHazard, ((x + y + phase) / 3) % 2 paints diagonal bands 3 pixels wide in alternating
// colours. A phase of 3 adds one to the quotient, which swaps the colours.
void drawMetal(TilePainter &t, Rng &rng, const TileJob &job)
{
    t.bevel(0, 0, kTileSize, kTileSize, Role::MetalLight, Role::Metal, Role::MetalDark, 2);
    for (int x : { 4, 18 })
        for (int y : { 4, 18 }) {
            t.rect(x, y, 2, 2, Role::MetalLight);
            t.dot(x + 1, y + 1, Role::MetalDark);
        }
    if (job.kind == Kind::MetalHazard) {
        const int phase = rng.below(2) * 3;
        for (int y = 8; y < 16; ++y)
            for (int x = 2; x < kTileSize - 2; ++x)
                t.dot(x, y, ((x + y + phase) / 3) % 2 ? Role::Accent : Role::Outline);
    } else {
        t.sprinkle(rng, 3, 7, 7, 10, 10, Role::MetalDark);
    }
}

// span() swaps its axes for PipeV, so one list of calls draws both orientations. The body covers
// 12 pixels across from 6, with dark edges at 6 and 17 and a highlight at 8..9. The optional
// flange sits at the start of the length.
void drawPipe(TilePainter &t, Rng &rng, const TileJob &job)
{
    const bool vertical = job.kind == Kind::PipeV;
    const bool flange = rng.chance(50);
    auto span = [&](int along, int across, int length, int thickness, Role role) {
        if (vertical)
            t.rect(across, along, thickness, length, role);
        else
            t.rect(along, across, length, thickness, role);
    };
    span(0, 6, kTileSize, 12, Role::Metal);
    span(0, 6, kTileSize, 1, Role::MetalDark);
    span(0, 17, kTileSize, 1, Role::MetalDark);
    span(0, 8, kTileSize, 2, Role::MetalLight);
    if (flange) {
        span(0, 4, 3, 16, Role::MetalDark);
        span(0, 5, 2, 14, Role::Metal);
    }
}

// Every shard ends on the bottom row, since its first row is kTileSize - height. The half-width
// grows by one every two rows up to 3, which gives a point at the top: light on the left and dark
// on the right.
void drawCrystal(TilePainter &t, Rng &rng, const TileJob &)
{
    const int shards = rng.range(2, 3);
    for (int i = 0; i < shards; ++i) {
        const int centre = 5 + i * 14 / shards + rng.below(4);
        const int height = rng.range(10, 20);
        for (int y = 0; y < height; ++y) {
            const int half = std::min(3, (y + 1) / 2);
            const int row = kTileSize - height + y;
            t.rect(centre - half, row, half, 1, Role::FluidLight);
            t.rect(centre, row, half + 1, 1, Role::Fluid);
        }
        t.dot(centre - 1, kTileSize - height + 3, Role::Cloud);
    }
}

// The surface crest is a 12-pixel triangle wave. phase * 3 shifts it by 3 pixels per phase, so
// phases 0..3 span one full period, and the lift 0..2 raises the light band from row 5 up to row
// 3.
void drawWater(TilePainter &t, Rng &rng, const TileJob &job)
{
    const bool surface = job.kind == Kind::WaterTop;
    const int top = surface ? 4 : 0;
    t.rect(0, top, kTileSize, kTileSize - top, Role::Fluid);
    // Only the fill darkens towards its bottom: a surface tile sits on a fill tile, and a dark
    // band between them would read as a stripe across the pool.
    if (!surface)
        t.rect(0, kTileSize - 6, kTileSize, 6, Role::FluidDark);
    if (surface) {
        for (int x = 0; x < kTileSize; ++x) {
            const int wave = (x + job.phase * 3) % 12;
            const int lift = wave < 6 ? wave / 2 : (11 - wave) / 2;
            t.rect(x, top - lift + 1, 1, lift + 1, Role::FluidLight);
        }
    }
    for (int i = 0; i < 4; ++i) {
        const int x = rng.range(0, 18);
        const int y = rng.range(top + 4, 20);
        t.rect(x, y, rng.range(3, 6), 1, Role::FluidLight);
    }
}

// The job's kind is Bubbles rather than WaterTop, so drawWater takes its fill path: it starts at
// row 0 and darkens the bottom band.
void drawBubbles(TilePainter &t, Rng &rng, const TileJob &job)
{
    drawWater(t, rng, job); // not a surface kind: the plain fill under the bubbles
    for (int i = 0; i < 4; ++i) {
        const int x = rng.range(3, 20);
        const int y = rng.range(3, 20);
        t.disc(x, y, 2, Role::FluidLight);
        t.disc(x, y, 0, Role::Fluid);
    }
}

// The rails sit inset pixels from each side, and the rungs span the gap between them. Inset 3 puts
// the rails at 3..5 and 18..20 and the rungs at 6..17, every 6 rows from row 2.
void drawLadder(TilePainter &t, Rng &rng, const TileJob &)
{
    const int inset = rng.range(3, 4);
    for (int x : { inset, kTileSize - inset - 3 }) {
        t.rect(x, 0, 3, kTileSize, Role::Wood);
        t.rect(x, 0, 1, kTileSize, Role::WoodLight);
        t.rect(x + 2, 0, 1, kTileSize, Role::WoodDark);
    }
    for (int y = 2; y < kTileSize; y += 6) {
        t.rect(inset + 3, y, kTileSize - 2 * inset - 6, 2, Role::Wood);
        t.rect(inset + 3, y + 1, kTileSize - 2 * inset - 6, 1, Role::WoodDark);
    }
}

// PlankLeft gives end -1 and PlankRight gives +1. An end tile clips its two outer corners and
// hangs a diagonal bracket below the board that moves half a pixel inward per row: it starts at
// column 4 on the left, or at kTileSize - 7 on the right.
void drawPlank(TilePainter &t, Rng &rng, const TileJob &job)
{
    const int end = job.kind == Kind::PlankLeft ? -1 : job.kind == Kind::PlankRight ? 1 : 0;
    const int depth = job.style.plankDepth;
    t.rect(0, 0, kTileSize, depth, Role::Wood);
    t.rect(0, 0, kTileSize, 1, Role::WoodLight);
    t.rect(0, depth - 1, kTileSize, 1, Role::WoodDark);
    for (int x = rng.range(4, 10); x < kTileSize; x += 12) {
        t.rect(x, 1, 1, depth - 2, Role::WoodDark);
        t.dot(x - 2, 2, Role::Metal);
        t.dot(x + 2, 2, Role::Metal);
    }
    if (end < 0) {
        t.clear(0, 0, 2, 1);
        t.clear(0, depth - 1, 1, 1);
    } else if (end > 0) {
        t.clear(kTileSize - 2, 0, 2, 1);
        t.clear(kTileSize - 1, depth - 1, 1, 1);
    }
    if (end != 0) {
        // A bracket under each end suggests the platform is held up by something.
        const int x0 = end < 0 ? 4 : kTileSize - 7;
        for (int i = 0; i < 6; ++i)
            t.rect(x0 + (end < 0 ? i / 2 : -i / 2), depth + i, 3, 1, Role::WoodDark);
    }
}

// The sag, 0..2 pixels, lowers the slats and lengthens the posts by the same amount, so the posts
// still meet the slats.
void drawBridge(TilePainter &t, Rng &rng, const TileJob &)
{
    const int sag = rng.range(0, 2);
    t.rect(0, 2, kTileSize, 1, Role::WoodDark);
    for (int x = 2; x < kTileSize; x += 8)
        t.rect(x, 3, 1, 10 + sag, Role::WoodDark);
    for (int x = 0; x < kTileSize; x += 6) {
        t.rect(x, 12 + sag, 5, 4, Role::Wood);
        t.rect(x, 12 + sag, 5, 1, Role::WoodLight);
        t.rect(x, 15 + sag, 5, 1, Role::WoodDark);
    }
}

// Links repeat every 6 rows and are 5 rows tall. The highlight at y + 5 fills the one-row gap
// between links.
void drawChain(TilePainter &t, Rng &rng, const TileJob &)
{
    const int x = rng.range(9, 13);
    for (int y = 0; y < kTileSize; y += 6) {
        t.rect(x, y, 4, 5, Role::Metal);
        t.rect(x + 1, y + 1, 2, 3, Role::MetalDark);
        t.rect(x + 1, y + 5, 2, 1, Role::MetalLight);
    }
}

void drawSign(TilePainter &t, Rng &rng, const TileJob &)
{
    t.rect(11, 10, 3, kTileSize - 10, Role::WoodDark);
    t.bevel(3, 3, 18, 9, Role::WoodLight, Role::Wood, Role::WoodDark);
    for (int y = 5; y < 10; y += 2)
        t.rect(6, y, rng.range(6, 12), 1, Role::Outline);
}

// i runs 0..16, so the two 2-pixel strokes cross the inner square 3..20 from corner to corner and
// form an X.
void drawCrate(TilePainter &t, Rng &rng, const TileJob &)
{
    t.bevel(1, 1, 22, 22, Role::WoodLight, Role::Wood, Role::WoodDark, 2);
    t.rect(3, 3, 18, 18, Role::Wood);
    const bool plankSeam = rng.chance(50);
    for (int i = 0; i < 17; ++i) {
        t.rect(3 + i, 3 + i, 2, 1, Role::WoodDark);
        t.rect(19 - i, 3 + i, 2, 1, Role::WoodDark);
    }
    if (plankSeam)
        t.rect(3, 11, 18, 1, Role::WoodLight);
}

// Each top corner is cut in a step of 4 - y pixels for rows 0..3. The right cut ends at column 21,
// the last column of the frame.
void drawDoor(TilePainter &t, Rng &rng, const TileJob &)
{
    t.rect(2, 0, 20, kTileSize, Role::StoneDark);
    t.rect(4, 2, 16, kTileSize - 2, Role::Wood);
    for (int x = 8; x < 20; x += 4)
        t.rect(x, 2, 1, kTileSize - 2, Role::WoodDark);
    for (int y : { 6, 17 })
        t.rect(4, y, 16, 2, Role::Metal);
    t.rect(rng.chance(50) ? 6 : 16, 12, 2, 2, Role::Accent);
    for (int y = 0; y < 4; ++y) {
        t.clear(2, y, 4 - y, 1);
        t.clear(kTileSize - 6 + y, y, 4 - y, 1);
    }
}

// The two overlapping rectangles round off the barrel's ends. The stave spacing is drawn again on
// every step, so the gaps vary within one barrel.
void drawBarrel(TilePainter &t, Rng &rng, const TileJob &)
{
    t.rect(5, 1, 14, 22, Role::Wood);
    t.rect(4, 3, 16, 18, Role::Wood);
    for (int x = 7; x < 18; x += rng.range(3, 4))
        t.rect(x, 2, 1, 20, Role::WoodDark);
    t.rect(5, 2, 1, 20, Role::WoodLight);
    for (int y : { 5, 17 })
        t.rect(4, y, 16, 2, Role::Metal);
}

void drawTorch(TilePainter &t, Rng &rng, const TileJob &)
{
    t.rect(11, 11, 3, 13, Role::Wood);
    t.rect(9, 10, 7, 3, Role::Metal);
    const int tip = rng.range(1, 3);
    t.disc(12, 7, 4, Role::Accent);
    t.disc(12, 8, 2, Role::AccentLight);
    t.rect(12, tip, 1, 4, Role::Accent);
}

// Takes no random values, so the spikes depend on the Style alone. A spike width of 6 gives half 3
// and height 12, so reach is 1 at y 0, 2 at y 4 and 3 from y 8; the bases sit on row 19, above the
// plate in rows 20..23.
void drawSpikes(TilePainter &t, Rng &, const TileJob &job)
{
    const Style &style = job.style;
    const int width = kTileSize / style.spikeCount;
    const int half = width / 2;
    const int height = std::min(16, width * 2);
    t.rect(0, 20, kTileSize, 4, Role::MetalDark);
    for (int i = 0; i < style.spikeCount; ++i) {
        const int left = i * width;
        for (int y = 0; y < height; ++y) {
            const int reach = std::min(half, 1 + y * half / height);
            t.rect(left + half - reach, 20 - height + y, reach, 1, Role::MetalLight);
            t.rect(left + half, 20 - height + y, reach, 1, Role::Metal);
        }
    }
}

// Each row's half-width is size - |dy|, which gives a diamond centred at (12, 12) whose upper half
// is lighter than its lower half.
void drawGem(TilePainter &t, Rng &rng, const TileJob &)
{
    const int size = rng.range(6, 8);
    for (int dy = -size; dy <= size; ++dy) {
        const int half = size - std::abs(dy);
        t.rect(12 - half, 12 + dy, half, 1, dy < 0 ? Role::AccentLight : Role::Accent);
        t.rect(12, 12 + dy, half + 1, 1, dy < 0 ? Role::Accent : Role::AccentDark);
    }
    t.dot(10, 9, Role::Cloud);
}

// The smaller disc drawn over the larger one leaves a one-pixel dark rim.
void drawCoin(TilePainter &t, Rng &rng, const TileJob &)
{
    const int radius = rng.range(6, 8);
    t.disc(12, 12, radius, Role::AccentDark);
    t.disc(12, 12, radius - 1, Role::Accent);
    t.rect(11, 12 - radius + 3, 2, 2 * radius - 5, Role::AccentLight);
}

void drawKey(TilePainter &t, Rng &rng, const TileJob &)
{
    t.disc(7, 12, 5, Role::Accent);
    t.clearDisc(7, 12, 2);
    t.rect(11, 11, 11, 3, Role::Accent);
    t.rect(11, 11, 11, 1, Role::AccentLight);
    const int teeth = rng.range(2, 3);
    for (int i = 0; i < teeth; ++i)
        t.rect(20 - i * 3, 14, 2, rng.range(2, 4), Role::Accent);
}

// Below the lobes, the body narrows by one pixel on each side per row: row 10 spans columns 4..19,
// and rows 18 and 19 have half 0, which rect() skips.
void drawHeart(TilePainter &t, Rng &, const TileJob &)
{
    t.disc(8, 9, 4, Role::Accent);
    t.disc(15, 9, 4, Role::Accent);
    for (int y = 10; y < 20; ++y) {
        const int half = std::max(0, 8 - (y - 10));
        t.rect(12 - half, y, 2 * half, 1, Role::Accent);
    }
    t.rect(6, 7, 2, 2, Role::AccentLight);
}

void drawCloud(TilePainter &t, Rng &rng, const TileJob &)
{
    const int lift = rng.below(3);
    t.disc(7, 14 - lift, 5, Role::Cloud);
    t.disc(13, 10 - lift, 6, Role::Cloud);
    t.disc(18, 14 - lift, 5, Role::Cloud);
    t.rect(3, 14 - lift, 19, 5, Role::Cloud);
    t.rect(4, 18 - lift, 17, 1, Role::SkyBottom);
}

// Fills Kind::Empty's slot so that table index 0 lines up; no row plan uses Empty.
void drawNothing(TilePainter &, Rng &, const TileJob &) { }

using DrawTile = void (*)(TilePainter &, Rng &, const TileJob &);

// The drawing of each kind, in the order of the enumerators of Kind.
constexpr DrawTile kDrawTile[] = { drawNothing, drawGrassTop, drawGrassTop, drawGrassTop,
    drawSoftTop, drawBush, drawFlower, drawMushroom, drawDirt, drawDirt, drawLeaves,
    drawBrickVariant, drawBrickVariant, drawBrickVariant, drawBrickVariant, drawWindow, drawColumn,
    drawStone, drawStone, drawCobble, drawMetal, drawMetal, drawPipe, drawPipe, drawCrystal,
    drawWater, drawWater, drawBubbles, drawLadder, drawPlank, drawPlank, drawPlank, drawBridge,
    drawChain, drawSign, drawCrate, drawDoor, drawBarrel, drawTorch, drawSpikes, drawGem, drawCoin,
    drawKey, drawHeart, drawCloud };
// Catches a kind without a drawing, or a drawing too many, but not two entries swapped within the
// table.
static_assert(std::size(kDrawTile) == std::size_t(Kind::Count), "one drawing per kind");

// tile is in cell units and names the source cell. The destination may be larger than the cell, in
// which case drawImage scales it; drawScreen uses a size of 2 × kTileSize at scale 2.
void blitTile(QPainter &painter, const QImage &tileset, QPoint tile, int x, int y, int size)
{
    painter.drawImage(QRect(x, y, size, size), tileset,
        QRect(tile.x() * kTileSize, tile.y() * kTileSize, kTileSize, kTileSize));
}

// Linear per channel with integer division: step 0 gives a and step == steps gives b. Red from 100
// to 200 at step 3 of 7 gives 100 + 100 * 3 / 7 = 142. The result is opaque.
QColor mix(const QColor &a, const QColor &b, int step, int steps)
{
    auto channel = [&](int from, int to) { return from + (to - from) * step / steps; };
    return QColor(
        channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

} // namespace

// Each material scales the theme's saturation s and value v by its own factor. ramp() then makes
// the light shade less saturated and brighter, and the dark shade more saturated and darker. With
// a theme value of 200, grass gets a mid value of 150, a light value of 207 and a dark value of
// 90. Accent uses a fixed 230 and 235 whatever the theme, and its light value of 313 clamps to
// 255.
Palette::Palette(const Theme &theme)
{
    const int s = theme.saturation;
    const int v = theme.value;
    auto set = [this](Role role, QColor colour) { mColours[std::size_t(role)] = colour; };
    auto ramp = [&](Role light, Role mid, Role dark, int hue, int saturation, int value) {
        set(light, hsv(hue, saturation * 3 / 4, value * 5 / 4 + 20));
        set(mid, hsv(hue, saturation, value));
        set(dark, hsv(hue, saturation * 5 / 4, value * 3 / 5));
    };
    set(Role::Outline, hsv(theme.stoneHue, s / 2, 34));
    set(Role::SkyTop, hsv(theme.skyHue, s * 4 / 5, v * 3 / 4));
    set(Role::SkyBottom, hsv(theme.skyHue, s * 2 / 5, v + 30));
    set(Role::Hill, hsv(theme.skyHue + 20, s / 2, v * 3 / 5));
    ramp(Role::BrickLight, Role::Brick, Role::BrickDark, theme.brickHue, s * 4 / 5, v * 4 / 5);
    set(Role::Mortar, hsv(theme.brickHue, s / 4, v / 2));
    ramp(Role::StoneLight, Role::Stone, Role::StoneDark, theme.stoneHue, s / 3, v * 3 / 4);
    ramp(Role::EarthLight, Role::Earth, Role::EarthDark, theme.earthHue, s * 3 / 4, v * 3 / 5);
    ramp(Role::GrassLight, Role::Grass, Role::GrassDark, theme.grassHue, s, v * 3 / 4);
    ramp(Role::FluidLight, Role::Fluid, Role::FluidDark, theme.fluidHue, s, v * 4 / 5);
    ramp(Role::WoodLight, Role::Wood, Role::WoodDark, theme.woodHue, s * 2 / 3, v * 3 / 5);
    ramp(Role::MetalLight, Role::Metal, Role::MetalDark, theme.metalHue, s / 4, v * 3 / 4);
    ramp(Role::AccentLight, Role::Accent, Role::AccentDark, theme.accentHue, 230, 235);
    set(Role::Cloud, hsv(theme.skyHue, s / 8, 248));
}

// The design stream is read in a fixed order: Style first, then each row's fill count and pool
// picks. The palette never feeds a random draw, so two calls with one design seed and different
// palettes differ only in colour.
QImage drawTileset(std::uint64_t designSeed, const Palette &palette)
{
    Rng design(designSeed);
    Style style;
    style.brickHeight = design.chance(50) ? 6 : 8;
    style.brickWidth = design.chance(50) ? 8 : 12;
    style.grassDepth = design.range(3, 6);
    style.spikeCount = design.chance(50) ? 4 : 3;
    style.plankDepth = design.range(7, 10);

    QImage image(kTilesetImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const auto &plans = rowPlans();
    for (int row = 0; row < kTilesetRows; ++row) {
        const RowPlan &plan = plans[std::size_t(row)];
        const int fixed = int(plan.fixed.size());
        // At least 3 cells follow the fixed ones. The upper bound kTilesetColumns - fixed keeps
        // the total inside the row, and cells past filled stay transparent.
        const int filled = fixed + design.range(3, kTilesetColumns - fixed);
        for (int column = 0; column < filled; ++column) {
            const Kind kind = column < fixed
                ? plan.fixed[std::size_t(column)]
                : plan.pool[std::size_t(design.below(int(plan.pool.size())))];
            // Each cell draws from its own stream so the choice of one tile never shifts
            // the shapes of the next.
            Rng cellRng(
                designSeed * 0x100000001B3ULL + std::uint64_t(row * kTilesetColumns + column));
            TilePainter tile(painter, palette, QPoint(column * kTileSize, row * kTileSize));
            // column % 4 makes the four WaterTop cells in columns 0..3 phases 0..3, which is what
            // drawScreen's x % 4 offset expects.
            kDrawTile[std::size_t(kind)](tile, cellRng, TileJob { kind, column % 4, style });
        }
    }
    painter.end();
    // Painting ran premultiplied; the copy returned is straight ARGB32.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Screens larger than 800 by 400 use cells at twice the size. Columns and rows round up to cover
// partial edge cells: a width of 1000 with 48-pixel cells gives (1000 + 47) / 48 = 21 columns.
QImage drawScreen(
    const QImage &tileset, const Palette &palette, QSize size, std::uint64_t layoutSeed)
{
    Rng rng(layoutSeed);
    const int scale = size.width() >= 800 && size.height() >= 400 ? 2 : 1;
    const int ts = kTileSize * scale;
    const int columns = (size.width() + ts - 1) / ts;
    const int rows = (size.height() + ts - 1) / ts;

    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);

    constexpr int kSkyBands = 8;
    // Band edges use integer division, so the bands cover the height with no gaps. Interpolating
    // over kSkyBands - 1 steps makes the first band exactly SkyTop and the last exactly SkyBottom.
    for (int band = 0; band < kSkyBands; ++band) {
        const int top = size.height() * band / kSkyBands;
        const int bottom = size.height() * (band + 1) / kSkyBands;
        painter.fillRect(0, top, size.width(), bottom - top,
            mix(palette[Role::SkyTop], palette[Role::SkyBottom], band, kSkyBands - 1));
    }

    const bool indoor = rng.chance(30);
    // An indoor screen tiles the brick cell everywhere, then darkens it with black at alpha 140,
    // and skips the hills and clouds.
    if (indoor) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                blitTile(painter, tileset, cell::kBrick, x * ts, y * ts, ts);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 140));
    } else {
        // Distant hills: a slow random walk, in steps of a few pixels to stay pixel-art.
        const int step = 4 * scale;
        // The slope changes by at most one per step and stays within -2..2. The height stays
        // within the middle half of the screen.
        int height = size.height() / 2 + rng.range(-size.height() / 8, size.height() / 8);
        int slope = 0;
        for (int x = 0; x < size.width(); x += step) {
            slope = std::clamp(slope + rng.range(-1, 1), -2, 2);
            height = std::clamp(height + slope * scale, size.height() / 4, size.height() * 3 / 4);
            painter.fillRect(x, height, step, size.height() - height, palette[Role::Hill]);
        }
        for (int i = rng.range(2, 4); i > 0; --i) {
            const int x = rng.below(std::max(1, size.width() - ts));
            const int y = rng.below(std::max(1, size.height() / 3));
            blitTile(painter, tileset, cell::kCloud, x, y, ts);
        }
    }

    // Ground: the top row of each column, kept far enough down for platforms above it.
    const int lowest = rows - 2;
    // Ground rows lie between rows / 2 and rows - 2, which leaves at least one dirt row at the
    // bottom. With 13 rows this is 6..11, starting at level 10.
    const int highest = std::max(rows / 2, 1);
    std::vector<int> ground(static_cast<std::size_t>(columns), 0);
    std::vector<bool> water(std::size_t(columns), false);
    int level = std::clamp(rows - 3, highest, lowest);
    for (int x = 0; x < columns; ++x) {
        if (rng.chance(18))
            level = std::clamp(level + (rng.chance(50) ? 1 : -1), highest, lowest);
        ground[std::size_t(x)] = level;
    }
    // Needs at least 10 columns so the start range 2..columns - length - 2 is not empty. The
    // surface is capped at rows - 3 so that the top row, the fill row and a dirt row all fit, and
    // the pool's columns are flattened to that surface.
    if (columns >= 10 && rng.chance(70)) {
        const int length = rng.range(3, 5);
        const int start = rng.range(2, columns - length - 2);
        const int surface = std::min(ground[std::size_t(start)], rows - 3);
        if (surface >= highest) {
            for (int x = start; x < start + length; ++x) {
                ground[std::size_t(x)] = surface;
                water[std::size_t(x)] = true;
            }
        }
    }

    // Clamping makes an off-screen neighbour read the edge column, so x = -1 matches column 0 and
    // the screen edges never get a grass edge.
    auto groundAt = [&](int x) { return ground[std::size_t(std::clamp(x, 0, columns - 1))]; };
    auto waterAt = [&](int x) { return water[std::size_t(std::clamp(x, 0, columns - 1))]; };
    for (int x = 0; x < columns; ++x) {
        const int top = ground[std::size_t(x)];
        if (water[std::size_t(x)]) {
            // x % 4 and x % 2 pick the water phases laid out after kWaterTop and kWaterFill, so
            // neighbouring columns show different frames.
            blitTile(painter, tileset, cell::kWaterTop + QPoint(x % 4, 0), x * ts, top * ts, ts);
            blitTile(
                painter, tileset, cell::kWaterFill + QPoint(x % 2, 0), x * ts, (top + 1) * ts, ts);
            for (int y = top + 2; y < rows; ++y)
                blitTile(painter, tileset, cell::kDirt, x * ts, y * ts, ts);
            continue;
        }
        QPoint surface = cell::kGrassTop;
        // A higher row number means lower ground. The left test wins, so a column between two
        // drops gets GrassLeft.
        if (groundAt(x - 1) > top || waterAt(x - 1))
            surface = cell::kGrassLeft;
        else if (groundAt(x + 1) > top || waterAt(x + 1))
            surface = cell::kGrassRight;
        blitTile(painter, tileset, surface, x * ts, top * ts, ts);
        for (int y = top + 1; y < rows; ++y)
            blitTile(painter, tileset, cell::kDirt + QPoint(rng.below(3), 0), x * ts, y * ts, ts);
    }

    // Cells taken by platforms, their pickups and ladders, so nothing is drawn over them.
    std::vector<bool> busy(static_cast<std::size_t>(columns * rows), false);
    // The grid is row-major with index y * columns + x. Any cell off the screen counts as busy,
    // which makes take() ignore it.
    auto isBusy = [&](int x, int y) {
        return x < 0 || x >= columns || y < 0 || y >= rows || busy[std::size_t(y * columns + x)];
    };
    auto take = [&](int x, int y) {
        if (!isBusy(x, y))
            busy[std::size_t(y * columns + x)] = true;
    };
    std::vector<bool> ladderAt(std::size_t(columns), false);
    // Between 1 and 4 platforms, with up to four attempts each. For example, 21 columns target 2
    // platforms in at most 8 attempts.
    const int platforms = std::clamp(columns / 8, 1, 4);
    for (int attempt = 0, placed = 0; attempt < platforms * 4 && placed < platforms; ++attempt) {
        const int length = std::min(rng.range(3, 6), columns - 2);
        const int start = rng.range(1, std::max(1, columns - length - 1));
        // floor is the highest ground row under the span, which is the smallest row number. The
        // platform goes at least 3 rows above it, and a span too close to the top is retried.
        int floor = rows;
        for (int x = start; x < start + length; ++x)
            floor = std::min(floor, groundAt(x));
        if (floor - 3 < 1)
            continue;
        const int y = rng.range(1, floor - 3);
        bool fits = true;
        // Needs a free margin one column beyond each end and one row above and below. Columns off
        // the screen count as free here, unlike in isBusy.
        for (int x = start - 1; x <= start + length && fits; ++x)
            for (int dy = -1; dy <= 1 && fits; ++dy)
                fits = x < 0 || x >= columns || !isBusy(x, y + dy);
        if (!fits)
            continue;
        ++placed;
        for (int x = start - 1; x <= start + length; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                take(x, y + dy);

        // 0 chooses random brick variants, 1 chooses stone, and 2 chooses planks with left and
        // right ends. tiles records each choice so the ladder step can repeat it.
        const int material = rng.below(3);
        std::vector<QPoint> tiles;
        for (int x = start; x < start + length; ++x) {
            QPoint tile = material == 0 ? cell::kBrick + QPoint(rng.below(3), 0) : cell::kStone;
            if (material == 2)
                tile = x == start             ? cell::kPlankLeft
                    : x == start + length - 1 ? cell::kPlankRight
                                              : cell::kPlank;
            tiles.push_back(tile);
            blitTile(painter, tileset, tile, x * ts, y * ts, ts);
            // Pickups go in the row above the platform, which the margin has already reserved.
            if (rng.chance(35))
                blitTile(painter, tileset, rng.chance(50) ? cell::kGem : cell::kCoin, x * ts,
                    (y - 1) * ts, ts);
        }

        const int ladder = start + rng.below(length);
        // The water test comes first, so a ladder over water consumes no random draw.
        if (waterAt(ladder) || !rng.chance(60))
            continue;
        bool clear = true;
        // The ladder may only pass through free cells between the margin row below the platform
        // and the ground.
        for (int ly = y + 2; ly < groundAt(ladder) && clear; ++ly)
            clear = !isBusy(ladder, ly);
        if (!clear)
            continue;
        // The ladder starts behind the platform so it meets thin planks without a gap.
        for (int ly = y; ly < groundAt(ladder); ++ly) {
            blitTile(painter, tileset, cell::kLadder, ladder * ts, ly * ts, ts);
            take(ladder, ly);
        }
        // Repaints this column's platform tile over the ladder's top cell using the recorded tile,
        // so a randomly chosen brick variant stays the same.
        blitTile(painter, tileset, tiles[std::size_t(ladder - start)], ladder * ts, y * ts, ts);
        ladderAt[std::size_t(ladder)] = true;
    }

    bool doorPlaced = false;
    for (int x = 0; x < columns; ++x) {
        // Water and ladder columns get no prop. The prop stands in the row above the ground, which
        // platforms never occupy, since they sit at least 3 rows up.
        if (water[std::size_t(x)] || ladderAt[std::size_t(x)] || !rng.chance(30))
            continue;
        static constexpr QPoint kProps[] = { cell::kCrate, cell::kBarrel, cell::kTorch, cell::kBush,
            cell::kFlower, cell::kSpikes };
        // The prop is drawn before the door chance, so a door replaces a prop that has already
        // been chosen, and at most one door appears per screen.
        QPoint prop = kProps[rng.below(int(std::size(kProps)))];
        if (!doorPlaced && rng.chance(25)) {
            prop = cell::kDoor;
            doorPlaced = true;
        }
        blitTile(painter, tileset, prop, x * ts, (ground[std::size_t(x)] - 1) * ts, ts);
    }
    painter.end();
    // The image is RGB32, so the screen has no transparency.
    return image;
}

// One byte per pixel, row by row from the top-left, so the size is width × height. The byte is 1
// where alpha is at least 128 and 0 otherwise. Converting first ensures every scanline holds
// 32-bit QRgb values.
QByteArray tilesetMask(const QImage &tileset)
{
    const QImage image = tileset.convertToFormat(QImage::Format_ARGB32);
    QByteArray mask;
    mask.reserve(qsizetype(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            mask.append(qAlpha(line[x]) >= 128 ? '\1' : '\0');
    }
    return mask;
}

} // namespace catgen
