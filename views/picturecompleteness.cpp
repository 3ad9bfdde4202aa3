#include "views/picturecompleteness.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <limits>

#include <jerror.h>
#include <jpeglib.h>
#include <zlib.h>

namespace views {

namespace {

// Reads a file's bytes in order, or skips over them.
class ByteWalker
{
public:
    explicit ByteWalker(const QByteArray &bytes)
        : mBytes(bytes)
    { }

    qint64 position() const { return mAt; }

    // The next byte, or -1 when the file ends.
    int next() { return mAt < mBytes.size() ? quint8(mBytes[mAt++]) : -1; }

    // Moves count bytes on; false when fewer than count bytes are left.
    bool skip(qint64 count)
    {
        if (count < 0 || count > mBytes.size() - mAt)
            return false;
        mAt += count;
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
    const QByteArray &mBytes;
    qint64 mAt = 0;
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
// end-of-image marker. A file that reaches it is whole as its producer wrote it.
bool jpegReachesEnd(ByteWalker &bytes)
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

// What libjpeg's own decoder tells of a file that ends before its end-of-image marker. The
// decoder is run over the entropy-coded data only (no inverse transform, no colours), and the
// bytes end in an end-of-image marker of our own, as Qt's decoder does. The decoder warns that
// it hit a marker exactly when it needed bits past it: pixel data missing. A file that lacks
// only its final marker never makes it warn.
struct JpegWatch
{
    jpeg_error_mgr errors; // first, so that the decoder's error pointer leads here
    jpeg_source_mgr source;
    std::jmp_buf failed;
    bool endedEarly = false;
    bool dataMissing = false;
    std::array<bool, 256> scanned {}; // the components that some scan carried, by id
};

constexpr JOCTET kEndOfImage[] = { 0xFF, JPEG_EOI };

JpegWatch &watchOf(j_common_ptr info)
{
    return *reinterpret_cast<JpegWatch *>(info->err);
}

void jpegFail(j_common_ptr info)
{
    std::longjmp(watchOf(info).failed, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    JpegWatch &watch = watchOf(info);
    const int code = info->err->msg_code;
    if (level < 0 && code == JWRN_HIT_MARKER)
        watch.dataMissing = true;
    else if (code == JTRC_SOS_COMPONENT)
        watch.scanned[std::size_t(info->err->msg_parm.i[0] & 0xFF)] = true;
}

void jpegNoop(j_decompress_ptr) { }

boolean jpegEnded(j_decompress_ptr info)
{
    watchOf(j_common_ptr(info)).endedEarly = true;
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void jpegSkip(j_decompress_ptr info, long count)
{
    jpeg_source_mgr &source = *info->src;
    if (count <= 0)
        return;
    if (std::size_t(count) > source.bytes_in_buffer) {
        jpegEnded(info);
        return;
    }
    source.next_input_byte += count;
    source.bytes_in_buffer -= std::size_t(count);
}

// Kept apart so that nothing with a destructor lives between setjmp and longjmp.
bool jpegScansWhole(const JOCTET *data, std::size_t size, JpegWatch &watch)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&watch.errors);
    watch.errors.error_exit = jpegFail;
    watch.errors.emit_message = jpegMessage;
    watch.source.next_input_byte = data;
    watch.source.bytes_in_buffer = size;
    watch.source.init_source = jpegNoop;
    watch.source.fill_input_buffer = jpegEnded;
    watch.source.skip_input_data = jpegSkip;
    watch.source.resync_to_restart = jpeg_resync_to_restart;
    watch.source.term_source = jpegNoop;
    if (setjmp(watch.failed)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &watch.source;
    bool whole = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK
        && jpeg_read_coefficients(&info) != nullptr && !watch.dataMissing;
    if (whole && watch.endedEarly) {
        // Each scan that came was whole; the ones that never came are missing too. A
        // progressive picture is whole once every coefficient is refined to its last bit, a
        // sequential one once every component has had its scan.
        for (int c = 0; whole && c < info.num_components; ++c) {
            if (info.progressive_mode) {
                for (int k = 0; whole && k < DCTSIZE2; ++k)
                    whole = info.coef_bits[c][k] == 0;
            } else {
                whole = watch.scanned[std::size_t(info.comp_info[c].component_id & 0xFF)];
            }
        }
    }
    jpeg_destroy_decompress(&info);
    return whole;
}

bool jpegComplete(const QByteArray &bytes)
{
    ByteWalker walker(bytes);
    if (jpegReachesEnd(walker))
        return true;
    JpegWatch watch;
    return jpegScansWhole(
        reinterpret_cast<const JOCTET *>(bytes.constData()), std::size_t(bytes.size()), watch);
}

constexpr quint32 kIdat = 0x49444154;
constexpr quint32 kIend = 0x49454E44;

// The chunks of a PNG as far as they are whole, and where the image data goes.
struct PngLayout
{
    bool signature = false;
    bool ended = false; // a whole end chunk follows
    qsizetype wholeUpTo = 0; // the end of the last whole chunk
    QByteArray header; // the header chunk's data
    QByteArray imageData; // every image data chunk's bytes, the cut last one's too
    // An image data chunk cut in its check value only, and where it starts
    qsizetype cutChunkAt = -1;
};

PngLayout pngLayout(const QByteArray &bytes)
{
    PngLayout layout;
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return layout;
    layout.signature = true;
    layout.wholeUpTo = 8;
    for (qsizetype at = 8; at + 8 <= bytes.size();) {
        const qint64 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const quint32 type = qFromBigEndian<quint32>(bytes.constData() + at + 4);
        if (length > 0x7fffffff)
            break;
        const qsizetype data = at + 8;
        const qsizetype available = std::min<qint64>(length, bytes.size() - data);
        if (type == kIdat)
            layout.imageData.append(bytes.constData() + data, available);
        if (data + length + 4 > bytes.size()) {
            if (type == kIdat && available == length)
                layout.cutChunkAt = at;
            break;
        }
        if (type == kIend) {
            layout.ended = true;
            break;
        }
        if (layout.header.isEmpty() && type == 0x49484452) // IHDR
            layout.header = bytes.mid(data, length);
        at = data + length + 4;
        layout.wholeUpTo = at;
    }
    return layout;
}

// The inflated size of the image data the header declares: every row with its filter byte,
// seven smaller pictures for an interlaced one. 0 for a header it cannot tell from; the largest
// number there is for one past any memory.
qint64 pngRawSize(const QByteArray &header)
{
    if (header.size() < 13)
        return 0;
    const qint64 width = qFromBigEndian<quint32>(header.constData());
    const qint64 height = qFromBigEndian<quint32>(header.constData() + 4);
    const int depth = quint8(header[8]);
    const int channels
        = std::array { 1, 0, 3, 1, 2, 0, 4 }.at(std::min<std::size_t>(quint8(header[9]), 6));
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff || depth > 16
        || channels == 0)
        return 0;
    const qint64 bitsPerPixel = qint64(depth) * channels;
    constexpr qint64 kPast = std::numeric_limits<qint64>::max();
    const auto rowsSize = [&](qint64 columns, qint64 rows) -> qint64 {
        if (columns <= 0 || rows <= 0)
            return 0;
        const qint64 row = (columns * bitsPerPixel + 7) / 8 + 1;
        return row > kPast / rows ? kPast : rows * row;
    };
    if (header[12] == 0)
        return rowsSize(width, height);
    struct Pass
    {
        int x, y, dx, dy;
    };
    constexpr Pass kPasses[] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 },
        { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    qint64 size = 0;
    for (const Pass &pass : kPasses) {
        const qint64 passSize = rowsSize(
            (width - pass.x + pass.dx - 1) / pass.dx, (height - pass.y + pass.dy - 1) / pass.dy);
        size = passSize > kPast - size ? kPast : size + passSize;
    }
    return size;
}

// The compressed stream ends within the image data, and yields at least every row.
bool pngDataInflates(const PngLayout &layout)
{
    // Past what any decoder here may allocate for the picture, the rows cannot all be shown
    // anyway; the decoder refuses such a file in its own words.
    constexpr qint64 kMostRows = qint64(4) << 30;
    const qint64 expected = pngRawSize(layout.header);
    if (expected <= 0 || expected > kMostRows)
        return false;
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::array<Bytef, 64 * 1024> scratch;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(layout.imageData.constData()));
    stream.avail_in = uInt(layout.imageData.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = scratch.data();
        stream.avail_out = uInt(scratch.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the stream goes on past the bytes there are
        if (qint64(stream.total_out) > expected + qint64(scratch.size()))
            break; // far more than the rows: not a stream Qt's decoder would take either
    }
    const bool whole = result == Z_STREAM_END && qint64(stream.total_out) >= expected;
    inflateEnd(&stream);
    return whole;
}

bool pngComplete(const QByteArray &bytes)
{
    return pngLayout(bytes).ended;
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

// An RLE picture is whole at its end-of-picture code, once the codes have completed every row,
// or once its runs have filled the last row: writers may leave out the closing codes, and Qt's
// decoder has drawn every pixel by then.
bool bmpRunsComplete(ByteWalker &bytes, qint64 width, qint64 rows, bool fourBits)
{
    qint64 row = 0;
    qint64 column = 0;
    for (;;) {
        const int count = bytes.next();
        const int code = bytes.next();
        if (code < 0)
            return row >= rows || (row == rows - 1 && column >= width);
        if (count > 0) { // a run of one colour
            column += count;
            continue;
        }
        switch (code) {
        case 0: // end of a row
            column = 0;
            if (++row >= rows)
                return true;
            break;
        case 1: // end of the picture
            return true;
        case 2: { // a jump right and down
            const int right = bytes.next();
            const int down = bytes.next();
            if (down < 0)
                return false;
            column += right;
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
            column += code;
        }
        }
    }
}

bool bmpComplete(const QByteArray &bytes, ByteWalker &walker)
{
    const QByteArray header = bytes.first(std::min<qsizetype>(34, bytes.size()));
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
        // Each row is padded to a multiple of four bytes. Qt's decoder reads a 1- or 8-bit
        // row's pixel bytes and then passes over its padding, so the last row's padding may be
        // missing; other rows (4 bits a pixel too) it reads whole, padding and all, and a short
        // one stays blank.
        const qint64 stride = (width * bitsPerPixel + 31) / 32 * 4;
        const bool unpadded = bitsPerPixel == 1 || bitsPerPixel == 8;
        const qint64 lastRow = unpadded ? (width * bitsPerPixel + 7) / 8 : stride;
        const qint64 pixelBytes = bytes.size() - start;
        return pixelBytes >= lastRow && rows - 1 <= (pixelBytes - lastRow) / stride;
    }
    case 1: // 8-bit runs
    case 2: // 4-bit runs
        return walker.moveTo(start) && bmpRunsComplete(walker, width, rows, compression == 2);
    default:
        return true;
    }
}

} // namespace

QByteArray pngWithEnd(const QByteArray &bytes)
{
    const PngLayout layout = pngLayout(bytes);
    if (!layout.signature || layout.ended || !pngDataInflates(layout))
        return bytes;
    QByteArray whole = bytes.first(layout.wholeUpTo);
    const auto appendChunk = [&whole](const QByteArray &typed) {
        QByteArray length(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(typed.size() - 4), length.data());
        QByteArray check(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()),
                                  uInt(typed.size()))),
            check.data());
        whole += length + typed + check;
    };
    // An image data chunk whose bytes are all there but whose check value is cut gets it back.
    if (layout.cutChunkAt == layout.wholeUpTo) {
        const qint64 length = qFromBigEndian<quint32>(bytes.constData() + layout.cutChunkAt);
        appendChunk(bytes.mid(layout.cutChunkAt + 4, 4 + length));
    }
    appendChunk(QByteArray("IEND"));
    return whole;
}

bool pictureComplete(const QByteArray &bytes, const QByteArray &format)
{
    ByteWalker walker(bytes);
    if (format == "jpeg")
        return jpegComplete(bytes);
    if (format == "png")
        return pngComplete(bytes);
    if (format == "gif")
        return gifComplete(walker);
    if (format == "bmp")
        return bmpComplete(bytes, walker);
    return true;
}

} // namespace views
