// Hostile catalogues and pictures: the real window opens on each, says exactly what it should,
// neither crashes nor hangs, and leaves every byte of the catalogue and of every picture as it
// found them. Also what another program's locks and writes do to a running viewer.
#include "fixtures.h"
#include "picturebytes.h"

#include "app/layout/formlayout.h"
#include "app/vrellindbunit.h"
#include "base/error.h"
#include "views/pictureloader.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using fixtures::DialogAnswerer;

namespace {

using picturebytes::encode;
using picturebytes::solid;

// Each frame is one colour of the palette.
QByteArray animatedGif(QSize size, const QList<QRgb> &frames)
{
    QList<QByteArray> indices;
    for (int frame = 0; frame < frames.size(); ++frame)
        indices << QByteArray(size.width() * size.height(), char(frame));
    return picturebytes::gif(size, frames, indices);
}

// Relative path (raw bytes, so names that are not UTF-8 can be made) to content; a path ending
// in '/' is made as a folder, one ending in '|' as a FIFO.
using Files = QMap<QByteArray, QByteArray>;

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;

// A case's whole run, window included, must stay far below this even in a sanitizer build;
// a hang ends it long before the test runner's own watchdog.
constexpr qint64 kCaseBudgetMs = 90000;

QString error(const QString &message)
{
    return fixtures::errorText(message);
}

QString engine(const QString &message)
{
    return error(QStringLiteral("SQLite3Connection1 : ") + message);
}

// The message box of a failed reload: the statement text and one line break.
QString statementFailure(const QByteArray &condition)
{
    return QString::fromUtf8(QByteArray(BASESEL) + " where " + condition + ORDERAUTHOR + '\n');
}

QByteArray catalogueFrom(const QByteArray &sql)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("scratch.db"));
    fixtures::execSql(path, sql);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the scratch catalogue");
    return file.readAll();
}

// A catalogue in write-ahead-log mode whose last commits are still only in its log, as a
// producer that stopped without closing leaves it: the file and the log, by suffix.
Files walCatalogue(const QByteArray &sql, const QByteArray &logged)
{
    QTemporaryDir scratch;
    const QByteArray path = QFile::encodeName(scratch.filePath(QStringLiteral("scratch.db")));
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK
        || sqlite3_exec(db, "pragma journal_mode = wal;" + sql, nullptr, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_exec(db, "pragma wal_autocheckpoint = 0;" + logged, nullptr, nullptr, nullptr)
            != SQLITE_OK)
        qFatal("cannot make the logged catalogue: %s", sqlite3_errmsg(db));
    Files files;
    for (const char *suffix : { "", "-wal" }) {
        QFile file(QFile::decodeName(path + suffix));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the logged catalogue");
        files.insert(suffix, file.readAll());
    }
    sqlite3_close(db);
    return files;
}

QByteArray withSchema(const QByteArray &rows)
{
    return catalogueFrom(QByteArray(fixtures::kSchema) + rows);
}

QByteArray png(QSize size, QRgb colour)
{
    return encode(solid(size, colour), "png");
}

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return chunk + body + crc;
}

// A well-formed PNG that declares an RGBA picture of the given size but carries only a few
// bytes of pixel data: the decoder must refuse it by its size, not try to allocate it.
QByteArray hugePng(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian(width, header.data());
    qToBigEndian(height, header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    const QByteArray zlib = qCompress(QByteArray(64, '\0')).mid(4); // without Qt's length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib)
        + pngChunk("IEND", {});
}

// One icon file holding every given size, each its own colour. Qt writes one size per file,
// so single-size files are joined: one directory, then every entry's data.
QByteArray multiSizeIcon(const QList<QPair<int, QRgb>> &sizes)
{
    QList<QByteArray> images;
    QByteArray entries;
    for (const auto &[side, colour] : sizes) {
        const QByteArray single = encode(solid(QSize(side, side), colour), "ico");
        entries += single.mid(6, 16);
        images << single.mid(qFromLittleEndian<quint32>(single.constData() + 18));
    }
    QByteArray icon("\0\0\1\0", 4);
    icon.append(char(sizes.size() & 0xff));
    icon.append(char(sizes.size() >> 8));
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        qToLittleEndian(offset, entries.data() + 16 * i + 12);
        offset += quint32(images[i].size());
    }
    icon += entries;
    for (const QByteArray &image : images)
        icon += image;
    return icon;
}

// An icon directory of `count` entries that all point at the same picture.
QByteArray sharedIcon(int side, QRgb colour, int count)
{
    const QByteArray single = encode(solid(QSize(side, side), colour), "ico");
    QByteArray entry = single.mid(6, 16);
    qToLittleEndian(quint32(6 + 16 * count), entry.data() + 12);
    QByteArray icon("\0\0\1\0", 4);
    icon.append(char(count & 0xff));
    icon.append(char(count >> 8));
    icon += entry.repeated(count);
    return icon + single.mid(qFromLittleEndian<quint32>(single.constData() + 18));
}

