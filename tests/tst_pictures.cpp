// Decoding catalogue pictures, drawing them in the preview areas and copying them out.
#include "fixtures.h"
#include "picturebytes.h"

#include "base/error.h"
#include "views/decodeahead.h"
#include "views/exportcopy.h"
#include "views/imagearea.h"
#include "views/pictureloader.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <vector>

#include <zlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using picturebytes::busy;
using picturebytes::encode;
using picturebytes::gif;
using picturebytes::halves;
using picturebytes::solid;
using picturebytes::solidGif;
using views::ImageArea;

// Registers ImageArea::Fit with Qt's meta-type system, so that it can be a QTest data column in
// drawsPicture_data and be fetched with QFETCH in drawsPicture.
Q_DECLARE_METATYPE(ImageArea::Fit)

namespace {

// Opaque ARGB colours. Tests compare decoded pixels with them either exactly or within a
// per-channel tolerance.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kGrey = 0xff808080;
// A green distinct from kGreen and from the red pictures. Any pixel of the parent widget that the
// picture does not cover can then be told apart in a grabbed screenshot.
constexpr QRgb kBackground = 0xff00a000;

// An icon file with one image per entry, assembled from the single-image files Qt writes.
QByteArray multiIco(const QList<QImage> &images, quint16 type)
{
    // An icon file starts with a 6-byte header: a reserved word, the type word (1 for an icon, 2
    // for a cursor) and the entry count. It is followed by one 16-byte directory entry for each
    // image, and then the image data.
    QByteArray directory(6, 0);
    qToLittleEndian<quint16>(type, directory.data() + 2);
    qToLittleEndian<quint16>(quint16(images.size()), directory.data() + 4);
    QByteArray data;
    // Image data begins after the header and every entry. With three images that is 6 + 3 * 16 =
    // 54 bytes, so the first image's data lands at offset 54.
    const int headerSize = 6 + 16 * int(images.size());
    for (const QImage &image : images) {
        const QByteArray single = encode(image, "ico");
        // Qt writes a single-image file, so its one directory entry is bytes 6 to 21. The last 4
        // bytes of that entry hold the image data's offset, which is why the offset is read at 6 +
        // 12 = 18.
        QByteArray entry = single.mid(6, 16);
        const quint32 offset = qFromLittleEndian<quint32>(single.constData() + 18);
        // The copied entry's offset is rewritten to where this image's data will sit in the
        // combined file. For example, the second of three images gets 54 plus the byte length of
        // the first image's data.
        qToLittleEndian<quint32>(quint32(headerSize + data.size()), entry.data() + 12);
        directory.append(entry);
        // Takes everything from the single file's data offset to its end. That is this image's
        // data, with the old header and entry dropped.
        data.append(single.mid(offset));
    }
    return directory + data;
}

// An icns file is an 8-byte header ("icns" and the big-endian total length) followed by elements.
// Each element has a 4-byte type and a 4-byte big-endian length that counts those 8 header bytes.
// The image elements of every single-image file are merged into one such file.
QByteArray multiIcns(const QList<QImage> &images)
{
    QByteArray elements;
    for (const QImage &image : images) {
        const QByteArray single = encode(image, "icns");
        // Walks the elements that follow the 8-byte file header. The walk stops once fewer than 8
        // bytes remain, since too few are left for another element header.
        for (qsizetype at = 8; at + 8 <= single.size();) {
            const quint32 length = qFromBigEndian<quint32>(single.constData() + at + 4);
            // The table-of-contents element of each single file is left out; only the other
            // elements are kept.
            if (single.mid(at, 4) != "TOC ")
                elements.append(single.mid(at, length));
            // The element length includes its own 8-byte header, so adding it lands on the next
            // element's type.
            at += length;
        }
    }
    QByteArray header("icns\0\0\0\0", 8);
    // The total length written into the header counts the 8 header bytes as well as every kept
    // element.
    qToBigEndian<quint32>(quint32(8 + elements.size()), header.data() + 4);
    return header + elements;
}

// A valid PNG whose header declares a picture far beyond any memory.
QByteArray hugePng()
{
    // In a PNG, the 8-byte signature, the IHDR length and the IHDR type come first, so the
    // big-endian width is at byte 16 and the height at byte 20. Only those declared sizes change;
    // the pixel data stays that of a 4 x 4 picture.
    QByteArray bytes = encode(solid(QSize(4, 4), kRed), "png");
    qToBigEndian<quint32>(100000, bytes.data() + 16);
    qToBigEndian<quint32>(100000, bytes.data() + 20);
    // The IHDR checksum covers its type and its 13 data bytes, which are bytes 12 to 28. It is
    // stored at byte 29. Recomputing it keeps the file sound, so only the declared 100000 x 100000
    // size is out of reach.
    qToBigEndian<quint32>(picturebytes::crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

// A sound black PNG, of two bits a pixel (grey) or of 24 (colour). A grey one's rows inflate to
// a quarter of the memory Qt's decoder gives the picture (a byte a pixel); a run of zeros
// compresses a thousandfold.
QByteArray blankPng(QSize size, bool colour = false)
{
    // Appends one PNG chunk: the big-endian data length, then the type and data, then a CRC
    // computed over the type and data together.
    const auto chunk = [](QByteArray &bytes, const char *type, const QByteArray &data) {
        QByteArray length(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(data.size()), length.data());
        const QByteArray typed = QByteArray(type) + data;
        QByteArray check(4, Qt::Uninitialized);
        qToBigEndian<quint32>(picturebytes::crc32(typed), check.data());
        bytes += length + typed + check;
    };
    // IHDR holds 13 bytes: width, height, bit depth, colour type, compression, filter and
    // interlace. The last three are left at zero: deflate, standard filtering and no interlace.
    QByteArray header(13, 0);
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = colour ? 8 : 2; // bits a sample
    header[9] = colour ? 2 : 0; // red, green and blue, or grey
    // Zero-initialised, so zlib's allocation hooks are null and deflateInit uses its own
    // allocator. deflateInit gives the zlib-wrapped stream that IDAT data needs.
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    // A filter byte, then the pixels.
    const QByteArray row(colour ? size.width() * 3 + 1 : (size.width() * 2 + 7) / 8 + 1, 0);
    QByteArray deflated;
    // One 1 MiB output buffer is reused for every deflate call. Whatever each call fills is
    // appended to deflated.
    std::vector<Bytef> out(1 << 20);
    // Runs height + 1 times. The extra last pass feeds no input and uses Z_FINISH, so that zlib
    // flushes what it has buffered and writes the stream's end.
    for (int y = 0; y <= size.height(); ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = y < size.height() ? uInt(row.size()) : 0;
        const int flush = y < size.height() ? Z_NO_FLUSH : Z_FINISH;
        // Deflate is called again while it fills the whole buffer, because more output may still
        // be pending. A buffer left partly empty means the output for this input is complete.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            deflated.append(reinterpret_cast<const char *>(out.data()),
                qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // The fixed 8-byte PNG signature, which comes before the chunks.
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    chunk(bytes, "IHDR", header);
    chunk(bytes, "IDAT", deflated);
    chunk(bytes, "IEND", {});
    return bytes;
}

QByteArray hugeBmp()
{
    // After the 14-byte file header, the 40-byte info header holds the signed width at byte 18 and
    // the height at byte 22. Only these grow; the pixel data stays that of a 4 x 4 picture.
    QByteArray bytes = encode(solid(QSize(4, 4), kRed), "bmp");
    qToLittleEndian<qint32>(100000, bytes.data() + 18);
    qToLittleEndian<qint32>(100000, bytes.data() + 22);
    return bytes;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    // Forces zero bytes at the start and the middle, whatever the random draw. A copy must
    // therefore carry NUL bytes through intact.
    bytes[0] = 0;
    bytes[size / 2] = 0;
    return bytes;
}

// A 4-bit palette BMP, which Qt does not write: 16 greys, each pixel's index from its place.
QByteArray fourBitBmp(QSize size)
{
    // Sixteen palette entries, each blue, green, red and a zero byte. The three colour bytes are
    // equal and run from 0 to 15 * 17 = 255.
    QByteArray colours;
    for (int i = 0; i < 16; ++i)
        colours.append(QByteArray(3, char(i * 17))).append('\0');
    // BMP rows are padded to whole 32-bit words. Five 4-bit pixels take 20 bits, so the stride is
    // (20 + 31) / 32 * 4 = 4 bytes, three of them holding pixels.
    const int stride = (size.width() * 4 + 31) / 32 * 4;
    QByteArray pixels;
    for (int y = 0; y < size.height(); ++y) {
        QByteArray row(stride, '\0');
        for (int x = 0; x < size.width(); ++x) {
            const int index = (x * 5 + y * 3) % 16;
            // An even x fills a byte's high nibble and an odd x its low nibble. For example, x = 0
            // and x = 1 share byte 0.
            row[x / 2] = char(row[x / 2] | (x % 2 ? index : index << 4));
        }
        pixels += row;
    }
    // A 14-byte file header followed by a 40-byte info header. Any field not set below stays zero.
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    // The pixels start after both headers and the 64-byte palette, at byte 54 + 16 * 4 = 118.
    const quint32 offset = quint32(header.size() + colours.size());
    // The file-size field counts the headers, the palette and every row.
    qToLittleEndian<quint32>(offset + quint32(pixels.size()), header.data() + 2);
    qToLittleEndian<quint32>(offset, header.data() + 10);
    qToLittleEndian<quint32>(40, header.data() + 14);
    qToLittleEndian<qint32>(size.width(), header.data() + 18);
    qToLittleEndian<qint32>(size.height(), header.data() + 22);
    // One plane and 4 bits a pixel. The colours-used field at byte 46 is set to 16, so all the
    // palette entries are read.
    qToLittleEndian<quint16>(1, header.data() + 26);
    qToLittleEndian<quint16>(4, header.data() + 28);
    qToLittleEndian<quint32>(quint32(pixels.size()), header.data() + 34);
    qToLittleEndian<quint32>(16, header.data() + 46);
    return header + colours + pixels;
}

// Where a JPEG's first scan's entropy-coded data begins.
qsizetype firstScanData(const QByteArray &jpeg)
{
    const qsizetype marker = jpeg.indexOf(QByteArray("\xff\xda", 2));
    // The scan header's big-endian length counts its own two bytes but not the FF DA marker. So
    // the entropy-coded data begins at the marker + 2 + that length.
    return marker + 2 + qFromBigEndian<quint16>(jpeg.constData() + marker + 2);
}

// Where a PNG's only image data chunk's bytes begin and end.
qsizetype imageDataStart(const QByteArray &png)
{
    // The chunk's data starts right after its 4-byte type.
    return png.indexOf("IDAT") + 4;
}

qsizetype imageDataEnd(const QByteArray &png)
{
    const qsizetype type = png.indexOf("IDAT");
    // The big-endian length sits in the 4 bytes before the type. Data start + length is therefore
    // the first byte of the chunk's CRC.
    return type + 4 + qFromBigEndian<quint32>(png.constData() + type - 4);
}

// Cuts inside the pixel data, which runs from start to end, are refused: at a third, a half
// and nine tenths of it, and all but its last byte.
void addCuts(
    const char *label, const char *name, const QByteArray &bytes, qsizetype start, qsizetype end)
{
    // Requires more than ten bytes of pixel data inside the file. This keeps each cut strictly
    // between start and end.
    QVERIFY2(start > 0 && end > start + 10 && end <= bytes.size(), label);
    const struct
    {
        const char *at;
        qsizetype length;
    } cuts[] = { { "a third", start + (end - start) / 3 }, { "half", start + (end - start) / 2 },
        { "nine tenths", start + (end - start) * 9 / 10 }, { "all but the last byte", end - 1 } };
    for (const auto &cut : cuts) {
        QTest::addRow("%s cut at %s of its pixel data", label, cut.at)
            << QString::fromLatin1(name) << bytes.first(cut.length) << QImage();
    }
}

bool nearColour(QRgb actual, QRgb expected, int tolerance)
{
    // Compares red, green and blue separately and ignores alpha. With tolerance 24, a JPEG pixel
    // of 0xffe8100c still counts as kRed.
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // On failure, returns marker text instead of an empty array. A missing file then never matches
    // expected bytes, not even empty ones.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

} // namespace

// Writes files into a fresh temporary folder and checks what views::loadPicture, DecodeAhead,
// shrinkToFit, ImageArea and copyFileTo make of them.
class TestPictures : public QObject
{
    Q_OBJECT

private:
    QString path(const QString &name) const { return mDir->filePath(name); }
    // The loader and the copier take 8-bit paths. The name is encoded with Qt's local file-name
    // encoding.
    QByteArray rawPath(const QString &name) const { return QFile::encodeName(path(name)); }
    void write(const QString &name, const QByteArray &bytes) const;
    // Returns the message of the base::Error thrown by loadPicture, or "<decoded>" when loading
    // succeeds.
    QString loadError(const QByteArray &picturePath) const;

    // Recreated by init for every test run and released by cleanup. Releasing it removes the
    // folder with its files.
    std::unique_ptr<QTemporaryDir> mDir;
    // The working folder at start. It is recorded once so that cleanup can undo the
    // QDir::setCurrent calls in findsPictureFiles and copiesFile.
    QString mStartDir;

private slots:
    void initTestCase() { mStartDir = QDir::currentPath(); }
    void init();
    void cleanup();

    void decodesEveryExtension_data();
    void decodesEveryExtension();
    void recognisesContentWithoutExtension_data();
    void recognisesContentWithoutExtension();
    void refusesPicture_data();
    void refusesPicture();
    void refusesUnopenableFile_data();
    void refusesUnopenableFile();
    void refusesHugeDeclaredSize_data();
    void refusesHugeDeclaredSize();
    void decodesLargePicture();
    void returnsLargestIcon_data();
    void returnsLargestIcon();
    void showsFirstFrameOfAnimation();
    void wholeOrCut_data();
    void wholeOrCut();
    void decodeAheadBudget_data();
    void decodeAheadBudget();
    void findsPictureFiles_data();
    void findsPictureFiles();

    void shrinksToFit_data();
    void shrinksToFit();
    void drawsPicture_data();
    void drawsPicture();

    void copiesFile_data();
    void copiesFile();
    void refusesSourceBeingWritten();
    void refusesWithoutPermission_data();
    void refusesWithoutPermission();
    void doesNotCarryTimestamp();
};

void TestPictures::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
}

void TestPictures::cleanup()
{
    // The working folder is restored before the temporary one is removed, so the process is never
    // left inside a deleted folder.
    QDir::setCurrent(mStartDir);
    mDir.reset();
}

void TestPictures::write(const QString &name, const QByteArray &bytes) const
{
    // Opening for writing truncates any file already there. The test fails if the file cannot be
    // opened or not every byte is written.
    QFile file(path(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString TestPictures::loadError(const QByteArray &picturePath) const
{
    // Only base::Error is caught; any other exception passes through to the test.
    try {
        views::loadPicture(picturePath);
    } catch (const base::Error &error) {
        return QString::fromUtf8(error.message());
    }
    return QStringLiteral("<decoded>");
}

void TestPictures::decodesEveryExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QRgb>("left");
    QTest::addColumn<QRgb>("right");
    QTest::addColumn<int>("tolerance");

    // Each picture is 16 x 16, with the first colour on the left half and the second on the right.
    // Pixel (0, 0) must therefore show the left colour and (15, 15) the right one.
    const QImage colours = halves(kRed, kBlue);
    const QImage shades = halves(kGrey, kWhite);
    const QImage mono = halves(kBlack, kWhite);
    QByteArray cur = encode(colours, "ico");
    // Byte 2 is the low byte of the icon file's type word. Setting it to 2 turns Qt's icon into a
    // cursor file.
    cur[2] = 2;

    QTest::newRow("bmp") << "a.bmp" << encode(colours, "bmp") << kRed << kBlue << 0;
    QTest::newRow("xpm") << "a.xpm" << encode(colours, "xpm") << kRed << kBlue << 0;
    QTest::newRow("png") << "a.png" << encode(colours, "png") << kRed << kBlue << 0;
    QTest::newRow("pbm") << "a.pbm" << encode(mono, "pbm") << kBlack << kWhite << 0;
    QTest::newRow("pgm") << "a.pgm" << encode(shades, "pgm") << kGrey << kWhite << 0;
    QTest::newRow("ppm") << "a.ppm" << encode(colours, "ppm") << kRed << kBlue << 0;
    // PPM colour content under a .pbm name must still decode in colour.
    QTest::newRow("colour in .pbm") << "b.pbm" << encode(colours, "ppm") << kRed << kBlue << 0;
    QTest::newRow("ico") << "a.ico" << encode(colours, "ico") << kRed << kBlue << 0;
    QTest::newRow("icns") << "a.icns" << encode(colours, "icns") << kRed << kBlue << 0;
    QTest::newRow("cur") << "a.cur" << cur << kRed << kBlue << 0;
    // The same JPEG under each of its four extensions. The tolerance of 24 allows for JPEG's lossy
    // colours.
    for (const char *extension : { "jpeg", "jpg", "jpe", "jfif" }) {
        QTest::newRow(extension) << QStringLiteral("a.") + extension << encode(colours, "jpeg")
                                 << kRed << kBlue << 24;
    }
    QTest::newRow("tif") << "a.tif" << encode(colours, "tiff") << kRed << kBlue << 0;
    QTest::newRow("tiff") << "a.tiff" << encode(colours, "tiff") << kRed << kBlue << 0;
    QByteArray halfIndices;
    // Indices for a 16 x 16 GIF: palette entry 0 (red) for x below 8, entry 1 (blue) from x = 8
    // on.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            halfIndices.append(char(x < 8 ? 0 : 1));
    }
    QTest::newRow("gif") << "a.gif" << gif(QSize(16, 16), { kRed, kBlue }, { halfIndices }) << kRed
                         << kBlue << 0;
    // The extension is matched regardless of case, and only the text after the last dot counts.
    QTest::newRow("upper case") << "A.PNG" << encode(colours, "png") << kRed << kBlue << 0;
    QTest::newRow("mixed case") << "a.JpG" << encode(colours, "jpeg") << kRed << kBlue << 24;
    QTest::newRow("dots before") << "a.b.c.png" << encode(colours, "png") << kRed << kBlue << 0;
}

void TestPictures::decodesEveryExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QRgb, left);
    QFETCH(QRgb, right);
    QFETCH(int, tolerance);
    write(name, bytes);

    const QImage picture = views::loadPicture(rawPath(name));

    QCOMPARE(picture.size(), QSize(16, 16));
    QVERIFY2(nearColour(picture.pixel(0, 0), left, tolerance),
        qPrintable(QString::number(picture.pixel(0, 0), 16)));
    QVERIFY2(nearColour(picture.pixel(15, 15), right, tolerance),
        qPrintable(QString::number(picture.pixel(15, 15), 16)));
    // Loading must leave the file's bytes untouched.
    QCOMPARE(readAll(path(name)), bytes);
}

void TestPictures::recognisesContentWithoutExtension_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tolerance");

    const QImage picture = solid(QSize(16, 16), kRed);
    for (const char *format : { "png", "bmp", "xpm", "ppm", "ico", "icns", "tiff" })
        QTest::newRow(format) << encode(picture, format) << 0;
    QTest::newRow("jpeg") << encode(picture, "jpeg") << 24;
    QTest::newRow("gif") << solidGif(QSize(16, 16), kRed) << 0;
}

void TestPictures::recognisesContentWithoutExtension()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, tolerance);
    // The folder's name has a dot while the file has none. Any extension found in the folder name
    // must not decide the format.
    QVERIFY(QDir(mDir->path()).mkdir("folder.d"));
    write("folder.d/picture", bytes);

    const QImage picture = views::loadPicture(rawPath("folder.d/picture"));

    QCOMPARE(picture.size(), QSize(16, 16));
    QVERIFY(nearColour(picture.pixel(8, 8), kRed, tolerance));
}

