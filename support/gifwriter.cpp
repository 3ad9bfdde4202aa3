// GIF89a with a global palette; LZW compression with a table reset when it fills.
#include "support/gifwriter.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace support {

namespace {

// GIF codes are at most 12 bits wide, so a table holds at most 4096 codes.
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeBits = 12;
// Each data sub-block starts with a one-byte length, so it carries at most 255 bytes.
constexpr int kSubBlockSize = 255;

struct IndexedImage
{
    std::vector<QRgb> palette;
    // -1 when no pixel is transparent; otherwise 0, the entry set aside for them.
    int transparentIndex = -1;
    QByteArray pixels;
};

int squaredDistance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

IndexedImage toIndexed(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();

    // Counting in a hash keeps the palette independent of pixel order ties: the sort below
    // breaks them by colour value, so the output is fully determined by the picture.
    QHash<QRgb, qint64> counts;
    bool hasTransparency = false;
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Pixels below alpha 128 are not counted. The rest are forced opaque, so red at alpha
            // 200 and red at alpha 255 count as one colour.
            if (qAlpha(line[x]) < 128)
                hasTransparency = true;
            else
                ++counts[line[x] | 0xff000000u];
        }
    }

    std::vector<std::pair<QRgb, qint64>> byFrequency;
    byFrequency.reserve(std::size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byFrequency.emplace_back(it.key(), it.value());
    std::sort(byFrequency.begin(), byFrequency.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });

    IndexedImage result;
    // Transparency takes index 0 with a black entry, leaving room for 255 opaque colours instead
    // of 256.
    if (hasTransparency) {
        result.transparentIndex = 0;
        result.palette.push_back(0xff000000u);
    }
    const std::size_t room = 256 - result.palette.size();
    QHash<QRgb, int> indexOf;
    for (std::size_t i = 0; i < byFrequency.size() && i < room; ++i) {
        indexOf.insert(byFrequency[i].first, int(result.palette.size()));
        result.palette.push_back(byFrequency[i].first);
    }
    // Only a picture with no pixels reaches this point; the single black entry keeps the palette
    // from being empty.
    if (result.palette.empty())
        result.palette.push_back(0xff000000u);

    const int firstOpaque = hasTransparency ? 1 : 0;
    result.pixels.resize(qsizetype(width) * height);
    char *out = result.pixels.data();
    for (int y = 0; y < height; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) < 128) {
                *out++ = char(result.transparentIndex);
                continue;
            }
            const QRgb colour = line[x] | 0xff000000u;
            auto it = indexOf.constFind(colour);
            if (it == indexOf.cend()) {
                // The search starts past the transparent slot, so an opaque pixel never turns
                // transparent. The match is cached in indexOf, so each dropped colour is searched
                // once. With 300 colours and no transparency, the 256 most frequent keep their own
                // entries and the other 44 take the nearest by squared distance.
                int best = firstOpaque;
                int bestDistance = INT32_MAX;
                for (int i = firstOpaque; i < int(result.palette.size()); ++i) {
                    const int distance = squaredDistance(colour, result.palette[std::size_t(i)]);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                it = indexOf.insert(colour, best);
            }
            *out++ = char(it.value());
        }
    }
    return result;
}

// Packs codes least significant bit first and cuts the bytes into sub-blocks. Writing 4 and then
// 1, three bits each, leaves 12 with six bits; writing 5 next gives 332 with nine bits, so byte 76
// goes out and 1 stays with one bit. Fewer than eight bits wait between calls, so a 12-bit code
// fits in 32 bits.
class BitPacker
{
public:
    explicit BitPacker(QByteArray *out)
        : mOut(out)
    { }

    void write(int code, int bits)
    {
        mAccumulator |= std::uint32_t(code) << mBitCount;
        mBitCount += bits;
        while (mBitCount >= 8) {
            pushByte(std::uint8_t(mAccumulator & 0xff));
            mAccumulator >>= 8;
            mBitCount -= 8;
        }
    }

    // The last partial byte is padded with zero bits, and a zero-length sub-block ends the data.
    void finish()
    {
        if (mBitCount > 0)
            pushByte(std::uint8_t(mAccumulator & 0xff));
        flushBlock();
        mOut->append('\0');
    }

private:
    void pushByte(std::uint8_t byte)
    {
        mBlock.push_back(byte);
        if (mBlock.size() == kSubBlockSize)
            flushBlock();
    }

    void flushBlock()
    {
        if (mBlock.empty())
            return;
        mOut->append(char(mBlock.size()));
        mOut->append(reinterpret_cast<const char *>(mBlock.data()), qsizetype(mBlock.size()));
        mBlock.clear();
    }

    QByteArray *mOut;
    std::vector<std::uint8_t> mBlock;
    std::uint32_t mAccumulator = 0;
    int mBitCount = 0;
};

// A clear code before each pixel keeps the table from growing, so every code stays minCodeSize + 1
// bits wide. With minCodeSize 2, each pixel costs clear code 4 plus its index, three bits each,
// and end code 5 closes the data.
void writeUncompressed(QByteArrayView pixels, int minCodeSize, QByteArray *out)
{
    const int clearCode = 1 << minCodeSize;
    BitPacker packer(out);
    for (const char pixel : pixels) {
        packer.write(clearCode, minCodeSize + 1);
        packer.write(std::uint8_t(pixel), minCodeSize + 1);
    }
    packer.write(clearCode + 1, minCodeSize + 1);
    packer.finish();
}

