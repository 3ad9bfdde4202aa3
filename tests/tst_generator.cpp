// The catalogue generator: sample content, decodable pictures, reproducible bytes, the large
// benchmark catalogue and never clobbering an existing catalogue.
#include "fixtures.h"

#include "catalogue/sqlitehandles.h"
#include "support/database.h"
#include "support/gifwriter.h"
#include "tools/cataloguegenerator.h"
#include "tools/samplecontent.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using catalogue::DatabaseHandle;
using catalogue::StatementHandle;
// Work on a database file in the folder that is expected to fail.
using DatabaseWork = std::function<void(const QDir &folder)>;

// Row counts the built-in sample catalogue must produce; each test compares database counts
// against these.
constexpr qint64 kSampleAuthors = 13;
constexpr qint64 kSampleTilesets = 32;
constexpr qint64 kSampleScreens = 50;
// Every tileset picture in the sample must decode at exactly this size.
constexpr QSize kTilesetSize(384, 192);
// Screens are sorted into larger or smaller than this area when checking that both kinds occur.
constexpr QSize kPreviewArea(600, 240);

// The query whose shape the catalogue must fit: six columns, read later by index (0 authorname, 2
// tilesetname, 3 filename, 5 masksum). The left join keeps tilesets whose author is missing,
// giving them a NULL authorname.
const char kViewerStatement[]
    = "select authors.name as authorname, tilesets.uid as tilesetuid, tilesetname, filename, "
      "checksum, masksum from \"tilesets\" left join \"authors\" on tilesets.author_uid = "
      "authors.uid";

// Opens the database read-only and returns an empty handle on failure, so callers can test it as a
// boolean. The connection is wrapped before the return code is checked because SQLite may hand
// back a connection even when opening fails.
DatabaseHandle openReadOnly(const QString &path)
{
    sqlite3 *db = nullptr;
    const int rc
        = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    DatabaseHandle handle(db);
    if (rc != SQLITE_OK)
        handle.reset();
    return handle;
}

// Every value as the viewer reads it: text, with NULL as an empty byte array flagged separately.
struct Cell
{
    // The bytes exactly as SQLite reports them. The length comes from sqlite3_column_bytes rather
    // than from a terminator.
    QByteArray text;
    // True only for SQL NULL, so an empty text and a NULL can be told apart.
    bool isNull = false;
};
using Rows = QList<QList<Cell>>;

// Runs one statement and collects every row as Cells. If prepare fails, it logs and returns no
// rows. Stepping stops at the first result other than SQLITE_ROW, so an error partway through just
// ends the list.
Rows query(sqlite3 *db, const char *sql)
{
    Rows rows;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        qWarning("prepare failed: %s (%s)", sqlite3_errmsg(db), sql);
        return rows;
    }
    StatementHandle statement(raw);
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        QList<Cell> row;
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
            Cell cell;
            // The type is read before sqlite3_column_text, because asking for text can convert the
            // stored value.
            cell.isNull = sqlite3_column_type(statement.get(), i) == SQLITE_NULL;
            const auto *text
                = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), i));
            // sqlite3_column_text gives a null pointer for NULL, so an empty string stands in. The
            // byte count is read after the text call, so it matches the converted value.
            cell.text = QByteArray(text ? text : "", sqlite3_column_bytes(statement.get(), i));
            row.append(cell);
        }
        rows.append(row);
    }
    return rows;
}

// First column of the first row as an integer, or -1 when the query returns nothing. This keeps a
// failed or empty query distinct from a count of 0.
qint64 scalar(sqlite3 *db, const char *sql)
{
    const Rows rows = query(db, sql);
    return rows.isEmpty() || rows.first().isEmpty() ? -1 : rows.first().first().text.toLongLong();
}

// The rows of the table whose column has no match among the values the query gives.
qint64 unmatched(sqlite3 *db, const char *table, const char *column, const char *matches)
{
    // Builds "select count(*) from T where C not in (M)". Rows whose column is NULL are never
    // counted. If M yields any NULL, no row is counted at all, which is why callers filter NULLs
    // out of M.
    const QByteArray sql = QByteArray("select count(*) from ") + table + " where " + column
        + " not in (" + matches + ")";
    return scalar(db, sql.constData());
}

QSet<QString> columnNames(sqlite3 *db, const char *table)
{
    QSet<QString> names;
    const QByteArray sql = QByteArray("pragma table_info(\"") + table + "\")";
    for (const auto &row : query(db, sql.constData()))
        names.insert(QString::fromUtf8(row.at(1).text).toLower());
    return names;
}

// Every file under root, by relative path, with its bytes.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Hidden files are included so that leftovers such as journal files show up. Files that cannot
    // be opened are skipped. Because a QMap is sorted, two snapshots' key lists compare equal
    // regardless of iteration order.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(base.relativeFilePath(path), file.readAll());
    }
    return files;
}