void TestPictures::refusesPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QImage picture = solid(QSize(8, 6), kRed);
    const QByteArray png = encode(picture, "png");
    const QString unreadable = QStringLiteral("Unable to read image data");

    // A name whose extension is not a picture one is refused before its content is looked at. A
    // picture named .txt or .webp is refused, and so is a name ending in a bare dot.
    QTest::newRow("text") << "a.txt" << png << "Unknown picture extension";
    QTest::newRow("webp") << "a.webp" << encode(picture, "webp") << "Unknown picture extension";
    QTest::newRow("trailing dot") << "a." << png << "Unknown picture extension";
    // A name without an extension is sniffed by content. XBM and WebP content is not accepted this
    // way either.
    QTest::newRow("garbage") << "garbage" << QByteArray("not a picture at all\n")
                             << "Unknown picture format";
    QTest::newRow("empty") << "empty" << QByteArray() << "Unknown picture format";
    QTest::newRow("xbm content") << "bits" << encode(picture, "xbm") << "Unknown picture format";
    QTest::newRow("webp content") << "web" << encode(picture, "webp") << "Unknown picture format";
    // Under a known extension, that format's decoder reads the bytes, so content of another format
    // fails with the decoder's message.
    QTest::newRow("png named jpg") << "a.jpg" << png << unreadable;
    QTest::newRow("png named gif") << "a.gif" << png << unreadable;
    QTest::newRow("jpeg named png") << "a.png" << encode(picture, "jpeg") << unreadable;
    QTest::newRow("truncated png") << "a.png" << png.left(png.size() - 20) << unreadable;
    QTest::newRow("truncated jpeg") << "a.jpeg" << encode(picture, "jpeg").left(300) << unreadable;
    QTest::newRow("empty png") << "a.png" << QByteArray() << unreadable;
    // Without an end chunk the image data is looked at: a size past any number must not make
    // the look go wrong.
    QByteArray wide = hugePng();
    // Width and height are both set to 0xdfdfdfdf and the IHDR checksum is refreshed, so only the
    // sizes are odd. chopped(12) removes the IEND chunk: 4 length bytes, 4 type bytes, no data and
    // 4 CRC bytes.
    qToBigEndian<quint32>(0xdfdfdfdf, wide.data() + 16);
    qToBigEndian<quint32>(0xdfdfdfdf, wide.data() + 20);
    qToBigEndian<quint32>(picturebytes::crc32(wide.mid(12, 17)), wide.data() + 29);
    QTest::newRow("png past any size, without its end chunk")
        << "a.png" << wide.chopped(12) << unreadable;
}