// An Apple icon file of `count` 1024-pixel entries, each holding the same PNG (of any size).
QByteArray icnsOf(const QByteArray &pngBytes, int count)
{
    QByteArray entry("ic10\0\0\0\0", 8);
    qToBigEndian(quint32(8 + pngBytes.size()), entry.data() + 4);
    entry += pngBytes;
    QByteArray icns("icns\0\0\0\0", 8);
    qToBigEndian(quint32(8 + entry.size() * count), icns.data() + 4);
    return icns + entry.repeated(count);
}

// An Apple icon file whose table of contents claims far more bytes for its one entry than the
// file holds.
QByteArray icnsClaiming(quint32 claimed, const QByteArray &pngBytes)
{
    QByteArray block("icp4\0\0\0\0", 8);
    qToBigEndian(quint32(8 + pngBytes.size()), block.data() + 4);
    block += pngBytes;
    QByteArray table("TOC \0\0\0\x10icp4\0\0\0\0", 16);
    qToBigEndian(claimed, table.data() + 12);
    QByteArray icns("icns\0\0\0\0", 8);
    qToBigEndian(quint32(8 + table.size() + block.size()), icns.data() + 4);
    return icns + table + block;
}

QByteArray compressedPng(QSize size, QRgb colour)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0); // the strongest compression
    if (!writer.write(solid(size, colour)))
        qFatal("cannot encode png");
    return bytes;
}

QByteArray randomBytes(int count, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A value the catalogue holds as text of the given length, made by the engine itself.
QByteArray longText(char fill, int length)
{
    return "replace(hex(zeroblob(" + QByteArray::number(length / 2) + ")), '0', '" + fill + "')";
}

bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::close(fd);
    return written == bytes.size();
}

// A file's SHA-256; for anything else, its kind (opening a FIFO to read it would wait).
QByteArray hashRaw(const QByteArray &path)
{
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return "missing";
    if (S_ISDIR(info.st_mode))
        return "folder";
    if (!S_ISREG(info.st_mode))
        return "special";
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        hash.addData(QByteArrayView(buffer, n));
    ::close(fd);
    return hash.result().toHex();
}

// What an image area shows: "placeholder", "blank", or its size and top-left pixel.
QString shown(const views::ImageArea &area)
{
    const QImage &picture = area.picture();
    if (picture.isNull())
        return QStringLiteral("blank");
    if (picture == layout::placeholderPicture())
        return QStringLiteral("placeholder");
    return QStringLiteral("%1x%2 %3")
        .arg(picture.width())
        .arg(picture.height())
        .arg(QColor::fromRgba(picture.pixel(0, 0)).name(QColor::HexArgb));
}

QString picture(int width, int height, QRgb colour)
{
    return QStringLiteral("%1x%2 %3")
        .arg(width)
        .arg(height)
        .arg(QColor::fromRgba(colour).name(QColor::HexArgb));
}

QStringList gridRow(const widgets::DBGrid &grid, int row)
{
    QStringList cells;
    const QAbstractItemModel *model = grid.model();
    if (row >= model->rowCount())
        return cells;
    for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data(Qt::EditRole).toString();
    return cells;
}

QString text(const QByteArray &utf8)
{
    return QString::fromUtf8(utf8);
}

// The whole content of a folder, by name, with each file's SHA-256. Names are read as bytes:
// a name that is not UTF-8 would not survive a round trip through QString. The engine's
// shared-memory index of a write-ahead log ("-shm") is left out: every reader of such a
// catalogue makes one, and it holds nothing of the catalogue.
QMap<QByteArray, QByteArray> folderContent(const QByteArray &folder)
{
    QMap<QByteArray, QByteArray> content;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return content;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && !name.endsWith("-shm"))
            content.insert(name, hashRaw(folder + '/' + name));
    }
    ::closedir(dir);
    return content;
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void hostileInput_data();
    void hostileInput();
    void longTextShown_data();
    void longTextShown();

    void lockedAtStart_data();
    void lockedAtStart();

    void snapshot_data();
    void snapshot();
};