// Gives an empty array when the file cannot be opened.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Qt names some formats differently from their usual extensions.
QByteArray canonicalFormat(QByteArray format)
{
    // For example "JPG" becomes "jpeg", so a suffix and a content-detected format compare equal.
    format = format.toLower();
    if (format == "jpg" || format == "jpe" || format == "jfif")
        return "jpeg";
    if (format == "tif")
        return "tiff";
    return format;
}

// Only the output folder is set; the other options keep their defaults, which these tests expect
// to produce the built-in sample.
catgen::Options sampleOptions(const QString &dir)
{
    catgen::Options options;
    options.outDir = dir;
    return options;
}

// Sets the tileset count and screens per tileset; the large-catalogue tests use these instead of
// the sample.
catgen::Options largeOptions(const QString &dir, qint64 tilesets, qint64 screens)
{
    catgen::Options options;
    options.outDir = dir;
    options.tilesets = tilesets;
    options.screensPerTileset = screens;
    return options;
}

// Deterministic pseudo-random picture: the same seed always gives the same pixels. Each pixel
// advances a 32-bit linear congruential state and drops its low 8 bits, which cycle with short
// periods, before taking the colour index. Since 7 is odd, index*7%256 differs for every index
// below 256, so up to 256 indexes give that many distinct opaque colours. Every pixel is written,
// so the uninitialised image is fully filled.
QImage noise(QSize size, int colours, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    quint32 state = seed;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int index = int((state >> 8) % quint32(colours));
            line[x] = qRgb(index * 7 % 256, index * 13 % 256, index * 29 % 256 ^ (index >> 8));
        }
    }
    return image;
}

// The built-in sample rows with the value at path (object keys and list indexes) replaced, or
// removed when replacement is undefined.
QJsonValue replacedAt(QJsonValue value, QStringList path, const QJsonValue &replacement)
{
    if (path.isEmpty())
        return replacement;
    const QString step = path.takeFirst();
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        const qsizetype index = step.toLongLong();
        array.replace(index, replacedAt(array.at(index), path, replacement));
        return array;
    }
    QJsonObject object = value.toObject();
    if (path.isEmpty() && replacement.isUndefined())
        object.remove(step);
    else
        object.insert(step, replacedAt(object.value(step), path, replacement));
    return object;
}

} // namespace

// Registers the function type so QTest can carry it in a data column.
Q_DECLARE_METATYPE(DatabaseWork)

class TestGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sampleHasTheExpectedCounts();
    void sampleTablesMatchTheViewerStatement();
    void sampleCoversTheUnusualRows();
    void sampleColourVariantsShareTheirMask();
    void samplePicturesDecodeByTheirExtension();
    void sampleScreensAreLargerAndSmallerThanThePreview();
    void sampleIsByteIdenticalAcrossRuns();

    void largeCatalogueHasTheRequestedRows();
    void largeCatalogueIsByteIdenticalAcrossRuns();
    void largeCatalogueTextLooksRealistic();

    void existingCatalogueIsNotOverwrittenWithoutForce();
    void forceReplacesAnExistingCatalogue();
    void badArgumentsFail_data();
    void badArgumentsFail();
    void executableRefusesToOverwrite();

    void gifRoundTrips_data();
    void gifRoundTrips();
    void gifFramesDecodeAsWritten_data();
    void gifFramesDecodeAsWritten();

    void databaseFailuresNameTheFileAndTheStep_data();
    void databaseFailuresNameTheFileAndTheStep();

    void brokenSampleRowsNameTheBadField_data();
    void brokenSampleRowsNameTheBadField();

private:
    // Sample catalogue built once in initTestCase and shared, read-only, by the sample tests;
    // removed with the test object.
    QTemporaryDir mSample;
    // Read-only connection to the shared sample catalogue.
    DatabaseHandle mDb;
};

// Builds the sample that most later tests read; if this fails, they have nothing to inspect. The
// summary must report tarsklevels.db directly in the output folder.
void TestGenerator::initTestCase()
{
    QVERIFY(mSample.isValid());
    catgen::Summary summary;
    QString error;
    QVERIFY2(catgen::generate(sampleOptions(mSample.path()), &summary, &error), qPrintable(error));
    QCOMPARE(summary.databasePath, QDir(mSample.path()).filePath("tarsklevels.db"));
    mDb = openReadOnly(summary.databasePath);
    QVERIFY(mDb);
}

// Checks that the row counts match the constants and that no tileset has more than four screens.
void TestGenerator::sampleHasTheExpectedCounts()
{
    QCOMPARE(scalar(mDb.get(), "select count(*) from authors"), kSampleAuthors);
    QCOMPARE(scalar(mDb.get(), "select count(*) from tilesets"), kSampleTilesets);
    QCOMPARE(scalar(mDb.get(), "select count(*) from screens"), kSampleScreens);
    // Every tileset has zero to four screens.
    QCOMPARE(scalar(mDb.get(),
                 "select count(*) from (select count(*) as n from screens group by tileset_uid"
                 " having n > 4)"),
        0);
    // Every screen must refer to an existing tileset uid.
    QVERIFY(unmatched(mDb.get(), "screens", "tileset_uid", "select uid from tilesets") == 0);
}

