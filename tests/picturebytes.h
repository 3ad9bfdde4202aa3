// Picture files built in the tests: Qt's writers where Qt can write the format, the support
// library's GIF writer for GIF, bytes by hand for the variants no writer makes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace picturebytes {

QImage solid(QSize size, QRgb colour);
// 16 x 16, left half one colour, right half another: a decoded picture shows it is neither
// mirrored nor one guessed colour.
QImage halves(QRgb left, QRgb right);
// Colours that change from pixel to pixel, so that no format packs the picture into a few
// bytes and a file cut at a third or a half is cut inside its pixel data.
QImage busy(QSize size);
// The picture in a format Qt writes ("png", "bmp", "ico", ...).
QByteArray encode(const QImage &image, const QByteArray &format);
// The CRC-32 that PNG chunks carry.
quint32 crc32(const QByteArray &bytes);
// A GIF of palette indices, one byte a pixel, a frame each; the palette holds up to four
// colours. More than one frame makes it an animation.
QByteArray gif(QSize size, const QList<QRgb> &palette, const QList<QByteArray> &frames);
QByteArray solidGif(QSize size, QRgb colour);
// The same with the rows stored in the interlaced order of four passes.
QByteArray interlacedGif(QSize size, const QList<QRgb> &palette, const QByteArray &indices);
// An 8-bit RGB PNG with its rows stored in the seven interlaced passes (Qt writes none).
QByteArray interlacedPng(const QImage &image);
// An 8-bit BMP of palette indices, compressed as runs of one index (Qt writes none), ending
// with the end-of-picture code.
QByteArray rleBmp(QSize size, const QList<QRgb> &palette, const QByteArray &indices);

} // namespace picturebytes