void TestHostile::hostileInput_data()
{
    QTest::addColumn<QByteArray>("db"); // the catalogue's bytes
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("action"); // after start-up: "", "variants", "screensEnd"
    QTest::addColumn<QStringList>("messages"); // every dialog's whole text, in order
    QTest::addColumn<int>("rows"); // tileset grid rows at the end
    QTest::addColumn<QStringList>("firstRow"); // its first row's cells
    QTest::addColumn<QString>("author"); // detail boxes
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("screens"); // screens grid rows
    QTest::addColumn<QString>("tileset"); // what the two previews show
    QTest::addColumn<QString>("screen");

    const QStringList none;
    const QString placeholder = QStringLiteral("placeholder");
    const QString blank = QStringLiteral("blank");
    const QByteArray greenPng = png(QSize(8, 4), kGreen);
    const QString green = picture(8, 4, kGreen);

    // A catalogue spread over many pages, so that cutting it loses rows, not only free space.
    QByteArray many = "insert into authors values (1, 'Author');";
    many += "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)"
            " insert into tilesets select i, 1, 'Tileset ' || i, '', hex(randomblob(16)),"
            " hex(randomblob(16)) from n;";
    const QByteArray whole = withSchema(many);

    QTest::newRow("zero-length catalogue")
        << QByteArray() << Files() << "" << QStringList { engine("no such table: tilesets") } << 0
        << QStringList() << ""
        << "" << 0 << placeholder << blank;
    QTest::newRow("random bytes") << randomBytes(8192, 1) << Files() << ""
                                  << QStringList { engine("file is not a database") } << 0
                                  << QStringList() << ""
                                  << "" << 0 << placeholder << blank;
    QTest::newRow("catalogue cut in half")
        << whole.left(whole.size() / 2) << Files() << ""
        << QStringList { engine("database disk image is malformed") } << 0 << QStringList() << ""
        << "" << 0 << placeholder << blank;

    const Files logged = walCatalogue(QByteArray(fixtures::kSchema)
            + "insert into authors values (1, 'Wal');"
              "insert into tilesets values (1, 1, 'In the file', '', 'c1', 'm1');",
        "insert into tilesets values (2, 1, 'In the log', '', 'c2', 'm2');");
    QTest::newRow("write-ahead log left behind")
        << logged.value("") << Files { { "tarsklevels.db-wal", logged.value("-wal") } } << ""
        << none << 2 << QStringList { "Wal", "In the file", "c1", "m1" } << ""
        << "" << 0 << blank << blank;

    QTest::newRow("tilesets a view")
        << catalogueFrom("create table authors(uid integer primary key, name text);"
                         "create table screens(tileset_uid integer, screen_name, path);"
                         "create table stock(id, who, title, file, sum, mask);"
                         "create view tilesets as select id as uid, who as author_uid,"
                         " upper(title) as tilesetname, file as filename, sum as checksum,"
                         " mask as masksum from stock;"
                         "insert into authors values (1, 'Viewer');"
                         "insert into stock values (7, 1, 'through a view', 'v.png', 'c', 'm');"
                         "insert into screens values (7, 'first', 'v.png');")
        << Files { { "v.png", greenPng } } << "" << none << 1
        << QStringList { "Viewer", "THROUGH A VIEW", "c", "m" } << "Viewer"
        << "THROUGH A VIEW" << 1 << green << green;

    // The engine's own failures, while preparing and while stepping through the rows.
    QTest::newRow("authors with a filename column")
        << catalogueFrom("create table authors(uid integer primary key, name text, filename);"
                         "create table tilesets(uid, author_uid, tilesetname, filename, checksum,"
                         " masksum);"
                         "insert into authors values (1, 'Twice', 'a.png');"
                         "insert into tilesets values (1, 1, 'T', 'a.png', 'c', 'm');")
        << Files() << "" << QStringList { engine("ambiguous column name: filename") } << 0
        << QStringList() << ""
        << "" << -1 << placeholder << blank;
    QTest::newRow("tilesets a view failing on its third row")
        << catalogueFrom("create table authors(uid integer primary key, name text);"
                         "create table stock(id, title);"
                         "create view tilesets as select id as uid, 1 as author_uid,"
                         " case when id = 3 then json('not json') else title end as tilesetname,"
                         " '' as filename, '' as checksum, '' as masksum from stock;"
                         "insert into stock values (1, 'one'), (2, 'two'), (3, 'three');")
        << Files() << "" << QStringList { engine("malformed JSON") } << 0 << QStringList() << ""
        << "" << -1 << placeholder << blank;

    QTest::newRow("extra columns, other order")
        << catalogueFrom(
               "create table authors(note, name text, extra, uid integer primary key);"
               "create table tilesets(masksum, notes, checksum, filename, spare blob,"
               " tilesetname, author_uid, uid integer primary key, more);"
               "create table screens(path, junk, screen_name, tileset_uid integer);"
               "insert into authors values ('n', 'Shuffled', 1, 3);"
               "insert into tilesets values ('m', 'x', 'c', 's.png', x'00', 'Reordered', 3, 5,"
               " 42);"
               "insert into screens values ('s.png', 0, 'one', 5), ('', 0, 'two', 5);")
        << Files { { "s.png", greenPng } } << "" << none << 1
        << QStringList { "Shuffled", "Reordered", "c", "m" } << "Shuffled"
        << "Reordered" << 2 << green << green;

    // Columns without a declared type keep each value's own kind; everything reads as text. An
    // integer image path names a file like any other, here one without an extension. The uid
    // is bound as text, so of the two screens only the one stored as text '1' belongs.
    QTest::newRow("integers, reals and blobs in text columns")
        << catalogueFrom("create table authors(uid integer primary key, name);"
                         "create table tilesets(uid, author_uid, tilesetname, filename, checksum,"
                         " masksum);"
                         "create table screens(tileset_uid, screen_name, path);"
                         "insert into authors values (1, 1234567890123), (2, 2.5e300),"
                         " (3, x'414243');"
                         "insert into tilesets values (1, 1, 42, 12, -0.5, x'6d61736b'),"
                         " (2, 2, 3.25, '', 1e-7, 7), (3, 3, x'626c6f62', '', x'', 0.1);"
                         "insert into screens values ('1', 99, 12), (1, 98, 12);")
        << Files { { "12", greenPng } } << "" << none << 3
        << QStringList { "1234567890123", "42", "-0.5", "mask" } << "1234567890123"
        << "42" << 1 << green << green;

    // One mebibyte in every text the grid and the detail boxes show.
    const int mib = 1 << 20;
    QByteArray longRows;
    longRows += "insert into authors values (1, 'A' || " + longText('a', mib - 2) + " || 'Z');";
    longRows += "insert into tilesets values (1, 1, 'N' || " + longText('n', mib - 2)
        + " || 'E', 'long.png', " + longText('c', mib) + ", " + longText('m', mib) + ");";
    longRows += "insert into screens values (1, " + longText('s', mib) + ", 'long.png');";
    const QString longAuthor = 'A' + QString(mib - 2, 'a') + 'Z';
    const QString longName = 'N' + QString(mib - 2, 'n') + 'E';
    const QStringList longCells { longAuthor, longName, QString(mib, 'c'), QString(mib, 'm') };
    // The boxes show the first 10,000 characters and an ellipsis; the grid's values stay whole.
    const QString shownAuthor = 'A' + QString(9999, 'a') + QChar(0x2026);
    const QString shownName = 'N' + QString(9999, 'n') + QChar(0x2026);
    QTest::newRow("1 MiB texts") << withSchema(longRows) << Files { { "long.png", greenPng } } << ""
                                 << none << 1 << longCells << shownAuthor << shownName << 1 << green
                                 << green;
    // The engine refuses a LIKE pattern that long; the reload says so with its statement.
    QTest::newRow("1 MiB masksum, colour variants")
        << withSchema(longRows) << Files { { "long.png", greenPng } } << "variants"
        << QStringList { statementFailure("masksum like :mask") } << 0 << QStringList()
        << shownAuthor << shownName << 1 << green << green;

    // Paths far beyond what the system accepts: the tileset's names no file, the screen's
    // cannot be opened, and the error dialog shows all of it.
    QByteArray farRows = "insert into authors values (1, 'Far');";
    farRows += "insert into tilesets values (1, 1, 'Away', " + longText('t', mib)
        + " || '.png', 'c', 'm');";
    farRows += "insert into screens values (1, 's', " + longText('s', mib) + " || '.gif');";
    const QString farMessage = error("Unable to open file \"" + QString(mib, 's') + ".gif\"");
    QTest::newRow("1 MiB paths") << withSchema(farRows) << Files() << ""
                                 << QStringList { farMessage } << 1
                                 << QStringList { "Far", "Away", "c", "m" } << "Far"
                                 << "Away" << 1 << blank << blank;

    const QString nul = QString::fromUtf8("a\0b", 3);
    QTest::newRow("embedded NUL bytes")
        << withSchema("insert into authors values (1, cast(x'6100620063' as text));"
                      "insert into tilesets values (1, 1, cast(x'6100' as text) || 'b',"
                      " 'ok.png', cast(x'00' as text), cast(x'0000' as text));"
                      "insert into screens values (1, cast(x'0041' as text), 'ok.png');")
        << Files { { "ok.png", greenPng } } << "" << none << 1
        << QStringList { QString::fromUtf8("a\0b\0c", 5), nul, QString(1, QChar(0)),
               QString(2, QChar(0)) }
        << QString::fromUtf8("a\0b\0c", 5) << nul << 1 << green << green;
    // A path holding a NUL byte names no file, even when the part before the NUL does.
    QTest::newRow("NUL byte in the image path")
        << withSchema("insert into authors values (1, 'Nul');"
                      "insert into tilesets values (1, 1, 'Cut', cast(x'6f6b2e706e67002e706e67'"
                      " as text), 'c', 'm');")
        << Files { { "ok.png", greenPng } } << "" << none << 1
        << QStringList { "Nul", "Cut", "c", "m" } << "Nul"
        << "Cut" << 0 << blank << blank;
    QTest::newRow("NUL byte in the screen path")
        << withSchema("insert into authors values (1, 'Nul');"
                      "insert into tilesets values (1, 1, 'Cut', 'ok.png', 'c', 'm');"
                      "insert into screens values (1, 's', cast(x'6f6b2e706e67002e706e67'"
                      " as text));")
        << Files { { "ok.png", greenPng } } << ""
        << QStringList { error(QString::fromUtf8("Unable to open file \"ok.png\0.png\"", 33)) } << 1
        << QStringList { "Nul", "Cut", "c", "m" } << "Nul"
        << "Cut" << 1 << green << blank;

    // Names that are not UTF-8 show with replacement characters; paths that are not UTF-8 are
    // still the bytes of a file's name.
    const QByteArray badName = QByteArray::fromHex("42fffe6164c3");
    QTest::newRow("invalid UTF-8")
        << withSchema("insert into authors values (1, x'42fffe6164c3');"
                      "insert into tilesets values (1, 1, x'c0af80', x'e9746f696c652e706e67',"
                      " x'ff', x'edb080');"
                      "insert into screens values (1, x'fe', x'73637265656ee92e676966');")
        << Files { { "\xe9toile.png", greenPng },
               { "screen\xe9.gif", animatedGif(QSize(3, 2), { kBlue }) } }
        << "" << none << 1
        << QStringList { text(badName), text("\xc0\xaf\x80"), text("\xff"), text("\xed\xb0\x80") }
        << text(badName) << text("\xc0\xaf\x80") << 1 << green << picture(3, 2, kBlue);

    QTest::newRow("100,000 screens for one tileset")
        << withSchema("insert into authors values (1, 'Busy');"
                      "insert into tilesets values (1, 1, 'Crowded', 's.png', 'c', 'm'),"
                      " (2, 1, 'Quiet', '', 'c2', 'm2');"
                      "with recursive n(i) as (select 1 union all select i + 1 from n"
                      " where i < 100000) insert into screens select 1, 'screen ' || i,"
                      " case when i = 100000 then 'last.gif' else 's.png' end from n;")
        << Files { { "s.png", greenPng }, { "last.gif", animatedGif(QSize(5, 5), { kRed }) } }
        << "screensEnd" << none << 2 << QStringList { "Busy", "Crowded", "c", "m" } << "Busy"
        << "Crowded" << 100000 << green << picture(5, 5, kRed);

    // Pictures: each is the first tileset's image, so a failure reaches the start-up's error
    // dialog and the preview keeps its placeholder.
    const auto pictureRow = [](const char *row, const QByteArray &name, const QByteArray &bytes,
                                const QString &message, const QString &outcome) {
        const QByteArray rows = "insert into authors values (1, 'Pic');"
                                "insert into tilesets values (1, 1, 'Tiles', '"
            + name + "', 'c', 'm');";
        QTest::newRow(row) << withSchema(rows) << Files { { name, bytes } } << ""
                           << (message.isEmpty() ? QStringList() : QStringList { error(message) })
                           << 1 << QStringList { "Pic", "Tiles", "c", "m" }
                           << (message.isEmpty() ? "Pic" : "") << (message.isEmpty() ? "Tiles" : "")
                           << (message.isEmpty() ? 0 : -1) << outcome << QStringLiteral("blank");
    };
    const QString unreadable = QStringLiteral("Unable to read image data");
    const QByteArray validPng = png(QSize(64, 32), kRed);
    pictureRow("empty png", "empty.png", QByteArray(), unreadable, placeholder);
    pictureRow("empty gif", "empty.gif", QByteArray(), unreadable, placeholder);
    pictureRow("empty, no extension", "empty", QByteArray(), "Unknown picture format", placeholder);
    pictureRow(
        "truncated png", "cut.png", validPng.left(validPng.size() / 2), unreadable, placeholder);
    pictureRow("truncated gif", "cut.gif", animatedGif(QSize(20, 20), { kRed }).left(41),
        unreadable, placeholder);
    pictureRow("bmp named png", "bmp.png", encode(solid(QSize(4, 4), kRed), "bmp"), unreadable,
        placeholder);
    pictureRow("png named jpg", "png.jpg", validPng, unreadable, placeholder);
    pictureRow("png named ico", "png.ico", validPng, unreadable, placeholder);
    pictureRow(
        "unknown extension", "tiles.webp", validPng, "Unknown picture extension", placeholder);
    pictureRow("random content, no extension", "noise", randomBytes(512, 2),
        "Unknown picture format", placeholder);
    const QString tooLarge = QStringLiteral("Picture too large: 100000 x 100000 pixels, over the "
                                            "1024 MiB of pixel memory a picture may take");
    pictureRow("png declaring 100000 x 100000", "huge.png", hugePng(100000, 100000), tooLarge,
        placeholder);
    pictureRow("png declaring 100000 x 100000, no extension", "huge", hugePng(100000, 100000),
        tooLarge, placeholder);
    // Every pixel is there; only the end chunk, which holds none, is missing.
    pictureRow("png without its end chunk", "noend.png", validPng.chopped(12), QString(),
        picture(64, 32, kRed));
    pictureRow("animated gif", "anim.gif", animatedGif(QSize(6, 3), { kRed, kGreen, kBlue }),
        QString(), picture(6, 3, kRed));
    pictureRow("icon with many sizes", "many.ico",
        multiSizeIcon({ { 16, kRed }, { 256, kBlue }, { 32, kGreen }, { 48, kRed }, { 64, kGreen },
            { 128, kRed } }),
        QString(), picture(256, 256, kBlue));
    // A megabyte of directory pointing 65535 times at one picture is decoded once, and a few
    // megabytes of well-compressed large pictures are not all decoded: each would otherwise
    // hold the viewer for seconds.
    pictureRow("icon of 65535 entries sharing one picture", "shared.ico",
        sharedIcon(256, kGreen, 65535), QString(), picture(256, 256, kGreen));
    pictureRow("icon directory of 65535 entries in 10 bytes", "short.ico",
        QByteArray("\0\0\1\0\xff\xff\x10\x10\0\0", 10), unreadable, placeholder);
    // Read as it claims, it would make the decoder allocate 1.7 GB for 200 bytes.
    pictureRow("icns whose table claims 1.7 GB", "claims.icns",
        icnsClaiming(0x69743332, png(QSize(16, 16), kRed)), unreadable, placeholder);
    pictureRow("icns of 100 pictures of 2048 x 2048", "big.icns",
        icnsOf(compressedPng(QSize(2048, 2048), kBlue), 100), QString(),
        picture(2048, 2048, kBlue));

    // A screen picture's failure comes after the tileset's: the preview shows the tileset.
    QTest::newRow("screen picture a folder")
        << withSchema("insert into authors values (1, 'Dir');"
                      "insert into tilesets values (1, 1, 'Folder', 'ok.png', 'c', 'm');"
                      "insert into screens values (1, 's', 'dir.png');")
        << Files { { "ok.png", greenPng }, { "dir.png/", QByteArray() } } << ""
        << QStringList { error("Unable to open file \"dir.png\"") } << 1
        << QStringList { "Dir", "Folder", "c", "m" } << "Dir"
        << "Folder" << 1 << green << blank;
    // Reading a FIFO would wait for a writer that never comes.
    QTest::newRow("screen picture a FIFO")
        << withSchema("insert into authors values (1, 'Pipe');"
                      "insert into tilesets values (1, 1, 'Fifo', 'ok.png', 'c', 'm');"
                      "insert into screens values (1, 's', 'pipe.png');")
        << Files { { "ok.png", greenPng }, { "pipe.png|", QByteArray() } } << ""
        << QStringList { error("Unable to open file \"pipe.png\"") } << 1
        << QStringList { "Pipe", "Fifo", "c", "m" } << "Pipe"
        << "Fifo" << 1 << green << blank;
    QTest::newRow("tileset image a FIFO")
        << withSchema("insert into authors values (1, 'Pipe');"
                      "insert into tilesets values (1, 1, 'Fifo', 'pipe.png', 'c', 'm');")
        << Files { { "pipe.png|", QByteArray() } } << "" << none << 1
        << QStringList { "Pipe", "Fifo", "c", "m" } << "Pipe"
        << "Fifo" << 0 << blank << blank;
    QTest::newRow("tileset image a folder")
        << withSchema("insert into authors values (1, 'Dir');"
                      "insert into tilesets values (1, 1, 'Folder', 'dir.png', 'c', 'm');")
        << Files { { "dir.png/", QByteArray() } } << "" << none << 1
        << QStringList { "Dir", "Folder", "c", "m" } << "Dir"
        << "Folder" << 0 << blank << blank;
}