// Authors may not carry any column the viewer names without a table prefix. Otherwise that name
// would exist in both joined tables and SQLite would reject it as ambiguous.
void TestGenerator::sampleTablesMatchTheViewerStatement()
{
    const QSet<QString> authorColumns = columnNames(mDb.get(), "authors");
    QVERIFY(authorColumns.contains("uid"));
    QVERIFY(authorColumns.contains("name"));
    for (const char *forbidden : { "tilesetname", "filename", "checksum", "masksum", "authorname" })
        QVERIFY2(!authorColumns.contains(forbidden), forbidden);
    QVERIFY(!columnNames(mDb.get(), "tilesets").contains("authorname"));
    QCOMPARE(
        columnNames(mDb.get(), "screens"), QSet<QString>({ "tileset_uid", "screen_name", "path" }));

    // One row per tileset, including the authorless one, and six columns, matching the indexes
    // used elsewhere.
    const Rows rows = query(mDb.get(), kViewerStatement);
    QCOMPARE(rows.size(), kSampleTilesets);
    QCOMPARE(rows.first().size(), 6);
}

// Counts the deliberately awkward rows the viewer must cope with, by column index of
// kViewerStatement.
void TestGenerator::sampleCoversTheUnusualRows()
{
    const Rows rows = query(mDb.get(), kViewerStatement);
    int withoutAuthor = 0;
    int withoutPicture = 0;
    int nullMask = 0;
    int crlfMask = 0;
    bool doubleQuote = false;
    bool apostrophe = false;
    QSet<QByteArray> names;
    QSet<QByteArray> masks;
    for (const auto &row : rows) {
        withoutAuthor += row.at(0).isNull;
        // An empty text counts both a NULL and an empty filename.
        withoutPicture += row.at(3).text.isEmpty();
        nullMask += row.at(5).isNull;
        crlfMask += row.at(5).text.endsWith("\r\n");
        doubleQuote |= row.at(2).text.contains('"');
        apostrophe |= row.at(2).text.contains('\'');
        names.insert(row.at(2).text);
        masks.insert(row.at(5).text);
    }
    QCOMPARE(withoutAuthor, 1);
    QCOMPARE(withoutPicture, 1);
    QCOMPARE(nullMask, 1);
    // With 32 tilesets, this requires at least 17 masksums to end in CRLF.
    QVERIFY(crlfMask > kSampleTilesets / 2);
    QVERIFY(doubleQuote);
    QVERIFY(apostrophe);
    for (const char *name :
        { "Crème Brûlée Caves", "Ørnebjerg", "The \"Old\" Mill", "Kid's Keep", "100% Pure_Blocks" })
        QVERIFY2(names.contains(name), name);

    // A group whose masksums differ only by the trailing line break.
    bool mixedGroup = false;
    // For example, masks "X\r\n" and "X" both present make a mixed group.
    for (const QByteArray &mask : masks)
        mixedGroup |= mask.endsWith("\r\n") && masks.contains(mask.chopped(2));
    QVERIFY(mixedGroup);

    // Author pairs whose names differ only in letter case. a.uid < b.uid counts each pair once,
    // and exactly two such pairs must exist.
    QCOMPARE(scalar(mDb.get(),
                 "select count(*) from authors a join authors b on a.uid < b.uid"
                 " and lower(a.name) = lower(b.name) and a.name <> b.name"),
        2);
    // At least two tilesets have no screens.
    QVERIFY(unmatched(mDb.get(), "tilesets", "uid", "select tileset_uid from screens") >= 2);
    // At least one author is used by no tileset. The NULL filter is needed because one NULL in the
    // list would make NOT IN count nothing.
    QVERIFY(unmatched(mDb.get(), "authors", "uid",
                "select author_uid from tilesets where author_uid is not null")
        >= 1);
}

