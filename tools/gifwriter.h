// Qt reads GIF but has no GIF writer, so the generator carries its own minimal encoder.
#pragma once

#include <QByteArray>
#include <QImage>

namespace catgen {

// Encodes one frame as GIF89a with a global palette and LZW-compressed pixels. Pixels with
// alpha below 128 become the transparent index. Images with more than 256 colours keep their
// most frequent colours and map the rest to the nearest kept one, which suits pixel art.
QByteArray encodeGif(const QImage &image);

} // namespace catgen
