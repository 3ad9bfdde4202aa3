// The one GIF writer (Qt reads GIF but writes none): exact frames of palette indices for tests
// and fuzz seeds, and whole pictures for the generator's sample.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace support {

struct Gif
{
    QSize size;
    // Written as a table of the next power of two entries, at least two; the rest is black.
    QList<QRgb> palette;
    // Palette indices, one byte a pixel, row by row. More than one frame is an animation that
    // loops.
    QList<QByteArray> frames;
    int transparentIndex = -1;
    // Centiseconds each frame shows, each kept under the next. Zero with a single opaque frame
    // writes no graphic control block.
    int delay = 0;
    // The rows stored in the four passes of the interlaced order.
    bool interlaced = false;
    // A clear code before every pixel instead of LZW compression: the codes keep their smallest
    // width and the pixel data is long, so a file cut at a given share is cut inside it.
    bool uncompressed = false;
};

QByteArray writeGif(const Gif &gif);

// One frame of a picture. Pixels with alpha below 128 become the transparent index. Pictures
// with more than 256 colours keep their most frequent colours and map the rest to the nearest
// kept one, which suits pixel art.
QByteArray encodeGif(const QImage &image);

} // namespace support