// Groups PNG tilesets by their trimmed masksum, so CRLF and bare variants of one mask fall into
// one group. Within each group, every picture must match the lowest-uid member pixel for pixel in
// opacity, using alpha 128 as the cut-off, yet differ in content. At least four groups must have
// two or more members.
void TestGenerator::sampleColourVariantsShareTheirMask()
{
    // Rows sharing a masksum must have pictures of the same shape and different colours.
    const Rows rows = query(mDb.get(),
        "select masksum, filename from tilesets where masksum is not null"
        " and filename like '%.png' order by uid");
    QMap<QByteArray, QStringList> groups;
    for (const auto &row : rows)
        groups[row.at(0).text.trimmed()].append(QString::fromUtf8(row.at(1).text));

    int multiMemberGroups = 0;
    const QDir dir(mSample.path());
    for (const QStringList &files : std::as_const(groups)) {
        if (files.size() < 2)
            continue;
        ++multiMemberGroups;
        const QImage first
            = QImage(dir.filePath(files.first())).convertToFormat(QImage::Format_ARGB32);
        for (const QString &file : files.mid(1)) {
            const QImage other = QImage(dir.filePath(file)).convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(other.size(), first.size());
            QVERIFY2(other != first, qPrintable(file));
            for (int y = 0; y < first.height(); ++y)
                for (int x = 0; x < first.width(); ++x)
                    if ((qAlpha(first.pixel(x, y)) >= 128) != (qAlpha(other.pixel(x, y)) >= 128))
                        QFAIL(qPrintable(QStringLiteral("%1 differs in shape at %2,%3")
                                             .arg(file)
                                             .arg(x)
                                             .arg(y)));
        }
    }
    QVERIFY(multiMemberGroups >= 4);
}

// Reads every tileset and screen picture with its format forced by the file suffix. Content
// sniffing is turned off, so a file whose bytes are another format fails to decode rather than
// being read anyway. The format detected from the content must then agree with the suffix after
// canonicalising.
void TestGenerator::samplePicturesDecodeByTheirExtension()
{
    const QDir dir(mSample.path());
    QSet<QByteArray> formats;
    auto check = [&](const QByteArray &relative, bool tileset) {
        const QString path = dir.filePath(QString::fromUtf8(relative));
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        QImageReader reader(path, suffix);
        reader.setDecideFormatFromContent(false);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(path + ": " + reader.errorString()));
        QCOMPARE(canonicalFormat(QImageReader::imageFormat(path)), canonicalFormat(suffix));
        if (tileset)
            QCOMPARE(image.size(), kTilesetSize);
        formats.insert(canonicalFormat(suffix));
    };

    int tilesets = 0;
    for (const auto &row : query(mDb.get(), "select filename from tilesets")) {
        // The tileset without a picture is skipped, so 31 of the 32 are checked.
        if (row.at(0).text.isEmpty())
            continue;
        check(row.at(0).text, true);
        ++tilesets;
    }
    int screens = 0;
    for (const auto &row : query(mDb.get(), "select path from screens")) {
        QVERIFY(!row.at(0).text.isEmpty());
        check(row.at(0).text, false);
        ++screens;
    }
    QCOMPARE(tilesets, kSampleTilesets - 1);
    QCOMPARE(screens, kSampleScreens);
    for (const char *format : { "png", "bmp", "gif", "jpeg" })
        QVERIFY2(formats.contains(format), format);

    // Paths are relative so the viewer can run with the catalogue's folder as working folder.
    for (const auto &row : query(mDb.get(),
             "select filename from tilesets union all "
             "select path from screens"))
        QVERIFY2(!row.at(0).text.startsWith('/'), row.at(0).text.constData());
}

// A screen counts as larger if either side exceeds the preview area, and as smaller only if both
// sides are strictly below it. A 600x100 screen counts as neither. At least five of each are
// required.
void TestGenerator::sampleScreensAreLargerAndSmallerThanThePreview()
{
    const QDir dir(mSample.path());
    int larger = 0;
    int smaller = 0;
    for (const auto &row : query(mDb.get(), "select path from screens")) {
        const QSize size = QImageReader(dir.filePath(QString::fromUtf8(row.at(0).text))).size();
        if (size.width() > kPreviewArea.width() || size.height() > kPreviewArea.height())
            ++larger;
        else if (size.width() < kPreviewArea.width() && size.height() < kPreviewArea.height())
            ++smaller;
    }
    QVERIFY(larger >= 5);
    QVERIFY(smaller >= 5);
}

// Generates the sample a second time into a fresh folder and compares every file byte for byte.
void TestGenerator::sampleIsByteIdenticalAcrossRuns()
{
    QTemporaryDir second;
    QVERIFY(second.isValid());
    QString error;
    QVERIFY2(catgen::generate(sampleOptions(second.path()), nullptr, &error), qPrintable(error));

    const QMap<QString, QByteArray> a = snapshot(mSample.path());
    const QMap<QString, QByteArray> b = snapshot(second.path());
    QCOMPARE(a.keys(), b.keys());
    // One database, 31 tileset pictures (32 less the one without a picture) and 50 screen
    // pictures: 82 files.
    QCOMPARE(a.size(), int(1 + kSampleTilesets - 1 + kSampleScreens));
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        QVERIFY2(it.value() == b.value(it.key()), qPrintable(it.key()));
}

