// The sample catalogue: writes the built-in rows and draws the pictures they name.
#include "cataloguecontent.h"

#include "cataloguewriter.h"
#include "samplecontent.h"
#include "support/gifwriter.h"
#include "tileart.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace catgen {

namespace {

// Larger and smaller than the 600x240 preview area, and one exactly its size, so both the
// shrink-to-fit and the drawn-as-is paths show up.
constexpr QSize kScreenSizes[] = { { 1200, 480 }, { 480, 200 }, { 960, 400 }, { 320, 128 },
    { 600, 240 }, { 800, 600 }, { 240, 360 } };
// Uncompressed formats get the small sizes only, to keep the sample folder small.
constexpr QSize kSmallScreenSizes[] = { { 480, 200 }, { 320, 128 }, { 240, 360 } };

// Each design number maps to one fixed seed, so a design always draws the same tileset image.
std::uint64_t designSeed(int design)
{
    return 0x7A25C0DEULL + std::uint64_t(design) * 0x9E3779B97F4A7C15ULL;
}

QByteArray hexMd5(const QByteArray &data)
{
    // Qt's toHex gives the 32 lowercase hex digits that are stored as checksum and masksum.
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray encodePicture(const QImage &image, const QString &path)
{
    // The format comes from the lowercased suffix, so "T.PNG" is written as PNG; GIF goes through
    // the bundled encoder because QImageWriter has none.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "gif")
        return support::encodeGif(image);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A fixed quality of 90 keeps JPEG bytes from depending on the writer's default.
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
    // An unknown suffix or a missing format plugin makes write fail, and the error names the path.
    if (!writer.write(toWrite))
        throw support::Error(
            QStringLiteral("cannot encode %1: %2").arg(path, writer.errorString()));
    return bytes;
}

QByteArray savePicture(const QImage &image, const QDir &outDir, const QString &relativePath)
{
    // Encoding happens before any folder or file is created, so an encoding failure leaves nothing
    // on disk; the bytes are returned for hashing.
    const QByteArray bytes = encodePicture(image, relativePath);
    const QString path = outDir.filePath(relativePath);
    // The relative folder is created under outDir; for a bare file name the folder is ".", which
    // already exists.
    if (!outDir.mkpath(QFileInfo(relativePath).path()))
        throw support::Error(QStringLiteral("cannot create the folder for %1").arg(path));
    QFile file(path);
    // A failed open, a short write and a failed flush all count as failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw support::Error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return bytes;
}

QSize screenSize(int screenIndex, const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // These suffixes cycle through the three small sizes and all others through the seven: screen
    // index 4 gives 600x240 for a PNG but 320x128 for a BMP.
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("ppm")
        || suffix == QLatin1String("tif"))
        return kSmallScreenSizes[screenIndex % int(std::size(kSmallScreenSizes))];
    return kScreenSizes[screenIndex % int(std::size(kScreenSizes))];
}

} // namespace

void writeSampleCatalogue(CatalogueWriter &writer, const QDir &outDir, Summary *summary)
{
    const SampleContent content = builtInSampleContent();
    for (const SampleAuthor &author : content.authors) {
        writer.addAuthor(author.uid, author.name);
        ++summary->authors;
    }

    // screenIndex runs across all tilesets, so the sizes keep cycling instead of restarting with
    // each tileset.
    int screenIndex = 0;
    for (const SampleTileset &tileset : content.tilesets) {
        const Palette palette(tileset.theme);
        // The tileset image is drawn even without a filename, because its mask still supplies the
        // masksum.
        const QImage image = drawTileset(designSeed(tileset.design), palette);

        const QString filename = QString::fromStdString(tileset.filename);
        QByteArray checksum;
        // Without a filename no picture is written and the checksum stays empty; otherwise it is
        // the MD5 of exactly the bytes written.
        if (!filename.isEmpty()) {
            checksum = hexMd5(savePicture(image, outDir, filename));
            ++summary->pictures;
        }

        QByteArray masksum = hexMd5(tilesetMask(image));
        // CrLf appends the ending to the hex digest, Null stores SQL NULL, and any other ending
        // keeps the bare digest.
        if (tileset.ending == MaskEnding::CrLf)
            masksum += "\r\n";
        // The string is held in a named variable because Text only views its bytes, which must
        // live until addTileset returns.
        const std::string masksumText = masksum.toStdString();
        writer.addTileset(tileset.uid, tileset.authorUid, tileset.name, tileset.filename,
            checksum.constData(),
            tileset.ending == MaskEnding::Null ? Text::null() : Text(masksumText));
        ++summary->tilesets;

        int number = 0;
        for (const SampleScreen &screen : tileset.screens) {
            const QString path = QString::fromStdString(screen.path);
            // XOR-ing the design seed with the uid shifted by 20 bits and the 1-based screen
            // number gives each screen its own layout, even for tilesets that share a design.
            const std::uint64_t layoutSeed = designSeed(tileset.design)
                ^ (std::uint64_t(tileset.uid) << 20) ^ std::uint64_t(++number);
            const QImage picture
                = drawScreen(image, palette, screenSize(screenIndex++, path), layoutSeed);
            // Screen bytes are not hashed; only the path is stored with the row.
            savePicture(picture, outDir, path);
            writer.addScreen(tileset.uid, screen.name, screen.path);
            ++summary->screens;
            ++summary->pictures;
        }
    }
}

} // namespace catgen
