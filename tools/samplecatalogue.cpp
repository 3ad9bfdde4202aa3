#include "cataloguecontent.h"

#include "cataloguewriter.h"
#include "support/gifwriter.h"
#include "tileart.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <optional>
#include <vector>

namespace catgen {

namespace {

// Colour variants of one design pick different themes; everything else about a tileset's
// look comes from the design number.
enum class ThemeId
{
    Green,
    Autumn,
    Winter,
    Caramel,
    Mint,
    Cocoa,
    Berry,
    Nordic,
    Night,
    Wheat,
    Dusk,
    Castle,
    Retro,
    Ice,
    Aurora,
    Swamp,
    Copper,
    Neon,
    Pastel,
    Amber,
    Sky,
    SkyWarm,
    Rust,
    Grey,
    Pencil,
    Primary,
    Lava,
    Dungeon,
    Meadow,
    Marble,
    Sea,
};

Theme theme(ThemeId id)
{
    // sky, brick, stone, earth, grass, fluid, wood, metal, accent hues; saturation; value
    switch (id) {
    case ThemeId::Green:
        return { 200, 10, 90, 30, 110, 200, 30, 210, 50, 170, 200 };
    case ThemeId::Autumn:
        return { 35, 15, 40, 25, 30, 190, 20, 30, 0, 190, 200 };
    case ThemeId::Winter:
        return { 210, 220, 210, 220, 190, 195, 220, 220, 200, 90, 220 };
    case ThemeId::Caramel:
        return { 40, 30, 35, 28, 45, 30, 25, 40, 15, 150, 210 };
    case ThemeId::Mint:
        return { 170, 160, 150, 150, 140, 175, 150, 180, 330, 120, 220 };
    case ThemeId::Cocoa:
        return { 25, 20, 20, 18, 35, 15, 15, 25, 40, 160, 140 };
    case ThemeId::Berry:
        return { 300, 320, 310, 330, 290, 280, 330, 300, 60, 160, 190 };
    case ThemeId::Nordic:
        return { 205, 195, 200, 30, 120, 200, 25, 200, 5, 120, 200 };
    case ThemeId::Night:
        return { 240, 250, 240, 260, 200, 230, 250, 240, 55, 140, 110 };
    case ThemeId::Wheat:
        return { 45, 35, 40, 35, 55, 200, 30, 40, 10, 150, 220 };
    case ThemeId::Dusk:
        return { 15, 350, 330, 10, 340, 270, 350, 300, 45, 150, 150 };
    case ThemeId::Castle:
        return { 210, 0, 220, 30, 120, 210, 25, 220, 50, 120, 190 };
    case ThemeId::Retro:
        return { 180, 300, 60, 120, 100, 240, 30, 0, 340, 255, 230 };
    case ThemeId::Ice:
        return { 195, 195, 200, 205, 180, 190, 210, 200, 280, 110, 230 };
    case ThemeId::Aurora:
        return { 160, 280, 250, 260, 150, 170, 270, 260, 120, 200, 170 };
    case ThemeId::Swamp:
        return { 90, 80, 70, 40, 75, 85, 35, 90, 60, 160, 140 };
    case ThemeId::Copper:
        return { 25, 15, 30, 20, 40, 25, 20, 22, 190, 200, 180 };
    case ThemeId::Neon:
        return { 270, 300, 260, 250, 180, 190, 280, 200, 320, 255, 200 };
    case ThemeId::Pastel:
        return { 330, 300, 200, 30, 120, 180, 25, 220, 280, 80, 240 };
    case ThemeId::Amber:
        return { 40, 35, 45, 30, 60, 200, 35, 45, 25, 210, 210 };
    case ThemeId::Sky:
        return { 200, 210, 205, 30, 100, 200, 30, 210, 45, 150, 235 };
    case ThemeId::SkyWarm:
        return { 190, 15, 35, 25, 90, 185, 20, 30, 340, 170, 220 };
    case ThemeId::Rust:
        return { 30, 15, 20, 20, 40, 30, 18, 15, 200, 180, 160 };
    case ThemeId::Grey:
        return { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 180 };
    case ThemeId::Pencil:
        return { 45, 40, 40, 40, 40, 40, 40, 40, 40, 20, 230 };
    case ThemeId::Primary:
        return { 220, 0, 60, 30, 120, 230, 30, 210, 50, 255, 230 };
    case ThemeId::Lava:
        return { 10, 5, 10, 15, 25, 15, 10, 20, 45, 230, 200 };
    case ThemeId::Dungeon:
        return { 250, 260, 230, 250, 130, 160, 30, 220, 20, 80, 130 };
    case ThemeId::Meadow:
        return { 195, 20, 80, 35, 95, 195, 30, 200, 320, 190, 220 };
    case ThemeId::Marble:
        return { 40, 30, 40, 35, 100, 200, 30, 45, 0, 40, 240 };
    case ThemeId::Sea:
        return { 195, 190, 180, 45, 150, 195, 30, 180, 10, 190, 200 };
    }
    return { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128 };
}

enum class MaskEnding
{
    CrLf,
    Bare,
    Null
};

struct SampleScreen
{
    const char *name;
    const char *path;
};

struct SampleTileset
{
    qint64 uid;
    qint64 authorUid;
    const char *name;
    const char *filename; // empty: the tileset has no picture
    int design;
    ThemeId theme;
    MaskEnding ending;
    std::vector<SampleScreen> screens;
};

struct SampleAuthor
{
    qint64 uid;
    const char *name;
};

// Two pairs differ only in letter case; "Idle Hands" has no tilesets; uid 77 is referenced
// by a tileset but never defined.
const SampleAuthor kAuthors[] = {
    { 1, "Vex" },
    { 2, "vex" },
    { 3, "Mira Solberg" },
    { 4, "Åsa Lindqvist" },
    { 5, "Tomasz Żółkiewski" },
    { 6, "Kestrel" },
    { 7, "O'Brennan" },
    { 8, "Nadia \"Nix\" Petrova" },
    { 9, "PixelMoth" },
    { 10, "GreyFox" },
    { 11, "greyfox" },
    { 12, "Jūratė Kairė" },
    { 13, "Idle Hands" },
};

constexpr qint64 kMissingAuthorUid = 77;

// Designs shared by several rows are the colour-variant groups. Design 2 mixes masksums with
// and without the trailing line break, as real catalogues sometimes do.
const std::vector<SampleTileset> &sampleTilesets()
{
    static const std::vector<SampleTileset> tilesets = {
        { 1, 1, "Mossy Ruins", "tilesets/mossy-ruins.png", 1, ThemeId::Green, MaskEnding::CrLf,
            { { "Overgrown Gate", "screens/mossy-ruins-1.png" },
                { "The Sunken Stair", "screens/mossy-ruins-2.jpg" },
                { "Root Cellar", "screens/mossy-ruins-3.gif" } } },
        { 2, 1, "Mossy Ruins (Autumn)", "tilesets/mossy-ruins-autumn.png", 1, ThemeId::Autumn,
            MaskEnding::CrLf, { { "Falling Leaves", "screens/mossy-ruins-autumn-1.png" } } },
        { 3, 2, "Mossy Ruins (Winter)", "tilesets/mossy-ruins-winter.png", 1, ThemeId::Winter,
            MaskEnding::CrLf,
            { { "Frozen Gate", "screens/mossy-ruins-winter-1.bmp" },
                { "Icicle Hall", "screens/mossy-ruins-winter-2.jpeg" } } },
        { 4, 3, "Crème Brûlée Caves", "tilesets/creme-brulee-caves.png", 2, ThemeId::Caramel,
            MaskEnding::CrLf,
            { { "Caramel Falls", "screens/creme-brulee-1.png" },
                { "Sugar Crust", "screens/creme-brulee-2.gif" },
                { "Custard Lake", "screens/creme-brulee-3.jpg" },
                { "Torch-lit Tunnel", "screens/creme-brulee-4.tif" } } },
        { 5, 3, "Crème Brûlée Caves – Mint", "tilesets/creme-brulee-mint.png", 2, ThemeId::Mint,
            MaskEnding::Bare, { { "Mint Grotto", "screens/creme-brulee-mint-1.png" } } },
        { 6, 9, "Crème Brûlée Caves – Cocoa", "tilesets/creme-brulee-cocoa.gif", 2, ThemeId::Cocoa,
            MaskEnding::CrLf, {} },
        { 7, 4, "Ørnebjerg", "tilesets/ørnebjerg.png", 3, ThemeId::Nordic, MaskEnding::CrLf,
            { { "Ørnereden", "screens/ørnebjerg-1.png" },
                { "Fjeldstien", "screens/ørnebjerg-2.gif" } } },
        { 8, 4, "Ørnebjerg Nat", "tilesets/ornebjerg-nat.png", 3, ThemeId::Night, MaskEnding::CrLf,
            { { "Nattevagt", "screens/ornebjerg-nat-1.jpg" } } },
        { 9, 6, "The \"Old\" Mill", "tilesets/old mill.png", 4, ThemeId::Wheat, MaskEnding::CrLf,
            { { "Mill Pond", "screens/old mill 1.png" },
                { "Grain Loft", "screens/old mill 2.ppm" } } },
        { 10, 6, "The \"Old\" Mill at Dusk", "tilesets/old-mill-dusk.bmp", 4, ThemeId::Dusk,
            MaskEnding::CrLf, { { "Last Light", "screens/old-mill-dusk-1.gif" } } },
        { 11, 7, "Kid's Keep", "tilesets/kids-keep.png", 5, ThemeId::Castle, MaskEnding::CrLf,
            { { "Nursery", "screens/kids-keep-1.png" },
                { "Toy Armoury", "screens/kids-keep-2.jpg" },
                { "Moat", "screens/kids-keep-3.bmp" } } },
        { 12, 7, "Kid's Keep (Night)", "tilesets/kids-keep-night.png", 5, ThemeId::Night,
            MaskEnding::CrLf, { { "Bedtime Patrol", "screens/kids-keep-night-1.gif" } } },
        { 13, 10, "Tarsk Tundra", "tilesets/tarsk-tundra.png", 6, ThemeId::Ice, MaskEnding::CrLf,
            { { "Snowfield", "screens/tarsk-tundra-1.png" },
                { "Glacier \"Tongue\"", "screens/tarsk-tundra-2.jpeg" } } },
        { 14, 11, "Tarsk Tundra — Aurora", "tilesets/tarsk-tundra-aurora.png", 6, ThemeId::Aurora,
            MaskEnding::CrLf, { { "Northern Lights", "screens/tarsk-tundra-aurora-1.png" } } },
        { 15, 5, "Żabka's Swamp", "tilesets/zabkas-swamp.png", 7, ThemeId::Swamp, MaskEnding::CrLf,
            { { "Lily Pads", "screens/zabkas-swamp-1.gif" },
                { "Bog Bridge", "screens/zabkas-swamp-2.png" } } },
        { 16, 8, "Clockwork Foundry", "tilesets/clockwork-foundry.png", 8, ThemeId::Copper,
            MaskEnding::CrLf,
            { { "Boiler Room", "screens/clockwork-foundry-1.jpg" },
                { "Cog Lift", "screens/clockwork-foundry-2.png" } } },
        { 17, 8, "Neon Alley", "tilesets/neon-alley.png", 9, ThemeId::Neon, MaskEnding::CrLf,
            { { "Back Street", "screens/neon-alley-1.png" } } },
        { 18, 9, "Glass Garden", "tilesets/glass-garden.png", 10, ThemeId::Pastel, MaskEnding::CrLf,
            {} },
        { 19, 12, "Gintaras Shore", "tilesets/gintaras-shore.png", 11, ThemeId::Amber,
            MaskEnding::CrLf,
            { { "Amber Beach", "screens/gintaras-shore-1.png" },
                { "Dune Path", "screens/gintaras-shore-2.gif" } } },
        { 20, 1, "Sky Bridge", "tilesets/sky-bridge-vex.png", 12, ThemeId::Sky, MaskEnding::CrLf,
            { { "Cloud Walk", "screens/sky-bridge-vex-1.png" } } },
        { 21, 2, "Sky Bridge", "tilesets/sky-bridge.png", 13, ThemeId::SkyWarm, MaskEnding::CrLf,
            { { "High Winds", "screens/sky-bridge-1.jpg" } } },
        { 22, kMissingAuthorUid, "Orphan Outpost", "tilesets/orphan-outpost.png", 14, ThemeId::Rust,
            MaskEnding::CrLf, { { "Abandoned Post", "screens/orphan-outpost-1.png" } } },
        { 23, 3, "Unfinished Tiles", "", 15, ThemeId::Grey, MaskEnding::CrLf,
            { { "Blockout", "screens/unfinished-1.png" } } },
        { 24, 6, "Loose Sketches", "tilesets/loose-sketches.png", 16, ThemeId::Pencil,
            MaskEnding::Null, {} },
        { 25, 10, "100% Pure_Blocks", "tilesets/pure-blocks.png", 17, ThemeId::Primary,
            MaskEnding::CrLf, { { "Block Party", "screens/pure-blocks-1.bmp" } } },
        { 26, 5, "Lava Lake", "tilesets/lava-lake.png", 18, ThemeId::Lava, MaskEnding::CrLf,
            { { "Magma Shore", "screens/lava-lake-1.png" },
                { "Ember Steps", "screens/lava-lake-2.gif" } } },
        { 27, 12, "Dungeon \"Deep\" 2", "tilesets/dungeon-deep-2.png", 19, ThemeId::Dungeon,
            MaskEnding::CrLf,
            { { "Cell Block", "screens/dungeon-deep-1.png" },
                { "Oubliette", "screens/dungeon-deep-2.jpg" },
                { "Guard's Post", "screens/dungeon-deep-3.gif" },
                { "The Pit", "screens/dungeon-deep-4.ppm" } } },
        { 28, 3, "Crème Brûlée Caves – Berry", "tilesets/creme-brulee-berry.png", 2, ThemeId::Berry,
            MaskEnding::Bare, { { "Berry Pit", "screens/creme-brulee-berry-1.jpg" } } },
        { 29, 4, "Ščedro Meadows", "tilesets/scedro-meadows.png", 20, ThemeId::Meadow,
            MaskEnding::CrLf,
            { { "Sunrise", "screens/scedro-meadows-1.png" },
                { "Hay Bales", "screens/scedro-meadows-2.tif" },
                { "Creek", "screens/scedro-meadows-3.png" } } },
        { 30, 8, "Hall of 'Echoes'", "tilesets/hall-of-echoes.gif", 21, ThemeId::Marble,
            MaskEnding::CrLf, { { "Whisper Gallery", "screens/hall-of-echoes-1.png" } } },
        { 31, 6, "Sunken Harbour", "tilesets/sunken-harbour.png", 22, ThemeId::Sea,
            MaskEnding::CrLf,
            { { "Wreck", "screens/sunken-harbour-1.gif" },
                { "Lighthouse", "screens/sunken-harbour-2.png" } } },
        { 32, 7, "Kid's Keep 'Retro'", "tilesets/kids-keep-retro.png", 5, ThemeId::Retro,
            MaskEnding::CrLf, { { "8-Bit Throne", "screens/kids-keep-retro-1.png" } } },
    };
    return tilesets;
}

// Larger and smaller than the 600x240 preview area, and one exactly its size, so both the
// shrink-to-fit and the drawn-as-is paths show up.
constexpr QSize kScreenSizes[] = { { 1200, 480 }, { 480, 200 }, { 960, 400 }, { 320, 128 },
    { 600, 240 }, { 800, 600 }, { 240, 360 } };
// Uncompressed formats get the small sizes only, to keep the sample folder small.
constexpr QSize kSmallScreenSizes[] = { { 480, 200 }, { 320, 128 }, { 240, 360 } };

std::uint64_t designSeed(int design)
{
    return 0x7A25C0DEULL + std::uint64_t(design) * 0x9E3779B97F4A7C15ULL;
}

QByteArray hexMd5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray encodePicture(const QImage &image, const QString &path)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "gif")
        return support::encodeGif(image);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpg" || format == "jpeg")
        writer.setQuality(90);
    if (format == "tif" || format == "tiff")
        writer.setCompression(1); // LZW
    // Formats without alpha get an opaque copy, so transparent areas turn black the same way
    // every time instead of depending on how each writer drops alpha.
    const bool keepsAlpha = format == "png" || format == "tif" || format == "tiff";
    const QImage toWrite = image.hasAlphaChannel() && !keepsAlpha
        ? image.convertToFormat(QImage::Format_RGB32)
        : image;
    if (!writer.write(toWrite))
        throw support::Error(
            QStringLiteral("cannot encode %1: %2").arg(path, writer.errorString()));
    return bytes;
}

