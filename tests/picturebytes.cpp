#include "picturebytes.h"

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
    QImage image = solid(QSize(16, 16), right);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, left);
    }
    return image;
}

QByteArray encode(const QImage &image, const QByteArray &format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot encode %s: %s", format.constData(), qPrintable(writer.errorString()));
    return bytes;
}

// Qt cannot write GIF. Every pixel is preceded by a clear code, so the LZW codes stay three
// bits wide and no compression table is needed. The palette holds up to four colours.
QByteArray gif(QSize size, const QList<QRgb> &palette, const QList<QByteArray> &frames)
{
    QByteArray bytes("GIF89a");
    const auto addWord = [&bytes](int value) {
        bytes.append(char(value & 0xff));
        bytes.append(char(value >> 8));
    };
    addWord(size.width());
    addWord(size.height());
    bytes.append(char(0x81)); // a global colour table of four entries
    bytes.append(char(0));
    bytes.append(char(0));
    for (int index = 0; index < 4; ++index) {
        const QRgb colour = palette.value(index, 0xff000000);
        bytes.append(char(qRed(colour)));
        bytes.append(char(qGreen(colour)));
        bytes.append(char(qBlue(colour)));
    }
    if (frames.size() > 1)
        bytes.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const QByteArray &indices : frames) {
        bytes.append("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8); // 100 ms, keep the frame
        bytes.append(char(0x2c));
        addWord(0);
        addWord(0);
        addWord(size.width());
        addWord(size.height());
        bytes.append(char(0));
        bytes.append(char(2)); // the smallest LZW code size

        QByteArray packed;
        quint32 bits = 0;
        int bitCount = 0;
        const auto addCode = [&](int code) {
            bits |= quint32(code) << bitCount;
            bitCount += 3;
            while (bitCount >= 8) {
                packed.append(char(bits & 0xff));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        for (const char index : indices) {
            addCode(4);
            addCode(index);
        }
        addCode(5);
        if (bitCount > 0)
            packed.append(char(bits & 0xff));
        for (qsizetype offset = 0; offset < packed.size(); offset += 255) {
            const QByteArray block = packed.mid(offset, 255);
            bytes.append(char(block.size()));
            bytes.append(block);
        }
        bytes.append(char(0));
    }
    bytes.append(char(0x3b));
    return bytes;
}

QByteArray solidGif(QSize size, QRgb colour)
{
    return gif(size, { colour }, { QByteArray(size.width() * size.height(), 0) });
}

} // namespace picturebytes