void TestHostile::hostileInput()
{
    QFETCH(QByteArray, db);
    QFETCH(Files, files);
    QFETCH(QString, action);
    QFETCH(QStringList, messages);
    QFETCH(int, rows);
    QFETCH(QStringList, firstRow);
    QFETCH(QString, author);
    QFETCH(QString, name);
    QFETCH(int, screens);
    QFETCH(QString, tileset);
    QFETCH(QString, screen);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    QVERIFY(writeRaw(folder + "/tarsklevels.db", db));
    // QTemporaryDir cannot remove names that are not UTF-8: what the case made, it removes.
    const auto removeFiles = qScopeGuard([&] {
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            const QByteArray path = folder + '/' + file.key();
            if (path.endsWith('/'))
                ::rmdir(path.chopped(1).constData());
            else
                ::unlink((path.endsWith('|') ? path.chopped(1) : path).constData());
        }
    });
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QByteArray path = folder + '/' + file.key();
        if (path.endsWith('/'))
            QCOMPARE(::mkdir(path.constData(), 0755), 0);
        else if (path.endsWith('|'))
            QCOMPARE(::mkfifo(path.chopped(1).constData(), 0644), 0);
        else
            QVERIFY(writeRaw(path, file.value()));
    }
    const QMap<QByteArray, QByteArray> before = folderContent(folder);

    QElapsedTimer clock;
    clock.start();
    QStringList seen;
    {
        fixtures::WorkingDirectory cwd(dir.path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (action == "variants") {
            form.Button1.click();
        } else if (action == "screensEnd") {
            form.DBGrid2.setFocus();
            QTest::keyClick(&form.DBGrid2, Qt::Key_End, Qt::ControlModifier);
        }
        // Every control paints what it holds, however long or odd.
        QVERIFY(!form.grab().isNull());
        seen = answerer.texts();

        QVERIFY2(seen == messages, qPrintable(QStringLiteral("dialogs: ") + seen.join(" | ")));
        QCOMPARE(form.DBGrid1.model()->rowCount(), rows);
        QCOMPARE(gridRow(form.DBGrid1, 0), firstRow);
        QCOMPARE(form.leNameAuthor.text(), author);
        QCOMPARE(form.leNameTileset.text(), name);
        if (screens < 0)
            QVERIFY(!form.DBGrid2.dataSource());
        else
            QCOMPARE(form.DBGrid2.model()->rowCount(), screens);
        QCOMPARE(shown(form.imTileset), tileset);
        QCOMPARE(shown(form.Image1), screen);
    }
    QVERIFY2(clock.elapsed() < kCaseBudgetMs, qPrintable(QString::number(clock.elapsed())));

    // Not a byte changed, and nothing was left behind (no journal, no new file).
    QCOMPARE(folderContent(folder), before);

    // Straight from the loader too, every picture is decoded or refused at once: a declared
    // size is refused before any memory is taken for it, and nothing waits on a FIFO.
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QByteArray key = file.key();
        QElapsedTimer loading;
        loading.start();
        try {
            views::loadPicture(folder + '/' + (key.endsWith('|') ? key.chopped(1) : key));
        } catch (const base::Error &) { }
        QVERIFY2(loading.elapsed() < 5000, key.constData());
    }
}

