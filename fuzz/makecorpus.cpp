// Writes the fuzzers' seed corpus: one tiny valid picture for every decoder (first byte: the
// extension, as the picture fuzzer reads it) and a few tiny catalogues.
//   makecorpus <folder>   writes <folder>/picture_fuzzer/* and <folder>/catalogue_fuzzer/*
#include "pictureinput.h"

#include "support/database.h"
#include "support/gifwriter.h"
#include "support/schema.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <string_view>

namespace {

// Red grows by 60 a column and green by 60 a row, with blue fixed at 200. qRgba keeps only the low
// eight bits, so at x = 5 a red of 300 becomes 44. Only the top-left pixel is fully transparent,
// so formats that store alpha carry a real alpha channel.
QImage sample(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 60, y * 60, 200, x == 0 && y == 0 ? 0 : 255));
    }
    return image;
}

// Encodes into memory through Qt's writer for the named format. A failure, such as a format with
// no writer plugin, stops the tool instead of leaving a decoder without a seed.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// Two frames of 2 x 2 pixels, every LZW code three bits wide.
QByteArray gif()
{
    support::Gif gif;
    gif.size = QSize(2, 2);
    gif.palette = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255) };
    for (int frame = 0; frame < 2; ++frame) {
        QByteArray indices;
        // Frame 0 holds indices 0, 1, 2, 3 and frame 1 the same shifted by one, giving 1, 2, 3, 0.
        // Each frame uses all four entries and the two frames differ.
        for (int pixel = 0; pixel < 4; ++pixel)
            indices.append(char((pixel + frame) % 4));
        gif.frames.append(indices);
    }
    gif.delay = 10;
    gif.uncompressed = true;
    return support::writeGif(gif);
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The first byte is the extension's position in kExtensions, which extensionFor maps back modulo
// the table's size. "jpg" at position 2 gives a first byte of 2, and "" at position 10 gives 10.
void picture(
    const QDir &folder, std::string_view extension, const char *name, const QByteArray &bytes)
{
    for (std::size_t i = 0; i < fuzzinput::kExtensions.size(); ++i) {
        if (extension == fuzzinput::kExtensions[i]) {
            write(folder.filePath(QString::fromLatin1(name)), char(i) + bytes);
            return;
        }
    }
    qFatal("no selector for %s", name);
}

void writeCatalogue(const QDir &folder, const char *name, const QByteArray &sql)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    // Removing the old file first makes a rerun build each catalogue from nothing instead of
    // adding to earlier tables.
    QFile::remove(path);
    // Small pages keep the seeds small.
    support::execute(path, "pragma page_size = 512;" + sql);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makecorpus <folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const QDir pictures(root.filePath(QStringLiteral("picture_fuzzer")));
    const QDir catalogues(root.filePath(QStringLiteral("catalogue_fuzzer")));
    root.mkpath(pictures.path());
    root.mkpath(catalogues.path());

    const QImage small = sample(3, 2);
    picture(pictures, "png", "png", encode(small, "png"));
    picture(pictures, "gif", "gif", gif());
    picture(pictures, "jpg", "jpg", encode(sample(8, 8), "jpeg"));
    picture(pictures, "bmp", "bmp", encode(small, "bmp"));
    const QByteArray ico = encode(sample(4, 4), "ico");
    picture(pictures, "ico", "ico", ico);
    QByteArray cur = ico;
    cur[2] = 2; // the icon directory's type: cursor
    picture(pictures, "cur", "cur", cur);
    picture(pictures, "icns", "icns", encode(sample(16, 16), "icns"));
    picture(pictures, "tif", "tif", encode(small, "tiff"));
    picture(pictures, "ppm", "ppm", encode(small, "ppm"));
    // The portable bitmap goes under the "ppm" selector, as kExtensions has no "pbm" entry.
    picture(pictures, "ppm", "pbm", encode(small.convertToFormat(QImage::Format_Mono), "pbm"));
    picture(pictures, "xpm", "xpm", encode(small, "xpm"));
    // The empty extension leaves the loader to recognise PNG and GIF by content.
    picture(pictures, "", "png-no-extension", encode(small, "png"));
    picture(pictures, "", "gif-no-extension", gif());

    // Covers rows beyond the common case: a lower-case author name, and a tileset whose author_uid
    // 9 has no author row. It also holds an empty filename, a NULL title and masksum, an integer
    // checksum, a blob masksum and a masksum ending in CR LF. Both screens belong to tileset 1.
    writeCatalogue(catalogues, "sample.db",
        QByteArray(support::kSchema)
            + "insert into authors values (1, 'Ann'), (2, 'bea');"
              "insert into tilesets values (1, 1, 'Forest', 'f.png', 'c1', 'm1'||char(13,10)),"
              " (2, 2, 'Cave', '', 'c2', NULL), (3, 9, NULL, 'x.gif', 3, x'00ff');"
              "insert into screens values (1, 'one', 'a.png'), (1, 'two', '');");
    // Built without kSchema. Here tilesets is a view over a table with other column names, and
    // authors lists its columns in the other order, so only the column names match the usual
    // catalogue.
    writeCatalogue(catalogues, "view.db",
        "create table authors(name, uid);"
        "create table stock(id, who, title, file, sum, mask);"
        "create view tilesets as select id as uid, who as author_uid, title as tilesetname,"
        " file as filename, sum as checksum, mask as masksum from stock;"
        "insert into authors values ('Viewer', 1);"
        "insert into stock values (7, 1, 'through a view', 'v.png', 'c', 'm');");
    // The WAL journal mode is recorded in the database file, so this seed is opened as a
    // write-ahead-log database.
    writeCatalogue(catalogues, "wal.db",
        QByteArray(support::kSchema)
            + "pragma journal_mode = wal;"
              "insert into authors values (1, 'Wal');"
              "insert into tilesets values (1, 1, 'Logged', '', 'c', 'm');");
    return 0;
}
