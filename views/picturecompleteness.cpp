#include "views/picturecompleteness.h"

#include <QtEndian>

#include <algorithm>

namespace views {

namespace {

// Reads a file's bytes in order, or skips over them, without holding more than one chunk.
class ByteWalker
{
public:
    explicit ByteWalker(QIODevice &device)
        : mDevice(device)
        , mSize(device.size())
    { }

    qint64 position() const { return mChunkStart + mIndex; }

    // The next byte, or -1 when the file ends.
    int next()
    {
        if (mIndex >= mChunk.size() && !refill())
            return -1;
        return quint8(mChunk[mIndex++]);
    }

    // Moves count bytes on; false when fewer than count bytes are left.
    bool skip(qint64 count)
    {
        if (count < 0 || count > mSize - position())
            return false;
        if (count <= mChunk.size() - mIndex) {
            mIndex += qsizetype(count);
        } else {
            mChunkStart = position() + count;
            mChunk.clear();
            mIndex = 0;
        }
        return true;
    }

    bool moveTo(qint64 at) { return at >= position() && skip(at - position()); }

    // A big-endian number of the given width; -1 when the file ends first.
    qint64 bigEndian(int bytes)
    {
        qint64 value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int byte = next();
            if (byte < 0)
                return -1;
            value = value << 8 | byte;
        }
        return value;
    }

private:
    bool refill()
    {
        constexpr qint64 kChunk = 64 * 1024;
        mChunkStart = position();
        mIndex = 0;
        mChunk.clear();
        if (mChunkStart >= mSize || !mDevice.seek(mChunkStart))
            return false;
        mChunk = mDevice.read(std::min(kChunk, mSize - mChunkStart));
        return !mChunk.isEmpty();
    }