// Text from the catalogue in the detail boxes and the grids' cells: whole up to 10,000
// characters (code points), beyond that its first 10,000 and an ellipsis, so a value of
// megabytes neither freezes the window nor fills its memory. The grids' values stay whole.
void TestHostile::longTextShown_data()
{
    QTest::addColumn<QByteArray>("value"); // SQL: the author's, the tileset's and the screen's name
    QTest::addColumn<QString>("shown"); // what the boxes and cells show
    QTest::addColumn<qsizetype>("length"); // the whole value's length in UTF-16 units
    const QChar ellipsis(0x2026);
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // four bytes, two UTF-16 units
    QTest::newRow("an ordinary name") << QByteArray("'Ann'") << "Ann" << qsizetype(3);
    QTest::newRow("10,000 characters: whole")
        << longText('w', 10000) << QString(10000, 'w') << qsizetype(10000);
    QTest::newRow("10,001 characters: cut")
        << longText('w', 10002) + " || 'x'" << QString(10000, 'w') + ellipsis << qsizetype(10003);
    QTest::newRow("10,000 two-byte characters: whole")
        << "replace(" + longText('0', 10000) + ", '0', 'é')" << QString(10000, QChar(0xE9))
        << qsizetype(10000);
    QTest::newRow("10,001 four-byte characters: cut after whole characters")
        << "replace(" + longText('0', 10002) + ", '0', '" + clef.toUtf8() + "')"
        << clef.repeated(10000) + ellipsis << qsizetype(20004);
    QTest::newRow("20 MB") << longText('t', 20000000) << QString(10000, 't') + ellipsis
                           << qsizetype(20000000);
}

