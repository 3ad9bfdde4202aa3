#include "views/pictureloader.h"

#include "base/error.h"
#include "views/picturecompleteness.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <numeric>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace views {

namespace {

using base::Error;

struct Decoder
{
    const char *name; // an extension, or a format name Qt reports for the content
    const char *format; // the Qt decoder it is read with
};

// The only pictures the viewer reads. Qt also reports "jpg" and "tif" when it recognises
// content, so those names double as extensions and as recognised formats. The netpbm names
// each keep their own decoder; Qt's netpbm decoder reads all three variants under any of them.
constexpr Decoder kDecoders[] = {
    { "bmp", "bmp" },
    { "xpm", "xpm" },
    { "png", "png" },
    { "pbm", "pbm" },
    { "pgm", "pgm" },
    { "ppm", "ppm" },
    { "ico", "ico" },
    { "icns", "icns" },
    { "cur", "cur" },
    { "jpeg", "jpeg" },
    { "jpg", "jpeg" },
    { "jpe", "jpeg" },
    { "jfif", "jpeg" },
    { "tif", "tiff" },
    { "tiff", "tiff" },
    { "gif", "gif" },
};

QByteArray decoderFor(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    for (const Decoder &decoder : kDecoders) {
        if (lower == decoder.name)
            return decoder.format;
    }
    return {};
}

bool isIconContainer(const QByteArray &format)
{
    return format == "ico" || format == "icns" || format == "cur";
}

// A name ending in '.' has an empty extension, which no decoder claims; a name without any '.'
// has none, and its content decides.
std::optional<QByteArray> extensionOf(const QByteArray &path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return std::nullopt;
    return name.mid(dot + 1);
}

// What Qt's decoders say of a file they cannot read, in the user's language.
[[noreturn]] void failUnreadable()
{
    throw Error(QCoreApplication::translate("QImageReader", "Unable to read image data").toUtf8());
}

[[noreturn]] void failDecoding(const QImageReader &reader)
{
    const QByteArray message = reader.errorString().toUtf8();
    throw Error(message.isEmpty() ? QByteArray("Unknown picture format") : message);
}

// The entries of an .ico or .cur directory worth decoding: entries that point at the same bytes
// hold the same picture, and a file of a megabyte can point 65535 entries at one 256 x 256
// picture, which would take seconds to decode over and over. Each entry is 16 bytes after the
// 6-byte header and ends with the size and the offset of its picture.
std::vector<int> distinctIconEntries(QIODevice *device, int count)
{
    const qint64 position = device->pos();
    QByteArray directory;
    if (device->seek(0))
        directory = device->read(6 + 16 * qint64(count));
    device->seek(position);

    std::vector<int> entries;
    std::set<std::pair<quint32, quint32>> seen;
    for (int index = 0; index < count; ++index) {
        const qsizetype at = 6 + 16 * qsizetype(index);
        // The directory ends early: the first missing entry is left for the decoder to refuse
        // with its own message, and the others, up to 65535 of them in a file of a few bytes,
        // would only be refused the same way one by one.
        if (at + 16 > directory.size()) {
            entries.push_back(index);
            break;
        }
        const quint32 size = qFromLittleEndian<quint32>(directory.constData() + at + 8);
        const quint32 offset = qFromLittleEndian<quint32>(directory.constData() + at + 12);
        if (seen.insert({ offset, size }).second)
            entries.push_back(index);
    }
    return entries;
}

// Qt's .icns decoder trusts the lengths in the file and asks for as much memory as they claim
// before reading: a file of a few hundred bytes can make it allocate gigabytes, and many
// overlapping table entries make it read the same bytes over and over. In a sound file every
// block, and every entry of the table of contents, lies within the file, one after another.
bool icnsBlocksFit(QIODevice &device)
{
    const qint64 size = device.size();
    bool fits = true;
    if (device.seek(0) && device.read(4) == "icns") {
        for (qint64 at = 8; fits && at + 8 <= size;) {
            device.seek(at);
            const QByteArray head = device.read(8);
            const qint64 length = qFromBigEndian<quint32>(head.constData() + 4);
            fits = head.size() == 8 && length >= 8 && at + length <= size;
            if (fits && head.startsWith("TOC ")) {
                const QByteArray table = device.read(length - 8);
                qint64 listed = at + length;
                for (qsizetype entry = 0; fits && entry + 8 <= table.size(); entry += 8) {
                    const qint64 entryLength
                        = qFromBigEndian<quint32>(table.constData() + entry + 4);
                    fits = entryLength >= 8 && listed + entryLength <= size;
                    listed += entryLength;
                }
            }
            at += length;
        }
    }
    device.seek(0);
    return fits;
}

// Once this many pixels have been decoded (what Qt's default allocation limit lets a single
// picture have), further sizes are not tried: an icon file holding many large,
// well-compressed pictures would otherwise keep the viewer busy for as long as it likes.
constexpr qint64 kIconPixelBudget = qint64(128) * 1024 * 1024 / 4;

// An icon file holds the same picture at several sizes; the largest shows the most. Sizes a
// decoder cannot read (e.g. JPEG 2000 entries in .icns) are skipped while another one works.
QImage largestIcon(QImageReader &reader, const QByteArray &format)
{
    const int count = reader.imageCount();
    std::vector<int> entries;
    if (format == "icns") {
        entries.resize(std::size_t(count));
        std::iota(entries.begin(), entries.end(), 0);
    } else {
        entries = distinctIconEntries(reader.device(), count);
    }

    QImage largest;
    qint64 decoded = 0;
    for (const int index : entries) {
        if (!reader.jumpToImage(index))
            continue;
        const QImage candidate = reader.read();
        if (candidate.isNull())
            continue;
        const qint64 area = qint64(candidate.width()) * candidate.height();
        if (largest.isNull() || area > qint64(largest.width()) * largest.height())
            largest = candidate;
        decoded += area;
        if (decoded >= kIconPixelBudget)
            break;
    }
    if (largest.isNull())
        failDecoding(reader);
    return largest;
}

// The catalogue's paths are bytes and are used as they are: turning them into a QString and
// back would change a name that is not UTF-8, so the system calls get the bytes themselves. A
// NUL byte would cut the name short and reach another file; such a path names no file at all.
bool usablePath(const QByteArray &path)
{
    return !path.isEmpty() && !path.contains('\0');
}

FileStamp stampOf(const struct stat &info)
{
    return { qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

// The most pixel memory one picture may take: a desktop's share for the largest sheets (16384
// x 16384 at 32 bits a pixel), well beyond Qt's default of 256 MiB.
constexpr int kAllocationLimitMiB = 1024;

// Said with the picture's size, so that a sound picture over the limit is not taken for a
// damaged file.
[[noreturn]] void failTooLarge(QSize size)
{
    throw Error(QStringLiteral("Picture too large: %1 x %2 pixels, over the %3 MiB of pixel "
                               "memory a picture may take")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(kAllocationLimitMiB)
                    .toUtf8());
}

bool overLimit(QSize size, int depth)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 row = (qint64(size.width()) * std::max(depth, 1) + 7) / 8;
    return row > qint64(kAllocationLimitMiB) * 1024 * 1024 / size.height();
}

int depthOf(QImage::Format format)
{
    // A decoder that cannot tell its format may answer with any number.
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return 32;
    return QImage::toPixelFormat(format).bitsPerPixel();
}

// By the size the decoder declares before it reads pixels, at the depth it decodes to (32 bits
// when it does not say).
void failIfTooLarge(const QImageReader &reader)
{
    const QSize size = reader.size();
    if (size.isValid() && overLimit(size, depthOf(reader.imageFormat())))
        failTooLarge(reader.size());
}

// Qt's BMP and netpbm decoders do not tell their size before reading; their headers do. The
// depth is the one those decoders give the picture.
std::pair<QSize, int> headerSize(const QByteArray &bytes, const QByteArray &format)
{
    if (format == "bmp" && bytes.size() >= 30
        && qFromLittleEndian<quint32>(bytes.constData() + 14) >= 40) {
        const int bits = qFromLittleEndian<quint16>(bytes.constData() + 28);
        // A negative height stores the rows top-down; the most negative one has no positive.
        const qint64 height = std::abs(qint64(qFromLittleEndian<qint32>(bytes.constData() + 22)));
        return { QSize(qFromLittleEndian<qint32>(bytes.constData() + 18),
                     int(std::min<qint64>(height, INT_MAX))),
            bits <= 8 ? 8 : 32 };
    }
    if ((format == "pbm" || format == "pgm" || format == "ppm") && bytes.size() > 2
        && bytes[0] == 'P') {
        // The magic number, then the width and the height, with comments to the end of a line.
        qint64 numbers[2] = {};
        qsizetype at = 2;
        for (qint64 &number : numbers) {
            while (at < bytes.size() && (std::isspace(quint8(bytes[at])) || bytes[at] == '#')) {
                if (bytes[at] == '#')
                    while (at < bytes.size() && bytes[at] != '\n')
                        ++at;
                ++at;
            }
            while (at < bytes.size() && std::isdigit(quint8(bytes[at])) && number < INT_MAX)
                number = number * 10 + (bytes[at++] - '0');
        }
        const int depth = bytes[1] == '1' || bytes[1] == '4' ? 1
            : bytes[1] == '2' || bytes[1] == '5'             ? 8
                                                             : 32;
        return { QSize(int(std::min<qint64>(numbers[0], INT_MAX)),
                     int(std::min<qint64>(numbers[1], INT_MAX))),
            depth };
    }
    return { QSize(), 0 };
}

// Only a regular file is read. Not blocking on the open and checking the kind first keeps a
// catalogue naming a FIFO or a terminal (say /dev/stdin) from hanging the viewer; a folder
// named like a picture is refused too.
int openRegularFile(const QByteArray &path)
{
    if (!usablePath(path))
        return -1;
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool pictureFileExists(const QByteArray &path)
{
    if (!usablePath(path))
        return false;
    // stat() follows symbolic links, and only a regular file counts as a file.
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<FileStamp> fileStamp(const QByteArray &path)
{
    struct stat info;
    if (!usablePath(path) || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

QImage loadPicture(const QByteArray &path, FileStamp *stamp)
{
    // The whole file is read once: the decoder and the completeness check share the bytes.
    QByteArray bytes;
    {
        QFile file;
        const int fd = openRegularFile(path);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            throw Error("Unable to open file \"" + path + '"');
        }
        struct stat info;
        if (stamp && ::fstat(fd, &info) == 0)
            *stamp = stampOf(info);
        bytes = file.readAll();
    }
    return decodePicture(path, bytes);
}

QImage decodePicture(const QByteArray &path, const QByteArray &bytes)
{
    QByteArray format;
    if (const std::optional<QByteArray> extension = extensionOf(path)) {
        format = decoderFor(*extension);
        if (format.isEmpty())
            throw Error("Unknown picture extension");
    } else {
        QBuffer content;
        content.setData(bytes);
        content.open(QIODevice::ReadOnly);
        format = decoderFor(QImageReader::imageFormat(&content));
        if (format.isEmpty())
            throw Error("Unknown picture format");
    }

    // A PNG whose pixel data is all there but whose end chunk is not is given one, as Qt's
    // decoder refuses it otherwise.
    QByteArray data = format == "png" ? pngWithEnd(bytes) : bytes;
    QBuffer file(&data);
    file.open(QIODevice::ReadOnly);

    // Refused as the decoder refuses a file it cannot read, in its words.
    if (format == "icns" && !icnsBlocksFit(file))
        failUnreadable();

    // The decoder is forced so that a file whose content disagrees with its name fails with
    // that decoder's message instead of showing.
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kAllocationLimitMiB);

    if (isIconContainer(format) && reader.imageCount() > 1)
        return largestIcon(reader, format);

    // A picture whose declared size is over the limit is refused before any pixel memory is
    // taken, with its size, so that it is not taken for a damaged file.
    failIfTooLarge(reader);
    // An animated picture shows its first frame.
    QImage picture = reader.read();
    if (picture.isNull()) {
        // Some decoders take more memory than their format says (Qt's PNG decoder gives a grey
        // picture of 2 bits a pixel 32 bits while it reads it): a declared size past the limit
        // at 32 bits a pixel is the likelier reason.
        if (overLimit(reader.size(), 32))
            failTooLarge(reader.size());
        if (const auto [size, depth] = headerSize(data, format); overLimit(size, depth))
            failTooLarge(size);
        failDecoding(reader);
    }
    // A file cut short decodes in some formats into the picture's top and a blank rest; it is
    // refused as the decoders refuse the cut files they notice.
    if (!pictureComplete(data, format))
        failUnreadable();
    return picture;
}

} // namespace views
