#include "views/pictureloader.h"

#include "catalogue/sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <optional>

namespace views {

namespace {

using catalogue::Error;

struct Decoder
{
    const char *name; // an extension, or a format name Qt reports for the content
    const char *format; // the Qt decoder it is read with
};

// The only pictures the viewer reads. Qt also reports "jpg" and "tif" when it recognises
// content, so those names double as extensions and as recognised formats. The netpbm names
// each keep their own decoder; Qt's netpbm decoder reads all three variants under any of them.
constexpr Decoder kDecoders[] = {
    { "bmp", "bmp" },
    { "xpm", "xpm" },
    { "png", "png" },
    { "pbm", "pbm" },
    { "pgm", "pgm" },
    { "ppm", "ppm" },
    { "ico", "ico" },
    { "icns", "icns" },
    { "cur", "cur" },
    { "jpeg", "jpeg" },
    { "jpg", "jpeg" },
    { "jpe", "jpeg" },
    { "jfif", "jpeg" },
    { "tif", "tiff" },
    { "tiff", "tiff" },
    { "gif", "gif" },
};

QByteArray decoderFor(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    for (const Decoder &decoder : kDecoders) {
        if (lower == decoder.name)
            return decoder.format;
    }
    return {};
}

bool isIconContainer(const QByteArray &format)
{
    return format == "ico" || format == "icns" || format == "cur";
}

// A name ending in '.' has an empty extension, which no decoder claims; a name without any '.'
// has none, and its content decides.
std::optional<QByteArray> extensionOf(const QByteArray &path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return std::nullopt;
    return name.mid(dot + 1);
}

[[noreturn]] void failDecoding(const QImageReader &reader)
{
    const QByteArray message = reader.errorString().toUtf8();
    throw Error(message.isEmpty() ? QByteArray("Unknown picture format") : message);
}

// An icon file holds the same picture at several sizes; the largest shows the most. Sizes a
// decoder cannot read (e.g. JPEG 2000 entries in .icns) are skipped while another one works.
QImage largestIcon(QImageReader &reader)
{
    QImage largest;
    const int count = reader.imageCount();
    for (int index = 0; index < count; ++index) {
        if (!reader.jumpToImage(index))
            continue;
        const QImage candidate = reader.read();
        if (candidate.isNull())
            continue;
        const qint64 area = qint64(candidate.width()) * candidate.height();
        if (largest.isNull() || area > qint64(largest.width()) * largest.height())
            largest = candidate;
    }
    if (largest.isNull())
        failDecoding(reader);
    return largest;
}

} // namespace

bool pictureFileExists(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    // QFileInfo follows symbolic links, and only a regular file counts as a file.
    return QFileInfo(QFile::decodeName(path)).isFile();
}

QImage loadPicture(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    // Qt refuses to open a directory, so a folder named like a picture fails here too. An empty
    // path is not handed to QFile, which would only complain about it on the console.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw Error("Unable to open file \"" + path + '"');

    QByteArray format;
    if (const std::optional<QByteArray> extension = extensionOf(path)) {
        format = decoderFor(*extension);
        if (format.isEmpty())
            throw Error("Unknown picture extension");
    } else {
        format = decoderFor(QImageReader::imageFormat(&file));
        if (format.isEmpty())
            throw Error("Unknown picture format");
        file.seek(0);
    }

    // The decoder is forced so that a file whose content disagrees with its name fails with
    // that decoder's message instead of showing. Absurd declared sizes are refused by
    // QImageReader's allocation limit before any pixel memory is taken.
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);

    if (isIconContainer(format) && reader.imageCount() > 1)
        return largestIcon(reader);

    // An animated picture shows its first frame.
    QImage picture = reader.read();
    if (picture.isNull())
        failDecoding(reader);
    return picture;
}

} // namespace views