// 1000 tilesets with 2 screens each, so 2000 screens, and every tileset must own exactly two of
// them.
void TestGenerator::largeCatalogueHasTheRequestedRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    catgen::Summary summary;
    QString error;
    QVERIFY2(
        catgen::generate(largeOptions(dir.path(), 1000, 2), &summary, &error), qPrintable(error));
    QCOMPARE(summary.tilesets, 1000);
    QCOMPARE(summary.screens, 2000);

    const DatabaseHandle db = openReadOnly(summary.databasePath);
    QVERIFY(db);
    QCOMPARE(scalar(db.get(), "select count(*) from tilesets"), 1000);
    QCOMPARE(scalar(db.get(), "select count(*) from screens"), 2000);
    QCOMPARE(scalar(db.get(),
                 "select count(*) from (select tileset_uid from screens group by"
                 " tileset_uid having count(*) = 2)"),
        1000);
    QCOMPARE(scalar(db.get(), "select count(*) from authors"), summary.authors);
    QCOMPARE(query(db.get(), kViewerStatement).size(), 1000);

    // No pictures: only the catalogue is written.
    QCOMPARE(snapshot(dir.path()).keys(), QStringList({ "tarsklevels.db" }));
}

// Two runs with the same counts must write identical database bytes. The first 16 bytes must be
// the SQLite header text, including its terminating zero byte.
void TestGenerator::largeCatalogueIsByteIdenticalAcrossRuns()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QString error;
    QVERIFY2(
        catgen::generate(largeOptions(first.path(), 3000, 1), nullptr, &error), qPrintable(error));
    QVERIFY2(
        catgen::generate(largeOptions(second.path(), 3000, 1), nullptr, &error), qPrintable(error));
    const QByteArray a = readFile(QDir(first.path()).filePath("tarsklevels.db"));
    QVERIFY(a.startsWith(QByteArray("SQLite format 3\0", 16)));
    QVERIFY(a == readFile(QDir(second.path()).filePath("tarsklevels.db")));
}

// 20000 tilesets and no screens, checking that generated values have plausible lengths and mixes.
// Lengths are counted in UTF-16 units after decoding the UTF-8.
void TestGenerator::largeCatalogueTextLooksRealistic()
{
    QTemporaryDir dir;
    QString error;
    catgen::Summary summary;
    QVERIFY2(
        catgen::generate(largeOptions(dir.path(), 20000, 0), &summary, &error), qPrintable(error));
    const DatabaseHandle db = openReadOnly(summary.databasePath);
    QVERIFY(db);

    for (const auto &row : query(db.get(), "select name from authors")) {
        const int length = int(QString::fromUtf8(row.at(0).text).size());
        QVERIFY2(length >= 8 && length <= 20, row.at(0).text.constData());
    }
    int groupedRows = 0;
    int crlf = 0;
    int bare = 0;
    QHash<QByteArray, int> maskUse;
    for (const auto &row : query(db.get(), "select tilesetname, checksum, masksum from tilesets")) {
        const int length = int(QString::fromUtf8(row.at(0).text).size());
        QVERIFY2(length >= 10 && length <= 30, row.at(0).text.constData());
        // Checksums are always 32 bytes. Masksums are also 32 bytes once a trailing CRLF is
        // removed.
        QCOMPARE(row.at(1).text.size(), 32);
        if (row.at(2).isNull)
            continue;
        QByteArray mask = row.at(2).text;
        if (mask.endsWith("\r\n")) {
            ++crlf;
            mask.chop(2);
        } else {
            ++bare;
        }
        QCOMPARE(mask.size(), 32);
        ++maskUse[mask];
    }
    for (int uses : std::as_const(maskUse))
        if (uses > 1)
            groupedRows += uses;
    // CRLF masks must outnumber bare ones more than tenfold, but bare ones must exist.
    QVERIFY(crlf > bare * 10);
    QVERIFY(bare > 0);
    // More than a third of the rows (over 6666) must share their mask with another row.
    QVERIFY(groupedRows > 20000 / 3);
    // Some non-NULL author_uid values must point at no author row.
    QVERIFY(unmatched(db.get(), "tilesets", "author_uid", "select uid from authors") > 0);
}

// Plants a file where the catalogue goes, then tries the command line twice and the function once.
// All must refuse, and the file must stay byte-identical with nothing added beside it.
void TestGenerator::existingCatalogueIsNotOverwrittenWithoutForce()
{
    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath("tarsklevels.db");
    const QByteArray precious("a user's own catalogue, not to be touched");
    {
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(precious);
    }

    const QStringList sample = { "vrellindb-catgen", "--out", dir.path() };
    // Exit code 1 is the refusal.
    QCOMPARE(catgen::run(sample), 1);
    QCOMPARE(catgen::run(sample + QStringList({ "--tilesets", "10" })), 1);
    QString error;
    QVERIFY(!catgen::generate(sampleOptions(dir.path()), nullptr, &error));
    QVERIFY2(error.contains("already exists"), qPrintable(error));

    QCOMPARE(readFile(database), precious);
    QCOMPARE(snapshot(dir.path()).keys(), QStringList({ "tarsklevels.db" }));
}

