/*
 * Builds picture files in memory for the tests: Qt images in simple patterns, Qt's writers for
 * common formats, the support library's GIF writer, and hand-assembled bytes for interlaced PNG
 * and run-length BMP. The hand-built files share the byte-order helpers. Each PNG chunk carries a
 * big-endian data length and a crc32 over its type and data.
 */
#include "picturebytes.h"

#include "support/gifwriter.h"

#include <QBuffer>
#include <QImageWriter>

namespace picturebytes {

QImage solid(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QImage halves(QRgb left, QRgb right)
{
    // Filled with the right colour first, then columns 0 to 7 are painted over with the left.
    QImage image = solid(QSize(16, 16), right);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, left);
    }
    return image;
}

QImage busy(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Each channel is masked to 0..255; pixel (1, 1) gets red 37 + 11 = 48, green 1 + 3 = 4,
        // blue 7 + 1 = 8.
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(
                x, y, qRgb((x * 37 + y * 11) & 255, (x * x + y * 3) & 255, (y * y * 7 + x) & 255));
    }
    return image;
}

QByteArray encode(const QImage &image, const QByteArray &format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A failed write ends the test program instead of returning empty bytes.
    if (!writer.write(image))
        qFatal("cannot encode %s: %s", format.constData(), qPrintable(writer.errorString()));
    return bytes;
}

// The CRC-32 of PNG chunks and zlib streams.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Least significant bit first: 0u - (crc & 1) is all ones only when the low bit is set, so
        // the polynomial is XORed in just then.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

namespace {

void appendBigEndian(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

void appendLittleEndian(QByteArray &bytes, quint32 value, int width)
{
    // Low byte first, and only width bytes: 40 with width 4 gives 28 00 00 00.
    for (int i = 0; i < width; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// Four palette entries and a clear code before every pixel: the LZW codes stay three bits wide
// and the pixel data is long enough to cut inside.
QByteArray gifFile(
    QSize size, const QList<QRgb> &palette, const QList<QByteArray> &frames, bool interlaced)
{
    support::Gif gif;
    gif.size = size;
    for (int index = 0; index < 4; ++index)
        gif.palette.append(palette.value(index, 0xff000000));
    gif.frames = frames;
    gif.delay = 10;
    gif.interlaced = interlaced;
    gif.uncompressed = true;
    return support::writeGif(gif);
}

} // namespace

QByteArray gif(QSize size, const QList<QRgb> &palette, const QList<QByteArray> &frames)
{
    return gifFile(size, palette, frames, false);
}

QByteArray interlacedGif(QSize size, const QList<QRgb> &palette, const QByteArray &indices)
{
    return gifFile(size, palette, { indices }, true);
}

QByteArray interlacedPng(const QImage &image)
{
    const auto chunk = [](QByteArray &bytes, const char *type, const QByteArray &data) {
        appendBigEndian(bytes, quint32(data.size()));
        const QByteArray typed = QByteArray(type) + data;
        bytes.append(typed);
        appendBigEndian(bytes, crc32(typed));
    };
    QByteArray header;
    appendBigEndian(header, quint32(image.width()));
    appendBigEndian(header, quint32(image.height()));
    header.append("\x08\x02\x00\x00\x01", 5); // 8 bits, RGB, deflate, no filter, Adam7

    struct Pass
    {
        int x, y, dx, dy;
    };
    // Each entry gives the first column, first row, column step and row step.
    constexpr Pass kPasses[] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
        { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    QByteArray raw;
    for (const Pass &pass : kPasses) {
        // A pass starting past the right edge adds no rows, not even filter bytes; in an 8 x 8
        // picture the first pass is one row of one pixel, 4 bytes.
        if (pass.x >= image.width())
            continue;
        for (int y = pass.y; y < image.height(); y += pass.dy) {
            raw.append(char(0)); // no filter
            for (int x = pass.x; x < image.width(); x += pass.dx) {
                const QRgb pixel = image.pixel(x, y);
                raw.append(char(qRed(pixel)));
                raw.append(char(qGreen(pixel)));
                raw.append(char(qBlue(pixel)));
            }
        }
    }
    // qCompress puts the length before the zlib stream.
    const QByteArray deflated = qCompress(raw).mid(4);

    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    chunk(bytes, "IHDR", header);
    chunk(bytes, "IDAT", deflated);
    chunk(bytes, "IEND", {});
    return bytes;
}

QByteArray rleBmp(QSize size, const QList<QRgb> &palette, const QByteArray &indices)
{
    QByteArray runs;
    for (int y = size.height() - 1; y >= 0; --y) { // bottom row first
        const QByteArray row = indices.mid(qsizetype(y) * size.width(), size.width());
        for (qsizetype x = 0; x < row.size();) {
            qsizetype length = 1;
            // A run ends at a different index, at the row's end or at 255, the most one count byte
            // holds; row 0 0 0 1 gives (3, 0) then (1, 1). Counts start at 1, so none is the zero
            // that opens an escape code.
            while (x + length < row.size() && length < 255 && row[x + length] == row[x])
                ++length;
            runs.append(char(length));
            runs.append(row[x]);
            x += length;
        }
        runs.append(QByteArray("\0\0", 2)); // end of the row
    }
    runs.append(QByteArray("\0\1", 2)); // end of the picture

    QByteArray colours;
    for (const QRgb colour : palette)
        appendLittleEndian(colours, colour & 0xffffff, 4);
    // The file header ("BM" and three four-byte fields) is 14 bytes and the info header below is
    // 40; with two colours the runs start at 62.
    const quint32 offset = 14 + 40 + quint32(colours.size());
    QByteArray bytes("BM");
    appendLittleEndian(bytes, offset + quint32(runs.size()), 4);
    appendLittleEndian(bytes, 0, 4);
    appendLittleEndian(bytes, offset, 4);
    appendLittleEndian(bytes, 40, 4);
    appendLittleEndian(bytes, quint32(size.width()), 4);
    appendLittleEndian(bytes, quint32(size.height()), 4);
    appendLittleEndian(bytes, 1, 2); // planes
    appendLittleEndian(bytes, 8, 2); // bits per pixel
    appendLittleEndian(bytes, 1, 4); // 8-bit runs
    appendLittleEndian(bytes, quint32(runs.size()), 4);
    appendLittleEndian(bytes, 2835, 4);
    appendLittleEndian(bytes, 2835, 4);
    appendLittleEndian(bytes, quint32(palette.size()), 4);
    appendLittleEndian(bytes, 0, 4);
    return bytes + colours + runs;
}

QByteArray solidGif(QSize size, QRgb colour)
{
    // One frame of index 0 throughout, so every pixel shows the single palette colour.
    return gif(size, { colour }, { QByteArray(size.width() * size.height(), 0) });
}

} // namespace picturebytes
