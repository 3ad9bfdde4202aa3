// Picture files built in the tests: Qt's writers where Qt can write the format, bytes by hand
// where it cannot (GIF).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace picturebytes {

QImage solid(QSize size, QRgb colour);
// 16 x 16, left half one colour, right half another: a decoded picture shows it is neither
// mirrored nor one guessed colour.
QImage halves(QRgb left, QRgb right);
// The picture in a format Qt writes ("png", "bmp", "ico", ...).
QByteArray encode(const QImage &image, const QByteArray &format);
// A GIF of palette indices, one byte a pixel, a frame each; the palette holds up to four
// colours. More than one frame makes it an animation.
QByteArray gif(QSize size, const QList<QRgb> &palette, const QList<QByteArray> &frames);
QByteArray solidGif(QSize size, QRgb colour);

} // namespace picturebytes