void compress(QByteArrayView pixels, int minCodeSize, QByteArray *out)
{
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;

    // child[prefix * 256 + byte] is the code for prefix+byte; a generation stamp replaces
    // clearing the whole table at every reset.
    std::vector<std::uint16_t> child(std::size_t(kMaxCodes) * 256, 0);
    std::vector<std::uint32_t> stamp(std::size_t(kMaxCodes) * 256, 0);
    std::uint32_t generation = 1;

    BitPacker packer(out);
    int codeSize = minCodeSize + 1;
    int nextCode = endCode + 1;
    packer.write(clearCode, codeSize);
    if (pixels.empty()) {
        packer.write(endCode, codeSize);
        packer.finish();
        return;
    }

    // A single pixel index is its own code, so the first pixel starts the prefix.
    int prefix = std::uint8_t(pixels[0]);
    for (qsizetype i = 1; i < pixels.size(); ++i) {
        const std::size_t key = std::size_t(prefix) * 256 + std::uint8_t(pixels[i]);
        // The pair is already known in this generation: the string grows and nothing is written
        // yet.
        if (stamp[key] == generation) {
            prefix = child[key];
            continue;
        }
        // The longest known string goes out and its extension gets the next code. With minCodeSize
        // 2, codes 6 and 7 are added at three bits; adding code 8 widens every later code to four
        // bits.
        packer.write(prefix, codeSize);
        stamp[key] = generation;
        child[key] = std::uint16_t(nextCode);
        // The decoder learns each code one step later than we do, so the width grows only once
        // the code just added no longer fits.
        if (nextCode >= (1 << codeSize) && codeSize < kMaxCodeBits)
            ++codeSize;
        ++nextCode;
        // A full table writes a clear code at the current width. The new generation makes every
        // stamped entry unknown at once, without touching the two large tables.
        if (nextCode == kMaxCodes) {
            packer.write(clearCode, codeSize);
            ++generation;
            codeSize = minCodeSize + 1;
            nextCode = endCode + 1;
        }
        prefix = std::uint8_t(pixels[i]);
    }
    packer.write(prefix, codeSize);
    packer.write(endCode, codeSize);
    packer.finish();
}

void appendLittleEndian16(QByteArray *out, int value)
{
    out->append(char(value & 0xff));
    out->append(char((value >> 8) & 0xff));
}

// The rows in the order of the four interlaced passes.
QByteArray interlacedRows(const QByteArray &indices, QSize size)
{
    QByteArray stored;
    stored.reserve(indices.size());
    const int width = size.width();
    // Rows 0, 8, 16 and so on come first, then 4, 12 and so on, then 2, 6, 10 and so on, then the
    // odd rows. Five rows are stored as 0, 4, 2, 1, 3.
    for (const auto &[first, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } }) {
        for (int y = first; y < size.height(); y += step)
            stored.append(indices.mid(qsizetype(y) * width, width));
    }
    return stored;
}

} // namespace

QByteArray writeGif(const Gif &gif)
{
    // Picks the smallest table of two to the power tableBits that holds the palette, at least 2
    // entries. Four colours give 2 bits, five give 3, and one or none give 1.
    int tableBits = 1;
    while ((1 << tableBits) < int(gif.palette.size()))
        ++tableBits;
    const int width = gif.size.width();
    const int height = gif.size.height();

    QByteArray out;
    out.reserve(1024 + qsizetype(width) * height / 2);
    out.append("GIF89a", 6);
    appendLittleEndian16(&out, width);
    appendLittleEndian16(&out, height);
    // High bit: a global table follows. Low three bits: its size as tableBits - 1.
    out.append(char(0x80 | (tableBits - 1)));
    out.append('\0'); // background colour index
    out.append('\0'); // square pixels
    for (int i = 0; i < (1 << tableBits); ++i) {
        const QRgb colour = gif.palette.value(i, 0xff000000u);
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    if (gif.frames.size() > 1)
        out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever

    const bool transparent = gif.transparentIndex >= 0;
    // Never below 2: GIF starts LZW data at a minimum code size of two even for a two-entry table.
    const int minCodeSize = std::max(2, tableBits);
    for (const QByteArray &indices : gif.frames) {
        if (gif.frames.size() > 1 || gif.delay > 0 || transparent) {
            // Bit 0 says the transparent index is used. The delay is stored little-endian, and the
            // final zero ends the block.
            const char flags = char((gif.delay > 0 ? 0x04 : 0) | (transparent ? 0x01 : 0));
            const char control[] = { '\x21', '\xf9', '\x04', flags, char(gif.delay & 0xff),
                char((gif.delay >> 8) & 0xff), char(transparent ? gif.transparentIndex : 0), '\0' };
            out.append(control, sizeof control);
        }
        out.append('\x2c');
        appendLittleEndian16(&out, 0);
        appendLittleEndian16(&out, 0);
        appendLittleEndian16(&out, width);
        appendLittleEndian16(&out, height);
        out.append(char(gif.interlaced ? 0x40 : 0)); // no local palette
        out.append(char(minCodeSize));
        const QByteArray stored = gif.interlaced ? interlacedRows(indices, gif.size) : indices;
        if (gif.uncompressed)
            writeUncompressed(stored, minCodeSize, &out);
        else
            compress(stored, minCodeSize, &out);
    }
    out.append('\x3b');
    return out;
}

QByteArray encodeGif(const QImage &image)
{
    const IndexedImage indexed = toIndexed(image);
    Gif gif;
    gif.size = image.size();
    gif.palette = QList<QRgb>(indexed.palette.begin(), indexed.palette.end());
    gif.transparentIndex = indexed.transparentIndex;
    // One frame with no delay and no interlacing, so a picture without transparency gets no
    // control block.
    gif.frames = { indexed.pixels };
    return writeGif(gif);
}

} // namespace support