void TestHostile::longTextShown()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    QFETCH(qsizetype, length);
    QTemporaryDir dir;
    fixtures::execSql(dir.filePath(QStringLiteral("tarsklevels.db")),
        QByteArray(fixtures::kSchema) + "insert into authors values (1, " + value + ");"
            + "insert into tilesets values (1, 1, " + value + ", 'none.png', 'c', 'm');"
            + "insert into screens values (1, " + value + ", '');");
    fixtures::WorkingDirectory cwd(dir.path());
    DialogAnswerer answerer;
    TVrellinDBForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.grab().isNull());
    QCOMPARE(form.leNameAuthor.text(), shown);
    QCOMPARE(form.leNameTileset.text(), shown);
    const QAbstractItemModel &tilesets = *form.DBGrid1.model();
    const QAbstractItemModel &screens = *form.DBGrid2.model();
    for (const QModelIndex &cell :
        { tilesets.index(0, 0), tilesets.index(0, 1), screens.index(0, 0) }) {
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
        QCOMPARE(cell.data(Qt::EditRole).toString().size(), length);
    }
    QVERIFY(answerer.seen().empty());
}

void TestHostile::lockedAtStart_data()
{
    QTest::addColumn<QByteArray>("lock"); // what the other connection holds
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("rows");
    QTest::newRow("exclusive") << QByteArray("begin exclusive")
                               << QStringList { engine("database is locked") } << 0;
    // A writer that has not started to commit yet still lets readers in.
    QTest::newRow("reserved") << QByteArray("begin immediate; insert into authors values (9, 'w')")
                              << QStringList() << 2;
}