// Plants an old database plus a journal beside it. SQLite looks for a file with that name when
// opening a database, so --force must remove it along with replacing the catalogue.
void TestGenerator::forceReplacesAnExistingCatalogue()
{
    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath("tarsklevels.db");
    {
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        QFile journal(database + "-journal");
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("stale journal that must not be replayed");
    }
    QCOMPARE(catgen::run({ "vrellindb-catgen", "--out", dir.path(), "--tilesets", "5",
                 "--screens-per-tileset", "3", "--force" }),
        0);
    QVERIFY(!QFile::exists(database + "-journal"));
    const DatabaseHandle db = openReadOnly(database);
    QVERIFY(db);
    QCOMPARE(scalar(db.get(), "select count(*) from tilesets"), 5);
    // 5 tilesets with 3 screens each gives 15.
    QCOMPARE(scalar(db.get(), "select count(*) from screens"), 15);
}

// Each row is appended after "--out <folder>"; a lone --screens-per-tileset without --tilesets is
// among the rejected forms.
void TestGenerator::badArgumentsFail_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList({ "--bogus" });
    QTest::newRow("not a number") << QStringList({ "--tilesets", "many" });
    QTest::newRow("negative") << QStringList({ "--tilesets", "-5" });
    QTest::newRow("too many") << QStringList({ "--tilesets", "100000000000" });
    QTest::newRow("screens without tilesets") << QStringList({ "--screens-per-tileset", "2" });
    QTest::newRow("missing value") << QStringList({ "--tilesets" });
    QTest::newRow("stray argument") << QStringList({ "somewhere" });
}

// Every bad argument list must give a nonzero exit and leave the output folder empty.
void TestGenerator::badArgumentsFail()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QStringList full = QStringList({ "vrellindb-catgen", "--out", dir.path() }) + arguments;
    QVERIFY(catgen::run(full) != 0);
    QVERIFY(snapshot(dir.path()).isEmpty());
}

// Runs the built program as a separate process, which is expected one folder above the test
// binary; skipped when it is absent. The first run must succeed. The second, with a different
// count, must exit 1, report "already exists" on stderr and leave the database bytes unchanged.
void TestGenerator::executableRefusesToOverwrite()
{
    const QString program
        = QDir(QCoreApplication::applicationDirPath()).filePath("../vrellindb-catgen");
    if (!QFileInfo(program).isExecutable())
        QSKIP("vrellindb-catgen is not built next to the tests");

    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath("tarsklevels.db");
    QProcess process;
    process.start(program, { "--out", dir.path(), "--tilesets", "20" });
    // Each run gets up to 60 seconds.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QByteArray before = readFile(database);
    QVERIFY(before.startsWith("SQLite format 3"));

    process.start(program, { "--out", dir.path(), "--tilesets", "30" });
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("already exists"));
    QCOMPARE(readFile(database), before);
}

// The exact flag marks images of at most 256 colours, which must round-trip pixel for pixel. The
// 1000-colour image is only checked for transparency and palette size.
void TestGenerator::gifRoundTrips_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("exact");

    // Full 8-bit palettes and long noise fill the code table and force resets.
    QTest::newRow("256 colours noise") << noise(QSize(640, 480), 256, 1) << true;
    QTest::newRow("4 colours noise") << noise(QSize(300, 200), 4, 2) << true;
    QTest::newRow("2 colours") << noise(QSize(17, 9), 2, 3) << true;
    QImage single(1, 1, QImage::Format_ARGB32);
    single.fill(qRgb(10, 20, 30));
    QTest::newRow("one pixel") << single << true;
    QImage flat(1000, 700, QImage::Format_ARGB32);
    flat.fill(qRgb(200, 100, 50));
    QTest::newRow("one colour, long runs") << flat << true;
    QImage holes = noise(QSize(64, 64), 30, 4);
    // Because 7 is odd, (i*7)%64 visits each row once, so every row and every column gets exactly
    // one transparent pixel.
    for (int i = 0; i < 64; ++i)
        holes.setPixel(i, (i * 7) % 64, qRgba(0, 0, 0, 0));
    QTest::newRow("transparent pixels") << holes << true;
    QTest::newRow("more than 256 colours") << noise(QSize(200, 100), 1000, 5) << false;
}

// Pixels below alpha 128 must decode fully transparent. Other pixels must come back as the source
// colour made opaque. The result can never hold more than 256 colours, the most a GIF palette has.
void TestGenerator::gifRoundTrips()
{
    QFETCH(QImage, image);
    QFETCH(bool, exact);

    QByteArray bytes = support::encodeGif(image);
    QVERIFY(bytes.startsWith("GIF89a"));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    const QImage decoded = reader.read().convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(decoded.size(), image.size());

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb source = image.pixel(x, y);
            const QRgb result = decoded.pixel(x, y);
            colours.insert(result);
            if (qAlpha(source) < 128) {
                QCOMPARE(qAlpha(result), 0);
            } else if (exact) {
                QCOMPARE(result, source | 0xff000000u);
            }
        }
    }
    QVERIFY(colours.size() <= 256);
}