void TestPictures::refusesPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    write(name, bytes);

    // The refused file must also be left as it was written.
    QCOMPARE(loadError(rawPath(name)), message);
    QCOMPARE(readAll(path(name)), bytes);
}

void TestPictures::refusesUnopenableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("needsPermissions");

    QTest::newRow("missing") << "missing.png" << false;
    QTest::newRow("missing without extension") << "missing" << false;
    QTest::newRow("missing, unknown extension") << "missing.txt" << false;
    QTest::newRow("accented name") << "caf\u00e9.png" << false;
    // A folder named like a picture, which init's test body creates.
    QTest::newRow("folder") << "folder.png" << false;
    QTest::newRow("unreadable") << "locked.png" << true;
}

void TestPictures::refusesUnopenableFile()
{
    QFETCH(QString, name);
    QFETCH(bool, needsPermissions);
    // Root can read a file whatever its mode, so the unreadable row cannot fail to open and is
    // skipped.
    if (needsPermissions && ::geteuid() == 0)
        QSKIP("Permissions do not hold back the super-user");
    QVERIFY(QDir(mDir->path()).mkdir("folder.png"));
    write("locked.png", encode(solid(QSize(2, 2), kRed), "png"));
    // Leaves only owner write permission, so the file exists but cannot be opened for reading.
    QVERIFY(QFile::setPermissions(path("locked.png"), QFileDevice::WriteOwner));

    // The message quotes the raw path bytes exactly as given. An empty path gives the same message
    // with empty quotes.
    QCOMPARE(loadError(rawPath(name)).toUtf8(), "Unable to open file \"" + rawPath(name) + '"');
    QCOMPARE(loadError(QByteArray()), QStringLiteral("Unable to open file \"\""));
}

