// Tileset and level-screen artwork, drawn by hand so the sample needs no bundled files.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>

namespace catgen {

inline constexpr int kTileSize = 24;
inline constexpr int kTilesetColumns = 16;
inline constexpr int kTilesetRows = 8;
inline constexpr QSize kTilesetImageSize(kTileSize *kTilesetColumns, kTileSize *kTilesetRows);

// Hues and tones of one colour variant. Only colours come from here: the shape of every tile
// comes from the design seed, so variants of one design share their mask exactly.
struct Theme
{
    int skyHue, brickHue, stoneHue, earthHue, grassHue, fluidHue, woodHue, metalHue, accentHue;
    int saturation; // 0-255, scales every role
    int value; // 0-255, overall brightness
};

enum class Role
{
    Outline,
    SkyTop,
    SkyBottom,
    Hill,
    BrickLight,
    Brick,
    BrickDark,
    Mortar,
    StoneLight,
    Stone,
    StoneDark,
    EarthLight,
    Earth,
    EarthDark,
    GrassLight,
    Grass,
    GrassDark,
    FluidLight,
    Fluid,
    FluidDark,
    WoodLight,
    Wood,
    WoodDark,
    MetalLight,
    Metal,
    MetalDark,
    AccentLight,
    Accent,
    AccentDark,
    Cloud,
    Count
};

class Palette
{
public:
    explicit Palette(const Theme &theme);
    QColor operator[](Role role) const { return mColours[std::size_t(role)]; }

private:
    std::array<QColor, std::size_t(Role::Count)> mColours;
};

// A 16x8 grid of tiles; rows hold tops, fills, bricks, stone and metal, fluids, structures,
// props, and items. The first cells of each row have fixed kinds so level screens can rely on
// them; the rest vary with the seed.
QImage drawTileset(std::uint64_t designSeed, const Palette &palette);

// A level picture built from a tileset image drawn by drawTileset().
QImage drawScreen(
    const QImage &tileset, const Palette &palette, QSize size, std::uint64_t layoutSeed);

// One byte per pixel, 1 where the tileset is opaque: what colour variants have in common.
QByteArray tilesetMask(const QImage &tileset);

} // namespace catgen
