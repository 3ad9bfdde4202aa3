// Writes the fuzzers' seed corpus: one tiny valid picture for every decoder (first byte: the
// extension, as the picture fuzzer reads it) and a few tiny catalogues.
//   makecorpus <folder>   writes <folder>/picture_fuzzer/* and <folder>/catalogue_fuzzer/*
#include "pictureinput.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <sqlite3.h>

#include <cstdio>
#include <string_view>

namespace {

QImage sample(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 60, y * 60, 200, x == 0 && y == 0 ? 0 : 255));
    }
    return image;
}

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

// Qt writes no GIF: two frames of 2 x 2 pixels, a clear code before every pixel so that every
// LZW code is three bits wide.
QByteArray gif()
{
    QByteArray bytes("GIF89a\x02\x00\x02\x00\x81\x00\x00", 13);
    bytes += QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12);
    bytes += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < 2; ++frame) {
        bytes += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        bytes += QByteArray("\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02", 11);
        QByteArray packed;
        quint32 bits = 0;
        int count = 0;
        const auto add = [&](int code) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                packed.append(char(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        for (int pixel = 0; pixel < 4; ++pixel) {
            add(4);
            add((pixel + frame) % 4);
        }
        add(5);
        if (count > 0)
            packed.append(char(bits & 0xff));
        bytes.append(char(packed.size()));
        bytes += packed;
        bytes.append('\0');
    }
    bytes.append(';');
    return bytes;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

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

void catalogue(const QDir &folder, const char *name, const char *sql)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile::remove(path);
    sqlite3 *db = nullptr;
    char *error = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("cannot make %s: %s", name, error ? error : sqlite3_errmsg(db));
    sqlite3_close(db);
}

constexpr char kSchema[] = "pragma page_size = 512;"
                           "create table authors(uid integer primary key, name text);"
                           "create table tilesets(uid integer primary key, author_uid integer,"
                           " tilesetname text, filename text, checksum text, masksum text);"
                           "create table screens(tileset_uid integer, screen_name text,"
                           " path text);";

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
    picture(pictures, "ppm", "pbm", encode(small.convertToFormat(QImage::Format_Mono), "pbm"));
    picture(pictures, "xpm", "xpm", encode(small, "xpm"));
    picture(pictures, "", "png-no-extension", encode(small, "png"));
    picture(pictures, "", "gif-no-extension", gif());

    catalogue(catalogues, "sample.db",
        (QByteArray(kSchema)
            + "insert into authors values (1, 'Ann'), (2, 'bea');"
              "insert into tilesets values (1, 1, 'Forest', 'f.png', 'c1', 'm1'||char(13,10)),"
              " (2, 2, 'Cave', '', 'c2', NULL), (3, 9, NULL, 'x.gif', 3, x'00ff');"
              "insert into screens values (1, 'one', 'a.png'), (1, 'two', '');")
            .constData());
    catalogue(catalogues, "view.db",
        "pragma page_size = 512;"
        "create table authors(name, uid);"
        "create table stock(id, who, title, file, sum, mask);"
        "create view tilesets as select id as uid, who as author_uid, title as tilesetname,"
        " file as filename, sum as checksum, mask as masksum from stock;"
        "insert into authors values ('Viewer', 1);"
        "insert into stock values (7, 1, 'through a view', 'v.png', 'c', 'm');");
    catalogue(catalogues, "wal.db",
        (QByteArray(kSchema)
            + "pragma journal_mode = wal;"
              "insert into authors values (1, 'Wal');"
              "insert into tilesets values (1, 1, 'Logged', '', 'c', 'm');")
            .constData());
    return 0;
}