void TestPictures::refusesHugeDeclaredSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const auto tooLarge = [](int width, int height) {
        return QStringLiteral("Picture too large: %1 x %2 pixels, over the 1024 MiB of pixel "
                              "memory a picture may take")
            .arg(width)
            .arg(height);
    };
    QTest::newRow("png") << "huge.png" << hugePng() << tooLarge(100000, 100000);
    QTest::newRow("bmp") << "huge.bmp" << hugeBmp() << tooLarge(100000, 100000);
    // A binary PPM header declaring 100000 x 100000, followed by only 64 bytes of pixels. The PGM
    // row puts a comment line before its sizes, which the size check must pass over.
    QTest::newRow("ppm") << "huge.ppm" << QByteArray("P6\n100000 100000\n255\n").append(64, 'x')
                         << tooLarge(100000, 100000);
    QTest::newRow("pgm with a comment")
        << "huge.pgm" << QByteArray("P5\n# big\n70000 70000\n255\n").append(64, 'x')
        << tooLarge(70000, 70000);
    QByteArray wideGif = solidGif(QSize(2, 2), kRed);
    // Both the logical screen size and the frame size are set to 65000 x 65000, so the two agree.
    for (const int at : { 6, 8, 38, 40 }) // the screen and the frame sizes
        qToLittleEndian<quint16>(65000, wideGif.data() + at);
    QTest::newRow("gif") << "huge.gif" << wideGif << tooLarge(65000, 65000);
    // Every byte of it sound: 1.2 billion pixels, each a byte once decoded.
    QTest::newRow("valid png") << "valid.png" << blankPng(QSize(40000, 30000))
                               << tooLarge(40000, 30000);
    // A damaged file under the limit keeps the decoder's message.
    QByteArray damaged = encode(busy(QSize(64, 64)), "png");
    // Starting four bytes into the first IDAT data, flips bits in every seventh byte. It stops 20
    // bytes before the end, so that the later chunks stay intact.
    for (qsizetype at = damaged.indexOf("IDAT") + 8; at < damaged.size() - 20; at += 7)
        damaged[at] = char(damaged[at] ^ 0x5a);
    QTest::newRow("damaged png") << "damaged.png" << damaged << "Unable to read image data";
}

void TestPictures::refusesHugeDeclaredSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    write(name, bytes);
    QElapsedTimer timer;
    // The refusal must come within five seconds, even for the sound 1.2-billion-pixel PNG.
    timer.start();

    QCOMPARE(loadError(rawPath(name)), message);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

// Over what Qt lets a picture have by default (256 MiB) and under the viewer's limit.
void TestPictures::decodesLargePicture()
{
    // A 9000 x 9000 colour PNG has 81,000,000 pixels. At 4 bytes a pixel that is 324,000,000
    // bytes, over 256 MiB = 268,435,456 and well under 1024 MiB.
    write("large.png", blankPng(QSize(9000, 9000), true));

    const QImage picture = views::loadPicture(rawPath("large.png"));

    QCOMPARE(picture.size(), QSize(9000, 9000));
    // On failure, prints the format Qt chose, since the byte count depends on how many bytes a
    // pixel that format takes.
    QVERIFY2(
        picture.sizeInBytes() > 256 * 1024 * 1024, qPrintable(QString::number(picture.format())));
    // The far corner being black shows that the rows were decoded to the very end.
    QCOMPARE(picture.pixel(8999, 8999), kBlack);
}

void TestPictures::returnsLargestIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Neither first nor last, so that neither a plain read nor the last entry passes.
    const QList<QImage> sizes { solid(QSize(16, 16), kRed), solid(QSize(48, 48), kBlue),
        solid(QSize(32, 32), kGreen) };
    // The same three entries become an icon (type 1) and a cursor (type 2). The extensionless row
    // needs content sniffing to find the icon.
    QTest::newRow("ico") << "several.ico" << multiIco(sizes, 1);
    QTest::newRow("cur") << "several.cur" << multiIco(sizes, 2);
    QTest::newRow("ico without extension") << "several" << multiIco(sizes, 1);
    // Here the largest entry, 128 x 128, is again in the middle.
    QTest::newRow("icns") << "several.icns"
                          << multiIcns({ solid(QSize(16, 16), kRed), solid(QSize(128, 128), kBlue),
                                 solid(QSize(32, 32), kGreen) });
}

void TestPictures::returnsLargestIcon()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    write(name, bytes);

    const QImage picture = views::loadPicture(rawPath(name));

    QCOMPARE(picture.width(), picture.height());
    // Only the largest entry is 48 pixels or more and blue, which rules out the smaller red and
    // green ones.
    QVERIFY2(picture.width() >= 48, qPrintable(QString::number(picture.width())));
    QCOMPARE(picture.pixel(0, 0), kBlue);
}

void TestPictures::showsFirstFrameOfAnimation()
{
    const QByteArray animation
        = gif(QSize(4, 4), { kRed, kBlue }, { QByteArray(16, 0), QByteArray(16, 1) });
    write("moving.gif", animation);

    const QImage picture = views::loadPicture(rawPath("moving.gif"));

    QCOMPARE(picture.size(), QSize(4, 4));
    QCOMPARE(picture.pixel(3, 3), kRed);
}