// Six rows: one frame, three frames and one interlaced frame, each written compressed and
// uncompressed.
void TestGenerator::gifFramesDecodeAsWritten_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("interlaced");
    QTest::addColumn<bool>("uncompressed");
    for (const bool uncompressed : { false, true }) {
        const char *coding = uncompressed ? "a clear code a pixel" : "compressed";
        QTest::addRow("one frame, %s", coding) << 1 << false << uncompressed;
        QTest::addRow("three frames, %s", coding) << 3 << false << uncompressed;
        QTest::addRow("interlaced, %s", coding) << 1 << true << uncompressed;
    }
}

// Writes indexed frames directly and checks that each decoded pixel is the palette colour of its
// index.
void TestGenerator::gifFramesDecodeAsWritten()
{
    QFETCH(int, frames);
    QFETCH(bool, interlaced);
    QFETCH(bool, uncompressed);

    // 11 rows: every interlaced pass holds some, and no pass is a whole number of blocks.
    support::Gif gif;
    gif.size = QSize(13, 11);
    gif.palette = { qRgb(200, 0, 0), qRgb(0, 150, 0), qRgb(0, 0, 250) };
    for (int frame = 0; frame < frames; ++frame) {
        QByteArray indices;
        for (int pixel = 0; pixel < 13 * 11; ++pixel)
            indices.append(char((pixel / 3 + pixel % 7 + frame) % 3));
        gif.frames.append(indices);
    }
    // A delay is set only for animations.
    gif.delay = frames > 1 ? 10 : 0;
    gif.interlaced = interlaced;
    gif.uncompressed = uncompressed;

    QByteArray bytes = support::writeGif(gif);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    // Frames are read back in order, one per written index list.
    QCOMPARE(reader.imageCount(), frames);
    for (const QByteArray &indices : std::as_const(gif.frames)) {
        const QImage decoded = reader.read().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(decoded.size(), gif.size);
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 13; ++x)
                QCOMPARE(decoded.pixel(x, y), gif.palette.at(indices.at(y * 13 + x)));
        }
    }
}

// Each row holds work that must throw support::Error, the file expected at the start of the
// message (relative to the folder), and texts the message must contain.
void TestGenerator::databaseFailuresNameTheFileAndTheStep_data()
{
    QTest::addColumn<DatabaseWork>("work");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("says");
    using support::Database;
    // Path of a.db inside the test's folder.
    const auto db = [](const QDir &folder) { return folder.filePath("a.db"); };

    QTest::newRow("a folder that does not exist")
        << DatabaseWork([](const QDir &folder) { Database(folder.filePath("none/a.db")); })
        << "none/a.db" << QStringList({ "cannot create the database", "unable to open" });
    QTest::newRow("a missing file opened read-only") << DatabaseWork([db](const QDir &folder) {
        Database(db(folder), Database::Access::ReadOnly);
    }) << "a.db" << QStringList({ "cannot open the database", "unable to open" });
    QTest::newRow("a statement the engine refuses") << DatabaseWork([db](const QDir &folder) {
        // The misspelled keyword makes the engine refuse the statement.
        Database(db(folder)).execute("create tabel t(a)");
    }) << "a.db" << QStringList({ "create tabel t(a)", "syntax error" });
    QTest::newRow("writing a file opened read-only") << DatabaseWork([db](const QDir &folder) {
        // The table is created first through a writable connection, so the later insert fails only
        // because the connection is read-only.
        support::execute(db(folder), "create table t(a)");
        Database(db(folder), Database::Access::ReadOnly).execute("insert into t values (1)");
    }) << "a.db" << QStringList({ "insert into t values (1)", "readonly database" });
    QTest::newRow("a step that breaks a constraint") << DatabaseWork([db](const QDir &folder) {
        Database database(db(folder));
        // The first value goes in through execute; the prepared insert of the same value then
        // breaks the unique constraint on step.
        database.execute("create table t(a unique); insert into t values (1)");
        const catalogue::StatementHandle insert = database.prepare("insert into t values (?1)");
        database.bindInt64(insert.get(), 1, 1);
        database.step(insert.get());
    }) << "a.db" << QStringList({ "insert into t values (?1)", "UNIQUE constraint failed" });
    QTest::newRow("a parameter the statement does not have") << DatabaseWork(
        [db](const QDir &folder) {
            Database database(db(folder));
            const catalogue::StatementHandle select = database.prepare("select :a");
            // The statement has only :a, so binding :b must fail.
            database.bindText(select.get(), ":b", "x");
        }) << "a.db" << QStringList({ "no parameter :b" });
    QTest::newRow("closing with a statement still prepared") << DatabaseWork(
        [db](const QDir &folder) {
            Database database(db(folder));
            const catalogue::StatementHandle select = database.prepare("select 1");
            // The select is still alive when close is called.
            database.close();
        }) << "a.db" << QStringList({ "cannot close the database", "unfinalized statements" });
}