    QIODevice &mDevice;
    const qint64 mSize;
    qint64 mChunkStart = 0;
    QByteArray mChunk;
    qsizetype mIndex = 0;
};

// The marker after the current position, passing over entropy-coded data: a 0xFF followed by
// 0x00 is a data byte, restart markers sit inside a scan, and extra 0xFF bytes are fill.
int nextJpegMarker(ByteWalker &bytes)
{
    for (;;) {
        int byte;
        do {
            byte = bytes.next();
        } while (byte >= 0 && byte != 0xFF);
        do {
            byte = bytes.next();
        } while (byte == 0xFF);
        if (byte < 0)
            return -1;
        const bool restart = byte >= 0xD0 && byte <= 0xD7;
        if (byte != 0x00 && !restart)
            return byte;
    }
}

// Every segment and scan, a progressive picture's many scans included, comes before the
// end-of-image marker; a file cut anywhere before it lacks it.
bool jpegComplete(ByteWalker &bytes)
{
    if (bytes.next() != 0xFF || bytes.next() != 0xD8)
        return false;
    for (int marker = nextJpegMarker(bytes); marker >= 0; marker = nextJpegMarker(bytes)) {
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        const qint64 length = bytes.bigEndian(2);
        if (length < 2 || !bytes.skip(length - 2))
            return false;
    }
    return false;
}

bool pngComplete(ByteWalker &bytes)
{
    if (!bytes.skip(8))
        return false;
    for (;;) {
        const qint64 length = bytes.bigEndian(4);
        const qint64 type = bytes.bigEndian(4);
        if (length < 0 || type < 0 || length > 0x7fffffff || !bytes.skip(length + 4))
            return false;
        if (type == 0x49454E44) // IEND
            return true;
    }
}

// Data sub-blocks, each led by its length, end with a block of length zero.
bool gifBlocksEnd(ByteWalker &bytes)
{
    for (;;) {
        const int length = bytes.next();
        if (length <= 0)
            return length == 0;
        if (!bytes.skip(length))
            return false;
    }
}

// The viewer shows a GIF's first frame, so the file is whole when that frame's data ends
// within it. The trailer byte that closes the file carries nothing of the picture, and
// browsers and Qt show a GIF without it, so its absence is not a damage.
bool gifComplete(ByteWalker &bytes)
{
    if (!bytes.skip(10))
        return false;
    const int screenFlags = bytes.next();
    if (screenFlags < 0 || !bytes.skip(2))
        return false;
    if ((screenFlags & 0x80) && !bytes.skip(3 << ((screenFlags & 7) + 1)))
        return false;
    for (;;) {
        switch (bytes.next()) {
        case 0x21: // an extension: its label, then its sub-blocks
            if (bytes.next() < 0 || !gifBlocksEnd(bytes))
                return false;
            break;
        case 0x2C: { // the first image: its descriptor, its colours, the LZW code size, data
            if (!bytes.skip(8))
                return false;
            const int imageFlags = bytes.next();
            if (imageFlags < 0)
                return false;
            if ((imageFlags & 0x80) && !bytes.skip(3 << ((imageFlags & 7) + 1)))
                return false;
            return bytes.next() >= 0 && gifBlocksEnd(bytes);
        }
        default: // the end of the file, a trailer before any image, or no GIF block at all
            return false;
        }
    }
}

// An RLE picture is whole at its end-of-picture code, or once the codes have completed every
// row (some writers leave that code out).
bool bmpRunsComplete(ByteWalker &bytes, qint64 rows, bool fourBits)
{
    qint64 row = 0;
    for (;;) {
        const int count = bytes.next();
        const int code = bytes.next();
        if (code < 0)
            return false;
        if (count > 0)
            continue; // a run of one colour
        switch (code) {
        case 0: // end of a row
            if (++row >= rows)
                return true;
            break;
        case 1: // end of the picture
            return true;
        case 2: { // a jump right and down
            bytes.next();
            const int down = bytes.next();
            if (down < 0)
                return false;
            row += down;
            if (row >= rows)
                return true;
            break;
        }
        default: { // that many pixels as they are, padded to an even number of bytes
            qint64 length = fourBits ? (code + 1) / 2 : code;
            length += length & 1;
            if (!bytes.skip(length))
                return false;
        }
        }
    }
}

bool bmpComplete(QIODevice &device, ByteWalker &bytes)
{
    if (!device.seek(0))
        return false;
    const QByteArray header = device.read(34);
    if (header.size() < 18)
        return false;
    const auto u16
        = [&header](int at) { return qFromLittleEndian<quint16>(header.constData() + at); };
    const auto u32
        = [&header](int at) { return qFromLittleEndian<quint32>(header.constData() + at); };
    const qint64 infoSize = u32(14);
    qint64 width, height, bitsPerPixel, compression;
    if (infoSize == 12 && header.size() >= 26) { // the old OS/2 header
        width = u16(18);
        height = u16(20);
        bitsPerPixel = u16(24);
        compression = 0;
    } else if (infoSize >= 40 && header.size() >= 34) {
        width = qint32(u32(18));
        height = qint32(u32(22));
        bitsPerPixel = u16(28);
        compression = u32(30);
    } else {
        return true; // a header Qt's decoder judges on its own
    }
    // Qt reads the pixels from the declared offset, or right after the header when the offset
    // points into it. A negative height stores the rows top-down; the count is the same.
    const qint64 start = std::max<qint64>(u32(10), 14 + infoSize);
    const qint64 rows = std::abs(height);
    if (width <= 0 || rows == 0 || bitsPerPixel == 0)
        return true;

    switch (compression) {
    case 0: // plain rows
    case 3: // plain rows with colour masks
    case 6: { // plain rows with colour and alpha masks
        // Each row is padded to a multiple of four bytes, the last one too: Qt's decoder reads
        // whole padded rows, and a row that comes up short is left undecoded.
        const qint64 stride = (width * bitsPerPixel + 31) / 32 * 4;
        const qint64 pixelBytes = device.size() - start;
        return pixelBytes >= 0 && rows <= pixelBytes / stride;
    }
    case 1: // 8-bit runs
    case 2: // 4-bit runs
        return bytes.moveTo(start) && bmpRunsComplete(bytes, rows, compression == 2);
    default:
        return true;
    }
}

} // namespace

bool pictureComplete(QIODevice &device, const QByteArray &format)
{
    if (!device.seek(0))
        return false;
    ByteWalker bytes(device);
    if (format == "jpeg")
        return jpegComplete(bytes);
    if (format == "png")
        return pngComplete(bytes);
    if (format == "gif")
        return gifComplete(bytes);
    if (format == "bmp")
        return bmpComplete(device, bytes);
    return true;
}

} // namespace views