QByteArray savePicture(const QImage &image, const QDir &outDir, const QString &relativePath)
{
    const QByteArray bytes = encodePicture(image, relativePath);
    const QString path = outDir.filePath(relativePath);
    if (!outDir.mkpath(QFileInfo(relativePath).path()))
        throw support::Error(QStringLiteral("cannot create the folder for %1").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw support::Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return bytes;
}

QSize screenSize(int screenIndex, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("ppm")
        || suffix == QLatin1String("tif"))
        return kSmallScreenSizes[screenIndex % int(std::size(kSmallScreenSizes))];
    return kScreenSizes[screenIndex % int(std::size(kScreenSizes))];
}

} // namespace

void writeSampleCatalogue(CatalogueWriter &writer, const QDir &outDir, Summary *summary)
{
    for (const SampleAuthor &author : kAuthors) {
        writer.addAuthor(author.uid, author.name);
        ++summary->authors;
    }

    int screenIndex = 0;
    for (const SampleTileset &tileset : sampleTilesets()) {
        const Palette palette(theme(tileset.theme));
        const QImage image = drawTileset(designSeed(tileset.design), palette);

        const QString filename = QString::fromUtf8(tileset.filename);
        QByteArray checksum;
        if (!filename.isEmpty()) {
            checksum = hexMd5(savePicture(image, outDir, filename));
            ++summary->pictures;
        }

        QByteArray masksum = hexMd5(tilesetMask(image));
        if (tileset.ending == MaskEnding::CrLf)
            masksum += "\r\n";
        const std::string masksumText = masksum.toStdString();
        writer.addTileset(tileset.uid, tileset.authorUid, tileset.name, tileset.filename,
            checksum.constData(),
            tileset.ending == MaskEnding::Null ? Text::null() : Text(masksumText));
        ++summary->tilesets;

        int number = 0;
        for (const SampleScreen &screen : tileset.screens) {
            const QString path = QString::fromUtf8(screen.path);
            const std::uint64_t layoutSeed = designSeed(tileset.design)
                ^ (std::uint64_t(tileset.uid) << 20) ^ std::uint64_t(++number);
            const QImage picture
                = drawScreen(image, palette, screenSize(screenIndex++, path), layoutSeed);
            savePicture(picture, outDir, path);
            writer.addScreen(tileset.uid, screen.name, screen.path);
            ++summary->screens;
            ++summary->pictures;
        }
    }
}

} // namespace catgen