// Runs the work in an empty temporary folder and requires a throw. The message must start with the
// full file path and ": " and contain every expected text, and what() must carry the same message.
void TestGenerator::databaseFailuresNameTheFileAndTheStep()
{
    QFETCH(DatabaseWork, work);
    QFETCH(QString, file);
    QFETCH(QStringList, says);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    try {
        work(folder);
        QFAIL("no failure reported");
    } catch (const support::Error &failure) {
        QVERIFY2(failure.message().startsWith(folder.filePath(file) + ": "),
            qPrintable(failure.message()));
        for (const QString &text : says)
            QVERIFY2(failure.message().contains(text), qPrintable(failure.message()));
        QCOMPARE(QString::fromStdString(failure.what()), failure.message());
    }
}

void TestGenerator::brokenSampleRowsNameTheBadField_data()
{
    QTest::addColumn<QByteArray>("document"); // empty: the built-in rows with one value replaced
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("replacement");
    QTest::addColumn<QString>("says");

    // Undefined as a replacement means the value at the path is deleted.
    const QJsonValue keep(QJsonValue::Undefined); // removes the value
    QTest::newRow("not JSON") << QByteArray("{\"authors\": [") << "" << keep << "is not JSON";
    QTest::newRow("a list at the top")
        << QByteArray("[]") << "" << keep << "the document is not an object";
    QTest::newRow("no authors") << QByteArray() << "authors" << keep << "sample.authors is missing";
    QTest::newRow("a tileset list that is an object")
        << QByteArray() << "tilesets" << QJsonValue(QJsonObject())
        << "sample.tilesets is not a list";
    QTest::newRow("an author that is a text") << QByteArray() << "authors/2" << QJsonValue("Mira")
                                              << "sample.authors[2] is not an object";
    QTest::newRow("a fractional uid") << QByteArray() << "authors/1/uid" << QJsonValue(1.5)
                                      << "sample.authors[1].uid is not a whole number";
    QTest::newRow("a NULL author name")
        << QByteArray() << "authors/0/name" << QJsonValue(QJsonValue::Null)
        << "sample.authors[0].name is not a text";
    QTest::newRow("a hue written as text")
        << QByteArray() << "themes/Green/sky" << QJsonValue("200")
        << "sample.themes.Green.sky is not a whole number";
    QTest::newRow("a theme without value")
        << QByteArray() << "themes/Sea/value" << keep << "sample.themes.Sea.value is missing";
    QTest::newRow("an unknown theme") << QByteArray() << "tilesets/0/theme" << QJsonValue("Plaid")
                                      << "sample.tilesets[0].theme names the theme \"Plaid\"";
    QTest::newRow("a masksum ending in capitals")
        << QByteArray() << "tilesets/4/masksum" << QJsonValue("CRLF")
        << "sample.tilesets[4].masksum is \"CRLF\", not crlf, bare or null";
    QTest::newRow("no filename") << QByteArray() << "tilesets/22/filename" << keep
                                 << "sample.tilesets[22].filename is missing";
    QTest::newRow("a screen without path")
        << QByteArray() << "tilesets/0/screens/1" << QJsonValue(QJsonArray({ "Stair" }))
        << "sample.tilesets[0].screens[1] is not a [name, path] pair of texts";
}

// Rows with their own document are parsed as given. For the others, the built-in resource is
// loaded, checked to parse into 32 tilesets, then edited at one path. Parsing must throw with the
// common prefix and a message naming the bad field.
void TestGenerator::brokenSampleRowsNameTheBadField()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, path);
    QFETCH(QJsonValue, replacement);
    QFETCH(QString, says);

    if (document.isEmpty()) {
        QFile builtIn(":/catgen/samplecatalogue.json");
        QVERIFY2(builtIn.open(QIODevice::ReadOnly), qPrintable(builtIn.errorString()));
        const QJsonValue rows = QJsonDocument::fromJson(builtIn.readAll()).object();
        // The untouched rows read cleanly, so the failure below comes from the one replacement.
        QCOMPARE(qint64(catgen::parseSampleContent(QJsonDocument(rows.toObject()).toJson())
                            .tilesets.size()),
            kSampleTilesets);
        // The slash-separated path becomes the key and index steps for replacedAt.
        document
            = QJsonDocument(replacedAt(rows, path.split('/'), replacement).toObject()).toJson();
    }
    try {
        catgen::parseSampleContent(document);
        QFAIL("no failure reported");
    } catch (const support::Error &failure) {
        QVERIFY2(failure.message().startsWith("the sample catalogue's rows are broken: "),
            qPrintable(failure.message()));
        QVERIFY2(failure.message().contains(says), qPrintable(failure.message()));
    }
}

VRELLINDB_TEST_MAIN(TestGenerator)
#include "tst_generator.moc"