// A file cut inside its pixel data is refused in every format, while what decoders show of
// sound files still shows: bytes after a JPEG's end, progressive scans, interlaced rows, padded
// BMP rows, and a GIF without the trailer byte after its last frame.
void TestPictures::wholeOrCut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null: refused

    const QImage picture = busy(QSize(40, 24));
    const QImage none;
    const QList<QRgb> palette { kRed, kGreen, kBlue, kWhite };
    QByteArray indices;
    // A reference made from the same indices that the GIF and run-length BMP encoders are given,
    // mapped through the palette.
    QImage indexed(picture.size(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // For example, x = 7 and y = 2 give (2 + 4) % 4 = 2, which is blue.
            const int index = (x / 3 + y * y) % 4;
            indices.append(char(index));
            indexed.setPixel(x, y, palette[index]);
        }
    }

    const QByteArray jpeg = encode(picture, "jpeg");
    // What Qt's decoder makes of the whole file, lossy as JPEG is.
    const QImage decodedJpeg = QImage::fromData(jpeg, "jpeg");
    QTest::newRow("jpeg") << "a.jpg" << jpeg << decodedJpeg;
    QTest::newRow("jpeg, bytes after its end")
        << "a.jpg" << jpeg + QByteArray("\0tail\xff\xd8\xff", 8) << decodedJpeg;
    // Missing the end marker, or having only its first byte, still counts as whole once all the
    // scan data is present.
    QTest::newRow("jpeg without its end marker") << "a.jpg" << jpeg.chopped(2) << decodedJpeg;
    QTest::newRow("jpeg cut in its end marker") << "a.jpg" << jpeg.chopped(1) << decodedJpeg;
    // Three quarters of the file ends inside the entropy-coded data, so the row must be refused.
    QTest::newRow("jpeg cut in its scan") << "a.jpg" << jpeg.first(jpeg.size() * 3 / 4) << none;
    addCuts("jpeg", "a.jpg", jpeg, firstScanData(jpeg), jpeg.size() - 2);
    QTest::newRow("jpeg content cut, no extension")
        << "photo" << jpeg.first(jpeg.size() * 3 / 4) << none;

    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(picture));
    }
    const QByteArray scanStart("\xff\xda", 2);
    // The second scan is searched for from just past the first scan marker.
    const qsizetype secondScan = progressive.indexOf(scanStart, progressive.indexOf(scanStart) + 2);
    // FF C2 is the start-of-frame marker of a progressive JPEG. Without it and a second scan, the
    // cut rows below would test nothing.
    QVERIFY2(progressive.contains(QByteArray("\xff\xc2", 2)) && secondScan > 0,
        "Qt's writer made no progressive JPEG");
    QTest::newRow("progressive jpeg")
        << "a.jpeg" << progressive << QImage::fromData(progressive, "jpeg");
    // Cutting right before the second scan leaves a decodable first scan. Even so, the file must
    // be refused.
    QTest::newRow("progressive jpeg cut between scans")
        << "a.jpeg" << progressive.first(secondScan) << none;
    const qsizetype lastScan = progressive.lastIndexOf(scanStart);
    QTest::newRow("progressive jpeg cut before its last scan")
        << "a.jpeg" << progressive.first(lastScan) << none;
    QTest::newRow("progressive jpeg without its end marker")
        << "a.jpeg" << progressive.chopped(2) << QImage::fromData(progressive, "jpeg");
    addCuts("progressive jpeg", "a.jpeg", progressive, firstScanData(progressive),
        progressive.size() - 2);
    // Cuts fall only inside the last scan's entropy-coded data. This data starts after the scan
    // marker and its length-prefixed header.
    addCuts("progressive jpeg's last scan", "a.jpeg", progressive,
        lastScan + 2 + qFromBigEndian<quint16>(progressive.constData() + lastScan + 2),
        progressive.size() - 2);

    const QByteArray png = picturebytes::interlacedPng(picture);
    // PNG is lossless, so the decoded picture must match the source pixel for pixel.
    QTest::newRow("interlaced png") << "a.png" << png << picture;
    QTest::newRow("interlaced png cut") << "a.png" << png.first(png.size() / 2) << none;
    // chopped(12) drops the whole 12-byte IEND chunk; chopped(1) cuts into its CRC. Both still
    // show the picture, since every pixel row is present.
    QTest::newRow("interlaced png without its end chunk") << "a.png" << png.chopped(12) << picture;
    QTest::newRow("interlaced png with a cut end chunk") << "a.png" << png.chopped(1) << picture;
    addCuts("interlaced png", "a.png", png, imageDataStart(png), imageDataEnd(png));
    const QByteArray plainPng = encode(picture, "png");
    QTest::newRow("png") << "a.png" << plainPng << picture;
    QTest::newRow("png without its end chunk") << "a.png" << plainPng.chopped(12) << picture;
    QTest::newRow("png with half its end chunk") << "a.png" << plainPng.chopped(6) << picture;
    // The IDAT chunk's CRC is cut to 2 bytes, or left out entirely. The data before it is
    // complete, so the picture still shows.
    QTest::newRow("png, image chunk's check value cut")
        << "a.png" << plainPng.first(imageDataEnd(plainPng) + 2) << picture;
    QTest::newRow("png, image chunk without its check value")
        << "a.png" << plainPng.first(imageDataEnd(plainPng)) << picture;
    addCuts("png", "a.png", plainPng, imageDataStart(plainPng), imageDataEnd(plainPng));

    const QByteArray gifBytes = gif(picture.size(), palette, { indices });
    // chopped(1) drops the final trailer byte, which is accepted. chopped(2) also drops the byte
    // before it, which ends the image data, so that file is refused.
    QTest::newRow("gif without its trailer") << "a.gif" << gifBytes.chopped(1) << indexed;
    QTest::newRow("gif cut at the end of its data") << "a.gif" << gifBytes.chopped(2) << none;
    const QByteArray interlaced = picturebytes::interlacedGif(picture.size(), palette, indices);
    QTest::newRow("interlaced gif") << "a.gif" << interlaced << indexed;
    QTest::newRow("interlaced gif cut")
        << "a.gif" << interlaced.first(interlaced.size() / 2) << none;
    const QByteArray animation
        = gif(picture.size(), palette, { indices, QByteArray(indices.size(), 2) });
    // The last graphic control extension (21 F9) introduces the second frame. 40 bytes past it
    // cuts inside that frame while the first stays whole; 40 bytes before it cuts inside the
    // first.
    const qsizetype secondFrame = animation.lastIndexOf(QByteArray("\x21\xf9", 2));
    QTest::newRow("animation cut in its second frame")
        << "a.gif" << animation.first(secondFrame + 40) << indexed;
    QTest::newRow("animation cut in its first frame")
        << "a.gif" << animation.first(secondFrame - 40) << none;

    // 5 pixels of 3 bytes make rows of 15 bytes, padded to 16.
    const QImage narrow = busy(QSize(5, 7));
    const QByteArray bmp = encode(narrow, "bmp");
    // Confirms that Qt wrote 24 bits a pixel, the case in which the rows are padded from 15 to 16
    // bytes.
    QCOMPARE(qFromLittleEndian<quint16>(bmp.constData() + 28), quint16(24));
    QTest::newRow("bmp with padded rows") << "a.bmp" << bmp << narrow;
    // Unlike 8-bit rows, a 24-bit last row missing even its single padding byte is refused.
    QTest::newRow("bmp, last row without its padding") << "a.bmp" << bmp.chopped(1) << none;
    QTest::newRow("bmp, last row cut") << "a.bmp" << bmp.chopped(2) << none;
    // Qt's 24-bit BMP has no palette, so the pixels start right after the 54 header bytes. The
    // last cut ends one byte short of the final padding.
    addCuts("bmp", "a.bmp", bmp, 54, bmp.size() - 1);

    // 5 palette indices make rows of 5 bytes, padded to 8; Qt's decoder reads a palette row's
    // pixels and then passes over its padding.
    const QImage narrowIndexed = narrow.convertToFormat(QImage::Format_Indexed8);
    const QByteArray bmp8 = encode(narrowIndexed, "bmp");
    QCOMPARE(qFromLittleEndian<quint16>(bmp8.constData() + 28), quint16(8));
    const QImage decodedBmp8 = QImage::fromData(bmp8, "bmp");
    const qsizetype bmp8Start = qFromLittleEndian<quint32>(bmp8.constData() + 10);
    // The file must end exactly after 7 rows of 8 bytes. Only then does chopped(3) remove just the
    // last row's 3 padding bytes, and chopped(1) only part of them.
    QCOMPARE(bmp8.size(), bmp8Start + 8 * narrow.height());
    QTest::newRow("8-bit bmp") << "a.bmp" << bmp8 << decodedBmp8;
    QTest::newRow("8-bit bmp, last row without its padding")
        << "a.bmp" << bmp8.chopped(3) << decodedBmp8;
    QTest::newRow("8-bit bmp, last row with part of its padding")
        << "a.bmp" << bmp8.chopped(1) << decodedBmp8;
    // The cuts end before the last row's padding, so every cut removes pixel bytes.
    addCuts("8-bit bmp", "a.bmp", bmp8, bmp8Start, bmp8.size() - 3);
    // 13 pixels of one bit make rows of 2 bytes, padded to 4.
    const QImage mono = narrow.scaled(13, 7).convertToFormat(QImage::Format_Mono);
    const QByteArray bmp1 = encode(mono, "bmp");
    QCOMPARE(qFromLittleEndian<quint16>(bmp1.constData() + 28), quint16(1));
    const QImage decodedBmp1 = QImage::fromData(bmp1, "bmp");
    QTest::newRow("1-bit bmp, last row without its padding")
        << "a.bmp" << bmp1.chopped(2) << decodedBmp1;
    QTest::newRow("1-bit bmp, last row cut") << "a.bmp" << bmp1.chopped(3) << none;
    // Qt's decoder reads a 4-bit row whole, padding and all: 5 pixels make rows of 3 bytes,
    // padded to 4.
    const QByteArray bmp4 = fourBitBmp(QSize(5, 7));
    QTest::newRow("4-bit bmp") << "a.bmp" << bmp4 << QImage::fromData(bmp4, "bmp");
    // Dropping one padding byte of a 4-bit row is already refused. The pixels are the last 7 rows
    // of 4 bytes, which is 28 bytes.
    QTest::newRow("4-bit bmp, last row without its padding") << "a.bmp" << bmp4.chopped(1) << none;
    addCuts("4-bit bmp", "a.bmp", bmp4, bmp4.size() - 4 * 7, bmp4.size() - 1);
    QByteArray topDown = bmp.first(54);
    // A negative height marks a BMP stored top row first. The 16-byte rows are appended in reverse
    // file order to match.
    qToLittleEndian<qint32>(-narrow.height(), topDown.data() + 22);
    for (int y = narrow.height() - 1; y >= 0; --y)
        topDown.append(bmp.mid(54 + 16 * y, 16));
    QTest::newRow("top-down bmp") << "a.bmp" << topDown << narrow;
    // Missing a whole 16-byte row, the top-down file must be refused.
    QTest::newRow("top-down bmp cut") << "a.bmp" << topDown.chopped(16) << none;
    const QByteArray runs = picturebytes::rleBmp(picture.size(), palette, indices);
    QTest::newRow("bmp of runs") << "a.bmp" << runs << indexed;
    // Dropping the last 2, 3 or 4 bytes, which the row names place among the end and closing
    // codes, still shows the whole picture.
    QTest::newRow("bmp of runs without its end code") << "a.bmp" << runs.chopped(2) << indexed;
    QTest::newRow("bmp of runs cut") << "a.bmp" << runs.first(runs.size() * 2 / 3) << none;
    QTest::newRow("bmp of runs without its closing codes") << "a.bmp" << runs.chopped(4) << indexed;
    QTest::newRow("bmp of runs, last row's end code cut") << "a.bmp" << runs.chopped(3) << indexed;
    // The cuts run from the pixel offset stored at byte 10 up to those last four bytes.
    addCuts("bmp of runs", "a.bmp", runs, qFromLittleEndian<quint32>(runs.constData() + 10),
        runs.size() - 4);
}