void TestHostile::lockedAtStart()
{
    QFETCH(QByteArray, lock);
    QFETCH(QStringList, messages);
    QFETCH(int, rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("tarsklevels.db"));
    fixtures::execSql(db,
        QByteArray(fixtures::kSchema)
            + "insert into authors values (1, 'One');"
              "insert into tilesets values (1, 1, 'A', '', 'c', 'm'), (2, 1, 'B', '', 'c', 'm');");
    const QByteArray before = fixtures::fileHash(db);

    sqlite3 *other = nullptr;
    const auto closeOther = qScopeGuard([&other] { sqlite3_close(other); });
    QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, lock.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    {
        fixtures::WorkingDirectory cwd(dir.path());
        DialogAnswerer answerer;
        QElapsedTimer clock;
        clock.start();
        TVrellinDBForm form;
        // No busy timeout: the start-up neither waits nor retries. Building the window
        // takes a fraction of this even in a sanitizer build.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(answerer.texts(), messages);
        QCOMPARE(form.DBGrid1.model()->rowCount(), rows);
        QCOMPARE(form.SQLQuery1.active(), rows > 0);
    }
    QCOMPARE(sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(fixtures::fileHash(db), before);
}

void TestHostile::snapshot_data()
{
    QTest::addColumn<bool>("wal"); // the catalogue's journal mode
    QTest::addColumn<bool>("vacuum"); // the writer also rebuilds the file and checkpoints
    // The default journal: the viewer's read transaction keeps every writer out.
    QTest::newRow("rollback journal") << false << false;
    // A write-ahead log lets the writer in; the viewer goes on reading its first snapshot.
    QTest::newRow("write-ahead log") << true << false;
    QTest::newRow("write-ahead log, vacuumed and checkpointed") << true << true;
}

void TestHostile::snapshot()
{
    QFETCH(bool, wal);
    QFETCH(bool, vacuum);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("tarsklevels.db"));
    fixtures::execSql(db,
        QByteArray(wal ? "pragma journal_mode = wal;" : "") + fixtures::kSchema
            + "insert into authors values (1, 'Ann'), (2, 'Bea');"
              "insert into tilesets values (1, 1, 'First', '', 'c1', 'm1'),"
              " (2, 2, 'Second', '', 'c2', 'm2');");
    const QByteArray before = fixtures::fileHash(db);
    const QList<QStringList> firstRead { { "Ann", "First", "c1", "m1" },
        { "Bea", "Second", "c2", "m2" } };
    const auto listed = [](const TVrellinDBForm &form) {
        QList<QStringList> rows;
        for (int row = 0; row < form.DBGrid1.model()->rowCount(); ++row)
            rows << gridRow(form.DBGrid1, row);
        return rows;
    };

    sqlite3 *other = nullptr;
    const auto closeOther = qScopeGuard([&other] { sqlite3_close(other); });
    QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
    {
        fixtures::WorkingDirectory cwd(dir.path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(listed(form), firstRead);

        // Each statement commits on its own, so each needs the write lock at once.
        const int expected = wal ? SQLITE_OK : SQLITE_BUSY;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(
            sqlite3_exec(other, "insert into authors values (3, 'Cid')", nullptr, nullptr, nullptr),
            expected);
        QCOMPARE(sqlite3_exec(other, "insert into tilesets values (3, 3, 'Third', '', 'c3', 'm3')",
                     nullptr, nullptr, nullptr),
            expected);
        QCOMPARE(sqlite3_exec(other, "update tilesets set tilesetname = 'Changed' where uid = 1",
                     nullptr, nullptr, nullptr),
            expected);
        QCOMPARE(
            sqlite3_exec(other, "delete from tilesets where uid = 2", nullptr, nullptr, nullptr),
            expected);
        if (vacuum)
            QCOMPARE(
                sqlite3_exec(other, "vacuum; pragma wal_checkpoint", nullptr, nullptr, nullptr),
                expected);
        QVERIFY(clock.elapsed() < 10000);

        // Reloads, by typing and by "Search", read the snapshot of the first read.
        form.LabeledEdit1.setFocus();
        QTest::keyClicks(&form.LabeledEdit1, "%");
        QCOMPARE(listed(form), firstRead);
        QTest::keyClick(&form.LabeledEdit1, Qt::Key_Backspace);
        form.Button4.click();
        QCOMPARE(listed(form), firstRead);
        form.RadioButton2.click();
        QCOMPARE(listed(form), firstRead);
        QVERIFY(answerer.texts().isEmpty());
    }
    if (!wal)
        QCOMPARE(fixtures::fileHash(db), before);

    // The viewer is gone, and with it its read transaction.
    QCOMPARE(
        sqlite3_exec(other, "insert into authors values (4, 'Dee')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_stmt *count = nullptr;
    const auto finalizeCount = qScopeGuard([&count] { sqlite3_finalize(count); });
    QCOMPARE(
        sqlite3_prepare_v2(other, "select count(*) from authors", -1, &count, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(count), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(count, 0), wal ? 4 : 3);
}

VRELLINDB_TEST_MAIN(TestHostile)

#include "tst_hostile.moc"
