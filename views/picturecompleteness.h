// Whether a picture file holds the whole of its picture. Qt's BMP, GIF and JPEG decoders draw
// what a file cut short gives them and leave the rest blank without a word; the file's own
// structure tells a cut file from a whole one.
#pragma once

#include <QByteArray>
#include <QIODevice>

namespace views {

// The file on the device, read with the Qt decoder named by format, reaches its format's end:
// a BMP holds the pixel rows its header declares, each padded to four bytes (an RLE picture
// ends with its end-of-picture code or once every row is complete); a GIF's first
// frame ends with its zero-length block (the trailer byte after it is optional); a JPEG reaches
// its end-of-image marker after the last scan (bytes after it are ignored); a PNG reaches a
// whole IEND chunk. The other formats' decoders refuse a cut file themselves, so they pass.
// Reads from the start of the device and leaves its position anywhere.
bool pictureComplete(QIODevice &device, const QByteArray &format);

} // namespace views