void TestPictures::wholeOrCut()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    write(name, bytes);

    // A null expected image means the file must fail with the decoder's message. Otherwise every
    // pixel must equal the expected one exactly.
    if (expected.isNull()) {
        QCOMPARE(loadError(rawPath(name)), QStringLiteral("Unable to read image data"));
        return;
    }
    const QImage picture = views::loadPicture(rawPath(name));
    QCOMPARE(picture.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            QVERIFY2(picture.pixel(x, y) == expected.pixel(x, y),
                qPrintable(
                    QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(picture.pixel(x, y), 0, 16)));
        }
    }
}

// Pictures decoded ahead take at most the budget together: fewer of them when they are large,
// the most wanted kept. A picture that does not fit is still shown when its row is reached.
void TestPictures::decodeAheadBudget_data()
{
    // Each picture is a square of the given side, at 4 bytes a pixel. The list order is the order
    // in which they are first wanted.
    QTest::addColumn<QList<int>>("sides"); // square pictures, most wanted first
    QTest::addColumn<QList<int>>("rewanted"); // then wanted in this order, by index; none: not
    QTest::addColumn<QList<int>>("held"); // by index

    // 4 bytes a pixel: 100 x 100 takes 40,000 bytes, 300 x 300 360,000, 600 x 600 1,440,000.
    QTest::newRow("small ones all held")
        << QList { 100, 100, 100, 100 } << QList<int>() << QList { 0, 1, 2, 3 };
    QTest::newRow("large ones, fewer")
        << QList { 300, 300, 300, 300 } << QList<int>() << QList { 0, 1 };
    // The budget is 1 MiB = 1,048,576 bytes. Two 300 squares take 720,000 bytes and a third would
    // make 1,080,000. A lone 600 square at 1,440,000 is over the whole budget.
    QTest::newRow("one over the whole budget")
        << QList { 600, 100, 100 } << QList<int>() << QList { 1, 2 };
    // Once another picture as large as the last would not fit, nothing further is decoded:
    // work that could not be held.
    QTest::newRow("large then small")
        << QList { 300, 300, 300, 100 } << QList<int>() << QList { 0, 1 };
    // 40,000 + 40,000 + 360,000 + 360,000 = 800,000 bytes. A fifth picture of 360,000 would reach
    // 1,160,000.
    QTest::newRow("small then large")
        << QList { 100, 100, 300, 300, 300 } << QList<int>() << QList { 0, 1, 2, 3 };
    // Wanting 2, then 0, then 1 keeps 2 and 0, at 720,000 bytes. There is no room left for 1.
    QTest::newRow("the most wanted displaces the least")
        << QList { 300, 300, 300 } << QList { 2, 0, 1 } << QList { 0, 2 };
    QTest::newRow("no longer wanted let go")
        << QList { 300, 300, 100 } << QList { 2 } << QList { 2 };
}

