// Whether a picture file holds the whole of its picture. Qt's BMP, GIF and JPEG decoders draw
// what a file cut short gives them and leave the rest blank without a word, and its PNG decoder
// refuses a file whose pixels are all there but whose end chunk is missing. What decides is
// whether the pixel data is all there, not whether the file reaches its format's last marker.
#pragma once

#include <QByteArray>

namespace views {

// The bytes of a PNG to decode: when the image data is whole (its compressed stream inflates to
// its end, to every row the header declares) but the end chunk is missing or cut, the chunks up
// to there with an end chunk added; otherwise the bytes as they are.
QByteArray pngWithEnd(const QByteArray &bytes);

// The file's bytes, read with the Qt decoder named by format, hold every pixel: a JPEG's
// decoder, run over the entropy-coded data, never runs short of it (and a progressive or
// multi-scan picture has all its scans) when the end-of-image marker is missing; a PNG reaches a
// whole end chunk (see pngWithEnd); a BMP holds the pixel rows its header declares, the last
// one without its padding where Qt's decoder does not read it (1 and 8 bits), and an RLE
// picture's codes fill its last row; a GIF's first frame ends with its zero-length block. The
// other formats' decoders refuse a cut file themselves, so they pass.
bool pictureComplete(const QByteArray &bytes, const QByteArray &format);

} // namespace views