void TestPictures::decodeAheadBudget()
{
    QFETCH(QList<int>, sides);
    QFETCH(QList<int>, rewanted);
    QFETCH(QList<int>, held);
    constexpr qint64 kBudget = 1024 * 1024;
    std::vector<QByteArray> paths;
    for (int i = 0; i < sides.size(); ++i) {
        const QString name = QStringLiteral("p%1.png").arg(i);
        // Adding the index to kRed's low (blue) byte gives each file its own colour. A load that
        // returns the wrong picture then fails the pixel check.
        write(name, encode(solid(QSize(sides[i], sides[i]), kRed + quint32(i)), "png"));
        paths.push_back(rawPath(name));
    }
    views::DecodeAhead ahead(kBudget);
    qint64 mostHeld = 0;
    // Records the highest heldBytes seen after every decode. The budget is thus checked all along,
    // not only once decoding has settled.
    connect(&ahead, &views::DecodeAhead::decodeEnded, this,
        [&] { mostHeld = std::max(mostHeld, ahead.heldBytes()); });

    ahead.want(paths);
    // Processes events and polls for up to ten seconds until the decoding ahead has finished.
    QTRY_VERIFY_WITH_TIMEOUT(ahead.settled(), 10000);
    if (!rewanted.isEmpty()) {
        std::vector<QByteArray> again;
        for (const int index : rewanted)
            again.push_back(paths[std::size_t(index)]);
        // The second want replaces the list of wanted pictures with the indices in rewanted, in
        // that order.
        ahead.want(again);
        QTRY_VERIFY_WITH_TIMEOUT(ahead.settled(), 10000);
    }

    QList<int> holding;
    qint64 bytes = 0;
    for (int i = 0; i < sides.size(); ++i) {
        if (ahead.holds(paths[std::size_t(i)])) {
            holding << i;
            // Expected held bytes at 4 a pixel. For example, a 300 square adds 360,000.
            bytes += qint64(sides[i]) * sides[i] * 4;
        }
    }
    QCOMPARE(holding, held);
    QCOMPARE(ahead.heldBytes(), bytes);
    QVERIFY2(mostHeld <= kBudget, qPrintable(QString::number(mostHeld)));
    // Each picture still loads, the held ones from memory, the others from disk.
    const int before = ahead.loadsAhead();
    for (int i = 0; i < sides.size(); ++i) {
        const QImage picture = ahead.load(paths[std::size_t(i)]);
        QCOMPARE(picture.size(), QSize(sides[i], sides[i]));
        QCOMPARE(picture.pixel(0, 0), kRed + quint32(i));
    }
    // The count of loads served from memory must rise by exactly the number of held pictures.
    QCOMPARE(ahead.loadsAhead() - before, held.size());
}

void TestPictures::findsPictureFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("file") << "tiles.png" << true;
    QTest::newRow("link to file") << "link.png" << true;
    QTest::newRow("broken link") << "broken.png" << false;
    QTest::newRow("folder") << "folder.png" << false;
    QTest::newRow("link to folder") << "folderlink.png" << false;
    QTest::newRow("missing") << "missing.png" << false;
    // The path passes through a real folder and back out with "..", so it must resolve to
    // tiles.png.
    QTest::newRow("through a folder") << "folder.png/../tiles.png" << true;
}

void TestPictures::findsPictureFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    write("tiles.png", encode(solid(QSize(2, 2), kRed), "png"));
    // Link targets are relative, so each resolves in the temporary folder. gone.png is never
    // created, which leaves broken.png dangling.
    QVERIFY(QFile::link("tiles.png", path("link.png")));
    QVERIFY(QFile::link("gone.png", path("broken.png")));
    QVERIFY(QDir(mDir->path()).mkdir("folder.png"));
    QVERIFY(QFile::link("folder.png", path("folderlink.png")));

    QCOMPARE(views::pictureFileExists(rawPath(name)), exists);
    // Relative names are then resolved against the temporary folder. cleanup restores the previous
    // working folder.
    QVERIFY(QDir::setCurrent(mDir->path()));
    QCOMPARE(views::pictureFileExists(QFile::encodeName(name)), exists);
    QVERIFY(!views::pictureFileExists(QByteArray()));
}

void TestPictures::shrinksToFit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("expected");

    // The scale is the smaller of the two ratios, and a picture is never enlarged. For example,
    // 600 x 300 in 600 x 240 scales by 240 / 300 = 0.8, giving 480 x 240.
    QTest::newRow("twice as large") << QSize(1200, 480) << QSize(600, 240) << QSize(600, 240);
    QTest::newRow("smaller") << QSize(300, 120) << QSize(600, 240) << QSize(300, 120);
    QTest::newRow("too tall") << QSize(600, 300) << QSize(600, 240) << QSize(480, 240);
    QTest::newRow("wider area") << QSize(1200, 480) << QSize(900, 360) << QSize(900, 360);
    // 240 x 1200 scales by 240 / 1200 = 0.2, giving 48 x 240.
    QTest::newRow("tall picture") << QSize(240, 1200) << QSize(600, 240) << QSize(48, 240);
    QTest::newRow("exact fit") << QSize(600, 240) << QSize(600, 240) << QSize(600, 240);
    // 1000 x 333 scales by 0.5, giving a height of 166.5, which is cut down to 166.
    QTest::newRow("truncated") << QSize(1000, 333) << QSize(500, 500) << QSize(500, 166);
    // Multiplying sides such as 2,000,000,000 by 1,000,000,000 overflows a 32-bit int. The result
    // must still be half of 2,000,000,000 by 3, cut down to 1.
    QTest::newRow("beyond int") << QSize(2000000000, 3) << QSize(1000000000, 1000000000)
                                << QSize(1000000000, 1);
    // A zero-sized area or picture gives a zero size.
    QTest::newRow("empty area") << QSize(10, 10) << QSize(0, 0) << QSize(0, 0);
    QTest::newRow("empty picture") << QSize(0, 0) << QSize(600, 240) << QSize(0, 0);
}

void TestPictures::shrinksToFit()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, area);
    QFETCH(QSize, expected);

    QCOMPARE(views::shrinkToFit(picture, area), expected);
}

void TestPictures::drawsPicture_data()
{
    QTest::addColumn<ImageArea::Fit>("fit");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn");

    const auto shrink = ImageArea::Fit::ShrinkToFit;
    const auto unscaled = ImageArea::Fit::Unscaled;
    // The picture is drawn from the area's top-left corner, shrunk only when it does not fit.
    QTest::newRow("shrunk to fill")
        << shrink << QSize(600, 240) << QSize(1200, 480) << QRect(0, 0, 600, 240);
    QTest::newRow("small kept") << shrink << QSize(600, 240) << QSize(300, 120)
                                << QRect(0, 0, 300, 120);
    QTest::newRow("shrunk by height")
        << shrink << QSize(600, 240) << QSize(600, 300) << QRect(0, 0, 480, 240);
    QTest::newRow("tall") << shrink << QSize(600, 240) << QSize(240, 1200) << QRect(0, 0, 48, 240);
    // Unscaled, a 500 x 300 picture keeps its full rectangle, past the 384 x 202 area; the
    // screenshot check clips it. A 384 x 192 picture leaves a 10-pixel band of background below
    // it.
    QTest::newRow("clipped") << unscaled << QSize(384, 202) << QSize(500, 300)
                             << QRect(0, 0, 500, 300);
    QTest::newRow("band below") << unscaled << QSize(384, 202) << QSize(384, 192)
                                << QRect(0, 0, 384, 192);
    QTest::newRow("no picture") << unscaled << QSize(384, 202) << QSize() << QRect();
    QTest::newRow("no picture shrunk") << shrink << QSize(600, 240) << QSize() << QRect();
}

void TestPictures::drawsPicture()
{
    QFETCH(ImageArea::Fit, fit);
    QFETCH(QSize, area);
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);
    // The parent's own colour must show wherever the picture is not drawn.
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(kBackground));
    parent.setPalette(palette);
    // The parent is 20 pixels larger each way, so its background must show around the area as
    // well.
    parent.resize(area + QSize(20, 20));
    ImageArea imageArea(fit, &parent);
    imageArea.setGeometry(QRect(QPoint(0, 0), area));
    // A first picture is set and then replaced. Setting a null picture must therefore clear what
    // was shown before.
    imageArea.setPicture(solid(QSize(400, 300), kRed));
    imageArea.setPicture(picture.isValid() ? solid(picture, kRed) : QImage());

    QCOMPARE(imageArea.drawnRect(), drawn);
    QCOMPARE(imageArea.focusPolicy(), Qt::NoFocus);
    const QImage shot = parent.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The drawn rectangle may reach beyond the area in unscaled mode, so only its part inside the
    // area can be red.
    const QRect painted = drawn & QRect(QPoint(0, 0), area);
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb expected = painted.contains(x, y) ? kRed : kBackground;
            if (shot.pixel(x, y) != expected) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(shot.pixel(x, y), 8, 16)));
            }
        }
    }
}

void TestPictures::copiesFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("ok");
    // Paths are given relative to the temporary folder. The relative flag passes the destination
    // as it stands, instead of the absolute path.
    QTest::addColumn<QString>("reason"); // <dir> stands for the temporary folder
    QTest::addColumn<bool>("destinationHoldsCopy");

    const QString itself
        = QStringLiteral("The destination \"<dir>/%1\" is the image file itself; nothing "
                         "was written.");
    QTest::newRow("new file") << "tiles.png"
                              << "copy.png" << false << true << QString() << true;
    // Existing destinations of 400 KiB and of one byte must each end up holding exactly the
    // source.
    QTest::newRow("replaces larger") << "tiles.png"
                                     << "large.png" << false << true << QString() << true;
    QTest::newRow("replaces smaller") << "tiles.png"
                                      << "small.png" << false << true << QString() << true;
    QTest::newRow("relative") << "tiles.png"
                              << "copy.png" << true << true << QString() << true;
    QTest::newRow("missing source")
        << "absent.png"
        << "copy.png" << false << false << "The image file \"<dir>/absent.png\" does not exist."
        << false;
    QTest::newRow("source is a folder")
        << "sub"
        << "copy.png" << false << false
        << "Cannot read the image file \"<dir>/sub\": Is a directory." << false;
    QTest::newRow("missing folder")
        << "tiles.png"
        << "missing/copy.png" << false << false
        << "Cannot write \"<dir>/missing/copy.png\": No such file or directory." << false;
    QTest::newRow("destination is a folder")
        << "tiles.png"
        << "sub" << false << false << "Cannot write \"<dir>/sub\": Is a directory." << false;
    QTest::newRow("same path") << "tiles.png"
                               << "tiles.png" << false << false << itself.arg("tiles.png") << false;
    // When the destination is relative, the message quotes it as given and not as an absolute
    // path.
    QTest::newRow("same relative path")
        << "tiles.png"
        << "tiles.png" << true << false
        << "The destination \"tiles.png\" is the image file itself; nothing was written." << false;
    // Every one of these rows names the source under a different path: through "..", through a
    // symbolic link, or through a hard link. Each must be recognised as the same file and refused.
    QTest::newRow("through ..") << "tiles.png"
                                << "sub/../tiles.png" << false << false
                                << itself.arg("sub/../tiles.png") << false;
    QTest::newRow("symbolic link")
        << "tiles.png"
        << "link.png" << false << false << itself.arg("link.png") << false;
    QTest::newRow("hard link") << "tiles.png"
                               << "hard.png" << false << false << itself.arg("hard.png") << false;
}

void TestPictures::copiesFile()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, relative);
    QFETCH(bool, ok);
    QFETCH(QString, reason);
    QFETCH(bool, destinationHoldsCopy);
    // Larger than one read, and not a multiple of it.
    const QByteArray original = randomBytes(200 * 1024 + 17);
    write("tiles.png", original);
    write("large.png", QByteArray(400 * 1024, 'x'));
    write("small.png", QByteArray("x"));
    QVERIFY(QDir(mDir->path()).mkdir("sub"));
    // An absolute symbolic link, and a hard link made with POSIX link, so that both names point to
    // tiles.png.
    QVERIFY(QFile::link(path("tiles.png"), path("link.png")));
    QCOMPARE(::link(QFile::encodeName(path("tiles.png")), QFile::encodeName(path("hard.png"))), 0);
    // Relative destinations are resolved against the temporary folder.
    QVERIFY(QDir::setCurrent(mDir->path()));

    const views::CopyResult result = views::copyFileTo(
        rawPath(source), relative ? destination : mDir->path() + '/' + destination);

    QCOMPARE(result.reason, reason.replace("<dir>", mDir->path()));
    QCOMPARE(result.ok, ok);
    // The source must keep its bytes in every row, whether refused or copied.
    QCOMPARE(readAll(path("tiles.png")), original);
    // For replaced files, a full comparison also shows that nothing is left over from a larger old
    // file.
    if (destinationHoldsCopy)
        QCOMPARE(readAll(path(destination)), original);
    // Only these destinations are absent before the copy, so only for them does existence show
    // whether a file was written.
    if (destination == "copy.png" || destination == "missing/copy.png")
        QCOMPARE(QFileInfo::exists(path(destination)), destinationHoldsCopy);
    // A copy into a missing folder must not create that folder.
    QVERIFY(!QFileInfo::exists(path("missing")));
}

void TestPictures::refusesSourceBeingWritten()
{
    write("tiles.png", QByteArray("tiles"));
    // Opens the source for writing and takes an exclusive lock on it. The copy is made while the
    // lock is held, and the lock is released by the close afterwards.
    const int writer = ::open(QFile::encodeName(path("tiles.png")), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);
    QCOMPARE(::flock(writer, LOCK_EX), 0);

    const views::CopyResult result = views::copyFileTo(rawPath("tiles.png"), path("copy.png"));
    ::close(writer);

    QVERIFY(!result.ok);
    QCOMPARE(result.reason,
        QStringLiteral("The image file \"%1\" is being written by another program.")
            .arg(path("tiles.png")));
    // The refused copy must leave no destination file behind.
    QVERIFY(!QFileInfo::exists(path("copy.png")));
}

void TestPictures::refusesWithoutPermission_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("reason"); // <dir> stands for the temporary folder

    QTest::newRow("unreadable source")
        << "locked.png"
        << "copy.png"
        << "Cannot read the image file \"<dir>/locked.png\": Permission denied.";
    QTest::newRow("unwritable folder")
        << "tiles.png"
        << "locked/copy.png"
        << "Cannot write \"<dir>/locked/copy.png\": Permission denied.";
}

void TestPictures::refusesWithoutPermission()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, reason);
    if (::geteuid() == 0)
        QSKIP("Permissions do not hold back the super-user");
    write("tiles.png", QByteArray("tiles"));
    write("locked.png", QByteArray("tiles"));
    // locked.png keeps only owner write permission. The locked folder allows listing and entering
    // but not writing, so no file can be created in it.
    QVERIFY(QFile::setPermissions(path("locked.png"), QFileDevice::WriteOwner));
    QVERIFY(QDir(mDir->path()).mkdir("locked"));
    QVERIFY(QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const views::CopyResult result = views::copyFileTo(rawPath(source), path(destination));
    // Lets the temporary folder be removed.
    QFile::setPermissions(
        path("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason.replace("<dir>", mDir->path()));
    // The failed copy must not leave a file at the destination.
    QVERIFY(!QFileInfo::exists(path(destination)));
}

void TestPictures::doesNotCarryTimestamp()
{
    write("tiles.png", QByteArray("tiles"));
    const struct timeval old[2] = { { 978307200, 0 }, { 978307200, 0 } }; // 2001-01-01
    // Sets the source's access and modification times far in the past.
    QCOMPARE(::utimes(QFile::encodeName(path("tiles.png")), old), 0);

    const views::CopyResult result = views::copyFileTo(rawPath("tiles.png"), path("copy.png"));

    QVERIFY2(result.ok, qPrintable(result.reason));
    const QDateTime modified = QFileInfo(path("copy.png")).lastModified();
    // The copy's modification time must be within ten minutes of now, which shows the copy is
    // stamped afresh and not with the source's time.
    QVERIFY2(qAbs(modified.secsTo(QDateTime::currentDateTime())) < 600,
        qPrintable(modified.toString(Qt::ISODate)));
    QCOMPARE(readAll(path("copy.png")), QByteArray("tiles"));
}

VRELLINDB_TEST_MAIN(TestPictures)
#include "tst_pictures.moc"
