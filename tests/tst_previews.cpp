// Following the current tileset and screen through the window: the tileset preview, the detail
// boxes, the remembered image path, the screens list, the screen preview, and editing the screens
// list in memory.
#include "fixtures.h"
#include "picturebytes.h"

#include "app/layout/formlayout.h"
#include "app/vrellindbunit.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImageWriter>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <tuple>

using fixtures::DialogAnswerer;

namespace {

using picturebytes::encode;
using picturebytes::halves;
using picturebytes::solid;

// Drives the main window, TVrellinDBForm, through a catalogue and picture files made afresh for
// each test, and checks what its previews, detail boxes, screens list and dialogs then show. Each
// test writes its pictures into a temporary folder, fills the catalogue with SQL inserts after the
// schema, makes that folder the working directory so the stored relative filenames resolve there,
// shows the window and moves through the grids with keys, wheel turns or clicks. Dialogs are
// caught by a DialogAnswerer created before the form, so the tests can count them and read their
// texts. init gives every test run a new folder and cleanup removes it, so no file or catalogue is
// carried from one data row to the next. Several tests hash the catalogue file before and after,
// to show that browsing and screen edits leave it byte for byte unchanged.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kGreen = 0xff00ff00;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kYellow = 0xffffff00;
constexpr QRgb kCyan = 0xff00ffff;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kGrey = 0xff808080;
constexpr QRgb kNone = 0; // no picture expected

// Red and blue blocks of uneven sizes, so that a scaled or shifted drawing cannot match.
QImage blocks(QSize size)
{
    // Pixel (x, y) is red when x / 7 + y / 5 is odd and blue when it is even: (0,0) is blue, (7,0)
    // red, (7,5) blue again, so columns 7 wide and rows 5 tall alternate.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x / 7 + y / 5) % 2 ? kRed : kBlue);
    }
    return image;
}

// A single 16x16 frame with a two-entry palette: palette index 0 (left) fills columns 0 to 7 and
// index 1 (right) fills columns 8 to 15, matching the halves pictures that the other formats use.
QByteArray halvesGif(QRgb left, QRgb right)
{
    QByteArray indices;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x)
            indices.append(char(x < 8 ? 0 : 1));
    }
    return picturebytes::gif(QSize(16, 16), { left, right }, { indices });
}

// Compares only the red, green and blue channels, each within the tolerance, and ignores alpha;
// with the default 0 the colours must match exactly, and with 8 a grey of 0x88 still passes for
// 0x80.
bool nearColour(QRgb actual, QRgb expected, int tolerance = 0)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance
        && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

// Base-16 text of the whole ARGB value for failure messages; there is no zero padding, so kNone
// prints as "0".
QString hex(QRgb colour)
{
    return QString::number(colour, 16);
}

// Makes an SQL string literal: the text is wrapped in single quotes and each embedded quote is
// doubled, so "it's" becomes 'it''s' and a filename with a quote cannot end the literal early.
QByteArray sqlText(const QString &text)
{
    return "'" + text.toUtf8().replace("'", "''") + "'";
}

// Reads the display text of column 0 in every model row: the author names for the tileset grid,
// the screen names for the screens grid.
QStringList gridRows(const widgets::DBGrid &grid)
{
    QStringList rows;
    const QAbstractItemModel *model = grid.model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

// What the screen preview shows at its top-left pixel, or kNone when it is blank.
QRgb screenColour(TVrellinDBForm &form)
{
    // kNone is 0, which no opaque pixel equals, so a blank preview can be told apart from one
    // drawn in black.
    if (form.Image1.picture().isNull())
        return kNone;
    // grab() renders the widget as it is drawn, so the colour reflects scaling and placement, not
    // the stored picture.
    return form.Image1.grab().toImage().pixel(0, 0);
}

QRgb tilesetColour(TVrellinDBForm &form)
{
    // Same check as screenColour, for the tileset preview: a null picture gives kNone, else the
    // drawn top-left pixel.
    if (form.imTileset.picture().isNull())
        return kNone;
    return form.imTileset.grab().toImage().pixel(0, 0);
}

void turnWheel(widgets::DBGrid &grid, int steps)
{
    // The wheel events go to the viewport centre, where the cells are, rather than to the grid
    // widget itself.
    QWidget *viewport = grid.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // One event per step, each a single notch of 120; a positive count turns the wheel towards the
    // user (negative y delta), which the tests expect to move the current row down.
    for (int i = 0; i < qAbs(steps); ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(),
            QPoint(0, steps > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
            false);
        QApplication::sendEvent(viewport, &wheel);
    }
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Keys go to whatever widget holds the focus at that moment, so they follow focus into a cell
    // editor or out of the grid.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void type(const QString &text)
{
    // One key click per character through toLatin1, so only Latin-1 text can be typed this way.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void clickRow(widgets::DBGrid &grid, int row)
{
    // Clicks the centre of the row's first cell in the viewport, which both moves the current row
    // and gives the grid the focus.
    const QRect cell = grid.visualRect(grid.model()->index(row, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

// Each private slot is a Qt Test function; those ending in _data build the table that the function
// of the same name is run once per row of.
class TestPreviews : public QObject
{
    Q_OBJECT

private:
    // Recreated by init and dropped by cleanup, so every run gets its own empty folder.
    std::unique_ptr<QTemporaryDir> mDir;

    // An absolute path inside the temporary folder, used both for writing files and for naming
    // them to QFile.
    QString path(const QString &name) const { return mDir->filePath(name); }
    // The catalogue file that catalogue() fills and whose hash several tests compare before and
    // after the window is used.
    QString db() const { return path(QStringLiteral("tarsklevels.db")); }
    // When QVERIFY2 or QCOMPARE fails here, only this helper returns; the failure is still
    // recorded for the running test.
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // The schema is always prepended, so with empty inserts the catalogue holds only empty tables.
    void catalogue(const QByteArray &inserts) const
    {
        fixtures::execSql(db(), QByteArray(fixtures::kSchema) + inserts);
    }
    // Waiting for activation matters because the keyboard tests depend on the window holding the
    // focus.
    static bool showWindow(TVrellinDBForm &form)
    {
        form.show();
        return QTest::qWaitForWindowActive(&form);
    }

private slots:
    // With VRELLINDB_EXPECT_DPI set, a run that finds another logical DPI fails at once instead of
    // testing different sizes, since some expectations below depend on the DPI.
    void initTestCase()
    {
        const QByteArray expected = qgetenv("VRELLINDB_EXPECT_DPI");
        if (!expected.isEmpty())
            QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), expected.toDouble());
    }
    void init()
    {
        // Created per test run; an invalid folder stops the run before any file is written.
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(mDir->isValid());
    }
    void cleanup() { mDir.reset(); }

    // The first tileset is always a green 24x10 first.png; each row decides only the second
    // tileset's file and what the window must show after moving onto it.
    void tilesetPicture_data()
    {
        QTest::addColumn<QString>("name"); // the stored filename of the second tileset
        QTest::addColumn<QString>("setup"); // file, folder, missing, link, broken link
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome"); // shown, cleared, failed
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<QString>("message");

        // Left half red, right half blue; the shown rows check pixel (0,0) against the left colour
        // and (15,15) against the right, and expect a 16x16 picture.
        const QImage colours = halves(kRed, kBlue);
        const QByteArray png = encode(colours, "png");
        // The cursor file is built as an icon and then has its directory type byte changed, so
        // apart from that byte it holds the icon's data.
        QByteArray cur = encode(colours, "ico");
        cur[2] = 2; // the icon directory's type: cursor
        // The decoder's message for a file whose data cannot be decoded, expected in the error
        // dialog.
        const QString unreadable = QStringLiteral("Unable to read image data");

        // A "file" row that must show the picture, with no dialog and an empty message; tolerance
        // is the allowed per-channel difference.
        const auto shown = [](const char *row, const QString &name, const QByteArray &bytes,
                               QRgb left, QRgb right, int tolerance = 0) {
            QTest::newRow(row) << name << "file" << bytes << "shown" << left << right << tolerance
                               << QString();
        };
        shown("bmp", "a.bmp", encode(colours, "bmp"), kRed, kBlue);
        shown("xpm", "a.xpm", encode(colours, "xpm"), kRed, kBlue);
        shown("png", "a.png", png, kRed, kBlue);
        shown("pbm", "a.pbm", encode(halves(kBlack, kWhite), "pbm"), kBlack, kWhite);
        shown("pgm", "a.pgm", encode(halves(kGrey, kWhite), "pgm"), kGrey, kWhite);
        shown("ppm", "a.ppm", encode(colours, "ppm"), kRed, kBlue);
        shown("ico", "a.ico", encode(colours, "ico"), kRed, kBlue);
        shown("icns", "a.icns", encode(colours, "icns"), kRed, kBlue);
        shown("cur", "a.cur", cur, kRed, kBlue);
        // All four JPEG extensions get the same JPEG bytes; the tolerance of 24 allows for lossy
        // compression.
        for (const char *extension : { "jpeg", "jpg", "jpe", "jfif" })
            shown(extension, QStringLiteral("a.") + extension, encode(colours, "jpeg"), kRed, kBlue,
                24);
        shown("tif", "a.tif", encode(colours, "tiff"), kRed, kBlue);
        shown("tiff", "a.tiff", encode(colours, "tiff"), kRed, kBlue);
        shown("gif", "a.gif", halvesGif(kRed, kBlue), kRed, kBlue);
        // Upper-case extensions must be accepted as well as lower-case ones.
        shown("upper-case PNG", "A.PNG", png, kRed, kBlue);
        shown("upper-case GIF", "A.GIF", halvesGif(kRed, kBlue), kRed, kBlue);
        // Without an extension the format must come from the content, both for PNG and GIF.
        shown("png content, no extension", "picture", png, kRed, kBlue);
        shown("gif content, no extension", "animation", halvesGif(kRed, kBlue), kRed, kBlue);
        // The stored name holds subfolders; tilesetPicture creates tiles/sub before writing.
        shown("in a folder", "tiles/sub/a.png", png, kRed, kBlue);
        // link.png is a symbolic link to target.png, which holds the PNG bytes; setup "link"
        // writes both.
        QTest::newRow("working symlink")
            << "link.png"
            << "link" << png << "shown" << kRed << kBlue << 0 << QString();

        // A "failed" row must give one critical dialog with the message and leave the first
        // tileset's picture and details in place.
        const auto failed = [](const char *row, const QString &name, const QByteArray &bytes,
                                const QString &message) {
            QTest::newRow(row) << name << "file" << bytes << "failed" << kNone << kNone << 0
                               << message;
        };
        // With no extension and content no decoder recognises, the message is about the format.
        failed(
            "garbage, no extension", "garbage", "not a picture at all\n", "Unknown picture format");
        // Valid PNG bytes under .txt are refused by extension alone, so an extension that is
        // present decides before the content is looked at.
        failed("unknown extension", "a.txt", png, "Unknown picture extension");
        // PNG bytes named .jpg reach the JPEG decoder and fail there: the extension, not the
        // content, chooses the decoder.
        failed("png named jpg", "a.jpg", png, unreadable);
        // Dropping the last 20 bytes leaves a PNG that starts well but cannot be decoded.
        failed("truncated png", "a.png", png.left(png.size() - 20), unreadable);

        // A "cleared" row writes no bytes; the preview must end up empty with no dialog while the
        // details move to the second tileset.
        const auto cleared = [](const char *row, const QString &name, const QString &setup) {
            QTest::newRow(row) << name << setup << QByteArray() << "cleared" << kNone << kNone << 0
                               << QString();
        };
        // A folder carrying a picture's name is treated like an absent file, not like an
        // unreadable one.
        cleared("folder named like a picture", "folder.png", "folder");
        cleared("missing file", "missing.png", "missing");
        // A missing file is cleared silently even when its extension is unknown, so the file is
        // looked for before the extension is judged.
        cleared("missing, unknown extension", "missing.txt", "missing");
        // The link points at nowhere.png, which is never written.
        cleared("broken symlink", "broken.png", "broken link");
    }
    void tilesetPicture()
    {
        QFETCH(QString, name);
        QFETCH(QString, setup);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        QFETCH(int, tolerance);
        QFETCH(QString, message);

        // 24x10 is wider and taller than the 16x16 pictures, so its pixel (23,9) can only be green
        // if the first picture is still drawn.
        const QImage first = solid(QSize(24, 10), kGreen);
        write("first.png", encode(first, "png"));
        // Made for every row so that the "in a folder" row can write into it.
        QVERIFY(QDir(mDir->path()).mkpath("tiles/sub"));
        // The "missing" setup falls through every branch and writes nothing.
        if (setup == "file") {
            write(name, bytes);
        } else if (setup == "folder") {
            QVERIFY(QDir(mDir->path()).mkdir(name));
        } else if (setup == "link") {
            write("target.png", bytes);
            // The link's target is the relative name target.png, resolved next to the link inside
            // the temporary folder.
            QVERIFY(QFile::link("target.png", path(name)));
        } else if (setup == "broken link") {
            QVERIFY(QFile::link("nowhere.png", path(name)));
        }
        // Quoted through sqlText, so any stored name becomes a valid literal.
        const QByteArray second = sqlText(name);
        // Tileset 1 by Ann has one screen, tileset 2 by Bob has two; the first value of a screen
        // row is the tileset id it belongs to, and the empty screen filenames keep the screen
        // preview out of this test.
        catalogue("insert into authors values (1,'Ann'),(2,'Bob');"
                  "insert into tilesets values (1,1,'First','first.png','c1','m1'),"
                  " (2,2,'Second',"
            + second
            + ",'c2','m2');"
              "insert into screens values (1,'s1',''),(2,'s2a',''),(2,'s2b','');");

        // The stored filenames are relative, and they resolve against the temporary folder made
        // the working directory here.
        fixtures::WorkingDirectory cwd(mDir->path());
        // Declared before the form, so dialogs shown while the form is built and loads its first
        // row are caught too.
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));

        // At start-up the first row loads.
        QCOMPARE(
            form.imTileset.picture(), first.convertToFormat(form.imTileset.picture().format()));
        QCOMPARE(form.leNameAuthor.text(), QStringLiteral("Ann"));
        QCOMPARE(form.leNameTileset.text(), QStringLiteral("First"));
        QCOMPARE(form.fileName(), QByteArray("first.png"));
        QCOMPARE(gridRows(form.DBGrid2), QStringList { "s1" });
        QVERIFY(answerer.seen().empty());

        // The key goes to the tileset grid, moving its current row from 0 to 1 (the second
        // tileset).
        form.DBGrid1.setFocus();
        QTest::keyClick(&form.DBGrid1, Qt::Key_Down);
        QCOMPARE(form.SQLQuery1.currentRow(), 1);
        // Grabbed once after the move; every branch below reads its pixels.
        const QImage drawn = form.imTileset.grab().toImage();

        // A failed load leaves the current row at 1 but every box, the file name and the screens
        // list still showing the first tileset.
        if (outcome == "failed") {
            QCOMPARE(answerer.texts(), QStringList { fixtures::errorText(message) });
            QCOMPARE(answerer.seen().front().icon, QMessageBox::Critical);
            QCOMPARE(form.imTileset.picture().size(), first.size());
            QVERIFY2(nearColour(drawn.pixel(23, 9), kGreen), qPrintable(hex(drawn.pixel(23, 9))));
            QCOMPARE(form.leNameAuthor.text(), QStringLiteral("Ann"));
            QCOMPARE(form.leNameTileset.text(), QStringLiteral("First"));
            QCOMPARE(form.fileName(), QByteArray("first.png"));
            QCOMPARE(gridRows(form.DBGrid2), QStringList { "s1" });
            return;
        }

        // The dialog texts are joined into the failure message so an unexpected dialog is named.
        QVERIFY2(answerer.seen().empty(), qPrintable(answerer.texts().join('|')));
        QCOMPARE(form.leNameAuthor.text(), QStringLiteral("Bob"));
        QCOMPARE(form.leNameTileset.text(), QStringLiteral("Second"));
        QCOMPARE(form.fileName(), name.toUtf8());
        QCOMPARE(gridRows(form.DBGrid2), (QStringList { "s2a", "s2b" }));
        // Shown rows expect the new picture at its own 16x16 size, with both halves at their
        // place.
        if (outcome == "shown") {
            QCOMPARE(form.imTileset.picture().size(), QSize(16, 16));
            QVERIFY2(
                nearColour(drawn.pixel(0, 0), left, tolerance), qPrintable(hex(drawn.pixel(0, 0))));
            QVERIFY2(nearColour(drawn.pixel(15, 15), right, tolerance),
                qPrintable(hex(drawn.pixel(15, 15))));
        } else {
            // A cleared preview must hold no picture and must not still draw the first tileset's
            // green.
            QVERIFY(form.imTileset.picture().isNull());
            QVERIFY(!nearColour(drawn.pixel(0, 0), kGreen, 40));
        }
    }

    // Both an empty text and NULL are tried as the second tileset's filename.
    void emptyFilename_data()
    {
        QTest::addColumn<QByteArray>("filename"); // SQL value
        QTest::newRow("empty text") << QByteArray("''");
        QTest::newRow("null") << QByteArray("NULL");
    }
    void emptyFilename()
    {
        QFETCH(QByteArray, filename);
        write("first.png", encode(solid(QSize(24, 10), kGreen), "png"));
        catalogue("insert into authors values (1,'Ann'),(2,'Bob');"
                  "insert into tilesets values (1,1,'First','first.png','c1','m1'),"
                  " (2,2,'Second',"
            + filename
            + ",'c2','m2');"
              "insert into screens values (1,'s1',''),(2,'s2','');");
        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        // The first tileset loads its green picture at start-up, so the later kNone proves the
        // preview was cleared.
        QCOMPARE(tilesetColour(form), kGreen);

        form.DBGrid1.setFocus();
        QTest::keyClick(&form.DBGrid1, Qt::Key_Down);

        // The grid shows the author and name; the boxes stay empty.
        QCOMPARE(form.DBGrid1.model()->index(1, 0).data().toString(), QStringLiteral("Bob"));
        QCOMPARE(form.DBGrid1.model()->index(1, 1).data().toString(), QStringLiteral("Second"));
        // Unlike a missing file, which still shows the second row's author and name, an empty
        // filename leaves the boxes and the file name empty, while the grid and screens list
        // follow the row.
        QCOMPARE(form.leNameAuthor.text(), QString());
        QCOMPARE(form.leNameTileset.text(), QString());
        QCOMPARE(form.fileName(), QByteArray());
        QCOMPARE(tilesetColour(form), kNone);
        QCOMPARE(gridRows(form.DBGrid2), QStringList { "s2" });
        QVERIFY(answerer.seen().empty());
    }

    // Only one tileset exists, so each row tests what the window shows for the row loaded at
    // start-up.
    void startUp_data()
    {
        QTest::addColumn<QByteArray>("firstRow"); // the first tileset's filename, SQL
        QTest::addColumn<QString>("outcome"); // picture, placeholder, cleared
        QTest::addColumn<QString>("message");
        QTest::newRow("picture") << QByteArray("'first.png'") << "picture" << QString();
        QTest::newRow("undecodable") << QByteArray("'bad.png'") << "placeholder"
                                     << "Unable to read image data";
        QTest::newRow("missing file") << QByteArray("'missing.png'") << "cleared" << QString();
        QTest::newRow("empty filename") << QByteArray("''") << "cleared" << QString();
    }
    void startUp()
    {
        QFETCH(QByteArray, firstRow);
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        write("first.png", encode(solid(QSize(24, 10), kGreen), "png"));
        // Text under a .png name: its decode fails, which gives the placeholder row.
        write("bad.png", "not a png");
        catalogue("insert into authors values (1,'Ann');"
                  "insert into tilesets values (1,1,'First',"
            + firstRow + ",'c1','m1');");

        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));

        const QImage drawn = form.imTileset.grab().toImage();
        if (outcome == "picture") {
            // At start-up the 24x10 picture is drawn at its own size, green from the top-left.
            QCOMPARE(drawn.pixel(0, 0), kGreen);
            QCOMPARE(form.imTileset.picture().size(), QSize(24, 10));
        } else if (outcome == "placeholder") {
            // The placeholder's second square of its top row.
            QCOMPARE(form.imTileset.picture(), layout::placeholderPicture());
            QCOMPARE(drawn.pixel(30, 5), qRgb(0x40, 0x5a, 0x64));
            // After a failed decode at start-up the author box and file name stay empty, even
            // though the placeholder is shown.
            QCOMPARE(form.leNameAuthor.text(), QString());
            QCOMPARE(form.fileName(), QByteArray());
        } else {
            QVERIFY(form.imTileset.picture().isNull());
            // The cleared rows must not draw the placeholder's colour where the placeholder would
            // have it.
            QVERIFY(drawn.pixel(30, 5) != qRgb(0x40, 0x5a, 0x64));
        }
        // Only the undecodable row expects a dialog, and exactly one.
        QCOMPARE(answerer.texts(),
            message.isEmpty() ? QStringList() : QStringList { fixtures::errorText(message) });
    }

    // The tileset preview must draw its picture one to one from the top-left, whatever the
    // picture's size and the DPI.
    void tilesetDrawnUnscaled_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("384x192 leaves a band") << QSize(384, 192);
        QTest::newRow("larger is clipped") << QSize(900, 500);
        QTest::newRow("small") << QSize(50, 30);
    }
    void tilesetDrawnUnscaled()
    {
        QFETCH(QSize, size);
        // The uneven blocks make any scaling or shift change some pixel.
        const QImage picture = blocks(size);
        write("t.png", encode(picture, "png"));
        catalogue("insert into authors values (1,'Ann');"
                  "insert into tilesets values (1,1,'T','t.png','c','m');");
        fixtures::WorkingDirectory cwd(mDir->path());
        TVrellinDBForm form;
        QVERIFY(showWindow(form));

        const QImage drawn = form.imTileset.grab().toImage();
        // The drawn area is 384x202 logical pixels scaled by the window's DPI, independent of the
        // picture's size.
        QCOMPARE(
            drawn.size(), QSize(layout::scaled(384, form.dpi()), layout::scaled(202, form.dpi())));
        // At the picture's own pixels from the top-left corner, at any DPI; nothing beyond it
        // (at 96 DPI a 384x192 picture leaves rows 192 to 201 to the background).
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb p = drawn.pixel(x, y);
                // Inside the picture each pixel must equal the picture's own; outside, neither
                // block colour may appear: with the 50x30 picture, pixel (60,10) must be
                // background.
                const bool inside = x < size.width() && y < size.height();
                if (inside ? p != picture.pixel(x, y) : (p == kRed || p == kBlue))
                    QFAIL(
                        qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(hex(p))));
            }
        }
    }

    // The screen preview is 600x240 at 96 DPI and 900x360 at 144; a larger picture is shrunk
    // keeping its aspect ratio, and a smaller one is never enlarged. At 96 DPI, 1200x480 shrinks
    // by 0.5 to 600x240 and 600x300 by min(1, 0.8) to 480x240; at 144 DPI, 600x300 stays as it is
    // rather than growing to 720x360, and 100x960 shrinks by 0.375 to 37x360.
    void screenShrunkToFit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("at96");
        QTest::addColumn<QSize>("at144");
        QTest::newRow("1200x480") << QSize(1200, 480) << QSize(600, 240) << QSize(900, 360);
        QTest::newRow("300x120") << QSize(300, 120) << QSize(300, 120) << QSize(300, 120);
        QTest::newRow("600x300") << QSize(600, 300) << QSize(480, 240) << QSize(600, 300);
        QTest::newRow("tall 100x960") << QSize(100, 960) << QSize(25, 240) << QSize(37, 360);
    }
    void screenShrunkToFit()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, at96);
        QFETCH(QSize, at144);
        // A readable tileset picture is needed for the first row to load, and with it its screen.
        write("t.png", encode(solid(QSize(4, 4), kGreen), "png"));
        write("screen.png", encode(solid(size, kBlue), "png"));
        catalogue("insert into authors values (1,'Ann');"
                  "insert into tilesets values (1,1,'T','t.png','c','m');"
                  "insert into screens values (1,'s','screen.png');");
        fixtures::WorkingDirectory cwd(mDir->path());
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        QSize expected;
        // The preview's own size is checked first, as the expected picture sizes are worked out
        // from it; other DPIs are skipped.
        if (form.dpi() == 96) {
            expected = at96;
            QCOMPARE(form.Image1.size(), QSize(600, 240));
        } else if (form.dpi() == 144) {
            expected = at144;
            QCOMPARE(form.Image1.size(), QSize(900, 360));
        } else {
            QSKIP("Expectations are written for 96 and 144 DPI");
        }

        const QImage drawn = form.Image1.grab().toImage();
        const auto at = [&drawn](int x, int y) { return hex(drawn.pixel(x, y)); };
        const int w = expected.width();
        const int h = expected.height();
        // The drawn picture's first and last pixels must be blue within 8, allowing for smoothing
        // at the edges.
        QVERIFY2(nearColour(drawn.pixel(0, 0), kBlue, 8), qPrintable(at(0, 0)));
        QVERIFY2(nearColour(drawn.pixel(w - 1, h - 1), kBlue, 8), qPrintable(at(w - 1, h - 1)));
        // One pixel past the expected width or height must clearly differ from blue, which proves
        // the drawn size and its top-left placement.
        if (w < drawn.width())
            QVERIFY2(!nearColour(drawn.pixel(w, 0), kBlue, 64), qPrintable(at(w, 0)));
        if (h < drawn.height())
            QVERIFY2(!nearColour(drawn.pixel(0, h), kBlue, 64), qPrintable(at(0, h)));
    }

    // Every step is tried once with the wheel and once with arrow keys.
    void chainFollowsTilesetList_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("keys") << "keys";
    }
    void chainFollowsTilesetList()
    {
        QFETCH(QString, gesture);
        write("red.png", encode(solid(QSize(20, 10), kRed), "png"));
        write("green.png", encode(solid(QSize(20, 10), kGreen), "png"));
        write("blue.png", encode(solid(QSize(20, 10), kBlue), "png"));
        write("shot1.png", encode(solid(QSize(40, 20), kYellow), "png"));
        write("shot2.png", encode(solid(QSize(40, 20), kCyan), "png"));
        // Tileset 20 has no screens; tileset 30's first screen has an empty filename, so its
        // screen preview stays blank although b2 has a picture.
        catalogue("insert into authors values (1,'Ann'),(2,'Bob'),(3,'Cy');"
                  "insert into tilesets values (10,1,'Red','red.png','c','m'),"
                  " (20,2,'Green','green.png','c','m'),(30,3,'Blue','blue.png','c','m');"
                  "insert into screens values (10,'r1','shot1.png'),(10,'r2','shot2.png'),"
                  " (30,'b1',''),(30,'b2','shot1.png');");
        // The block below ends the form's life before the second hash is taken.
        const QByteArray before = fixtures::fileHash(db());
        {
            fixtures::WorkingDirectory cwd(mDir->path());
            DialogAnswerer answerer;
            TVrellinDBForm form;
            QVERIFY(showWindow(form));
            form.DBGrid1.setFocus();
            // A positive direction moves down one row, a negative one up one row.
            const auto step = [&](int direction) {
                if (gesture == "wheel")
                    turnWheel(form.DBGrid1, direction);
                else
                    QTest::keyClick(&form.DBGrid1, direction > 0 ? Qt::Key_Down : Qt::Key_Up);
            };
            // What one tileset row must show: preview colour, author, name, file name, screens
            // list and screen preview colour.
            struct Shown
            {
                QRgb tileset;
                QString author, name;
                QByteArray file;
                QStringList screens;
                QRgb screen;
            };
            const Shown rows[] = {
                { kRed, "Ann", "Red", "red.png", { "r1", "r2" }, kYellow },
                { kGreen, "Bob", "Green", "green.png", {}, kNone },
                { kBlue, "Cy", "Blue", "blue.png", { "b1", "b2" }, kNone },
            };
            // QVERIFY2 inside the lambda returns only from the lambda, so the caller checks
            // currentTestFailed before going on.
            const auto check = [&](int row, const char *when) {
                const Shown &s = rows[row];
                const QByteArray where = when + QByteArray(" at row ") + QByteArray::number(row);
                QVERIFY2(form.SQLQuery1.currentRow() == row, where);
                QVERIFY2(tilesetColour(form) == s.tileset,
                    where + ' ' + hex(tilesetColour(form)).toLatin1());
                QVERIFY2(form.leNameAuthor.text() == s.author, where);
                QVERIFY2(form.leNameTileset.text() == s.name, where);
                QVERIFY2(form.fileName() == s.file, where);
                QVERIFY2(gridRows(form.DBGrid2) == s.screens, where);
                QVERIFY2(screenColour(form) == s.screen,
                    where + ' ' + hex(screenColour(form)).toLatin1());
            };
            check(0, "start");
            // A step up right after the load reports nothing: the picture is not read again.
            QVERIFY(QFile::remove(path("red.png")));
            step(-1);
            check(0, "up at the top");
            // Written back so that the later return to row 0 finds its picture.
            write("red.png", encode(solid(QSize(20, 10), kRed), "png"));
            step(1);
            check(1, "down");
            step(1);
            check(2, "down");
            // The steps past the end need the current row to be the last one; stop if it is not.
            if (QTest::currentTestFailed())
                return;

            // The first step past the end reports the row again, so its picture is read again;
            // the next one reports nothing.
            QVERIFY(QFile::remove(path("blue.png")));
            // The repeated report re-reads the picture, finds blue.png gone and clears the
            // preview, while the file name still shows blue.png.
            step(1);
            QCOMPARE(tilesetColour(form), kNone);
            QCOMPARE(form.fileName(), QByteArray("blue.png"));
            write("blue.png", encode(solid(QSize(20, 10), kBlue), "png"));
            // blue.png exists again, but the preview stays empty: this step re-reads nothing.
            step(1);
            QCOMPARE(tilesetColour(form), kNone);

            // Moving back up reads rows 1 and 0 afresh; red.png is there again, so row 0 shows red
            // and its yellow screen.
            step(-1);
            check(1, "up");
            step(-1);
            check(0, "up");
            // Missing tileset pictures clear the preview without any dialog.
            QVERIFY(answerer.seen().empty());
        }
        QCOMPARE(fixtures::fileHash(db()), before);
    }

    // Typing, Insert, Ctrl+Delete and F2 in the tileset grid must open no editor, ask nothing,
    // leave the query in Browse and change neither rows nor file.
    void tilesetGridReadOnly()
    {
        write("t.png", encode(solid(QSize(4, 4), kGreen), "png"));
        catalogue("insert into authors values (1,'Ann'),(2,'Bob');"
                  "insert into tilesets values (1,1,'One','t.png','c','m'),"
                  " (2,2,'Two','t.png','c','m');");
        const QByteArray before = fixtures::fileHash(db());
        {
            fixtures::WorkingDirectory cwd(mDir->path());
            DialogAnswerer answerer;
            TVrellinDBForm form;
            QVERIFY(showWindow(form));
            clickRow(form.DBGrid1, 0);
            QCOMPARE(QApplication::focusWidget(), &form.DBGrid1);
            type("xyz");
            press(Qt::Key_Insert);
            press(Qt::Key_Delete, Qt::ControlModifier);
            press(Qt::Key_F2);
            QVERIFY(!form.DBGrid1.editorOpen());
            QCOMPARE(QApplication::focusWidget(), &form.DBGrid1);
            QVERIFY(answerer.seen().empty());
            QCOMPARE(form.SQLQuery1.state(), catalogue::Query::State::Browse);
            QCOMPARE(gridRows(form.DBGrid1), (QStringList { "Ann", "Bob" }));
            QCOMPARE(form.leNameAuthor.text(), QStringLiteral("Ann"));
        }
        QCOMPARE(fixtures::fileHash(db()), before);
    }

    // "catalogue" starts with no tilesets at all; "search" starts with one and types a search that
    // matches none.
    void emptyTilesetList_data()
    {
        QTest::addColumn<QString>("how"); // empty catalogue, or a search that matches nothing
        QTest::addColumn<QByteArray>("screens");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("empty catalogue") << "catalogue" << QByteArray() << QStringList();
        QTest::newRow("search matches nothing") << "search" << QByteArray() << QStringList();
        // The screens of the empty tileset id are the ones listed then.
        QTest::newRow("search, screen without tileset")
            << "search" << QByteArray("insert into screens values ('','orphan','');")
            << QStringList { "orphan" };
    }
    void emptyTilesetList()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, screens);
        QFETCH(QStringList, listed);
        write("t.png", encode(solid(QSize(4, 4), kGreen), "png"));
        write("shot.png", encode(solid(QSize(4, 4), kYellow), "png"));
        // For an empty catalogue only the given screens SQL follows the schema, which here is
        // empty.
        catalogue(how == "catalogue" ? screens
                                     : "insert into authors values (1,'Ann');"
                                       "insert into tilesets values (1,1,'T','t.png','c','m');"
                                       "insert into screens values (1,'s','shot.png');"
                    + screens);
        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        // Before the search the single tileset and its screen show, so the empty state after it is
        // a change.
        if (how == "search") {
            QCOMPARE(tilesetColour(form), kGreen);
            QCOMPARE(screenColour(form), kYellow);
            // "zzz" typed into the search box must leave the tileset grid without rows.
            QTest::keyClicks(&form.LabeledEdit1, "zzz");
        }
        QCOMPARE(form.DBGrid1.model()->rowCount(), 0);
        QVERIFY(form.imTileset.picture().isNull());
        QCOMPARE(form.leNameAuthor.text(), QString());
        QCOMPARE(form.leNameTileset.text(), QString());
        QCOMPARE(form.fileName(), QByteArray());
        QCOMPARE(gridRows(form.DBGrid2), listed);
        QCOMPARE(screenColour(form), kNone);
        QVERIFY(answerer.seen().empty());
    }

    void screenPreview_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("keys") << "keys";
    }
    void screenPreview()
    {
        QFETCH(QString, gesture);
        write("t.png", encode(solid(QSize(4, 4), kGreen), "png"));
        write("shot1.png", encode(solid(QSize(40, 20), kYellow), "png"));
        write("shot2.png", encode(solid(QSize(40, 20), kCyan), "png"));
        // Four screens in order: a readable picture, a missing file, another readable picture and
        // an empty filename.
        catalogue("insert into authors values (1,'Ann');"
                  "insert into tilesets values (1,1,'T','t.png','c','m');"
                  "insert into screens values (1,'one','shot1.png'),(1,'gone','missing.png'),"
                  " (1,'two','shot2.png'),(1,'blank','');");
        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        // The click gives the screens grid the focus that step() then checks.
        clickRow(form.DBGrid2, 0);
        const auto step = [&](int direction) {
            // The offscreen platform does not give the window back its activation when a
            // dialog closes; a window manager would. The focus is then the grid's again.
            if (!form.isActiveWindow()) {
                form.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&form));
            }
            QCOMPARE(QApplication::focusWidget(), &form.DBGrid2);
            if (gesture == "wheel")
                turnWheel(form.DBGrid2, direction);
            else
                press(direction > 0 ? Qt::Key_Down : Qt::Key_Up);
        };
        // The message for a missing screen file, which, unlike a missing tileset picture, shows a
        // dialog.
        const QString missing = fixtures::errorText("Unable to open file \"missing.png\"");
        QCOMPARE(screenColour(form), kYellow);

        // Onto the missing file: one dialog, and the preview keeps the yellow of the row before.
        step(1);
        QCOMPARE(form.SQLQuery2.currentRow(), 1);
        QCOMPARE(answerer.texts(), QStringList { missing });
        QCOMPARE(screenColour(form), kYellow);
        step(1);
        QCOMPARE(screenColour(form), kCyan);
        // An empty filename clears the screen preview without a dialog.
        step(1);
        QCOMPARE(form.SQLQuery2.currentRow(), 3);
        QCOMPARE(screenColour(form), kNone);
        // Back up onto the cyan screen, then onto the missing file, which asks again and keeps
        // cyan.
        step(-1);
        QCOMPARE(screenColour(form), kCyan);
        step(-1);
        QCOMPARE(form.SQLQuery2.currentRow(), 1);
        QCOMPARE(answerer.texts(), (QStringList { missing, missing }));
        QCOMPARE(screenColour(form), kCyan);
        step(-1);
        QCOMPARE(screenColour(form), kYellow);
        // Moving through the rows changed none of them.
        QCOMPARE(gridRows(form.DBGrid2), (QStringList { "one", "gone", "two", "blank" }));
        QCOMPARE(answerer.seen().size(), std::size_t(2));
    }

    // A picture file cut inside its pixel data is refused in every extension group, in both
    // previews: the decoder's message, and the previous picture stays.
    void damagedPicture_data()
    {
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");

        // A 64x64 picture that every format below encodes; its content comes from
        // picturebytes::busy.
        const QImage picture = picturebytes::busy(QSize(64, 64));
        QByteArray cur = encode(picture, "ico");
        cur[2] = 2;
        // The indices run through all four palette entries unevenly: i = 0 to 4 give 0, 1, 2, 0,
        // 1.
        QByteArray indices;
        for (int i = 0; i < 64 * 64; ++i)
            indices.append(char(i * 7 / 5 % 4));
        const QByteArray gif
            = picturebytes::gif(QSize(64, 64), { kRed, kGreen, kBlue, kWhite }, { indices });
        // A group's extensions take turns.
        const QList<std::pair<const char *, QByteArray>> groups[] = {
            { { "bmp", encode(picture, "bmp") } },
            { { "xpm", encode(picture, "xpm") } },
            { { "png", encode(picture, "png") } },
            { { "pbm", encode(picture, "pbm") }, { "pgm", encode(picture, "pgm") },
                { "ppm", encode(picture, "ppm") } },
            { { "ico", encode(picture, "ico") } },
            { { "icns", encode(picture, "icns") } },
            { { "cur", cur } },
            { { "jpeg", encode(picture, "jpeg") }, { "jpg", encode(picture, "jpeg") },
                { "jpe", encode(picture, "jpeg") }, { "jfif", encode(picture, "jpeg") } },
            { { "tif", encode(picture, "tiff") }, { "tiff", encode(picture, "tiff") } },
            { { "gif", gif } },
        };
        for (const auto &group : groups) {
            // The turn counter runs across the six rows of a group (three cuts, two previews): a
            // three-extension group uses each extension twice, and the JPEG group runs jpeg, jpg,
            // jpe, jfif, jpeg, jpg.
            int turn = 0;
            // A PNG's last 16 bytes are its image data's check value and its end chunk, which
            // hold no pixel: it is cut in its last data byte instead.
            const bool png = group.front().first == QByteArrayView("png");
            for (const char *cut :
                { "a third", "a half", png ? "all but 17 bytes" : "all but 4 bytes" }) {
                for (const char *preview : { "imTileset", "Image1" }) {
                    const auto &[extension, bytes] = group[turn++ % group.size()];
                    const qsizetype size = bytes.size();
                    // For 300 bytes the cuts keep 100, 150 and 296 bytes, or 283 for a PNG.
                    const qsizetype length = cut == QByteArrayView("a third") ? size / 3
                        : cut == QByteArrayView("a half")                     ? size / 2
                        : png                                                 ? size - 17
                                                                              : size - 4;
                    // Rows are named like "png, a half, Image1".
                    QTest::addRow("%s, %s, %s", extension, cut, preview)
                        << preview << QStringLiteral("cut.") + QLatin1String(extension)
                        << bytes.first(length);
                }
            }
        }
    }
    void damagedPicture()
    {
        QFETCH(QString, preview);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const bool tileset = preview == "imTileset";
        // The picture both previews show before the move: 30x20, so it is drawn unscaled in the
        // screen preview too.
        const QImage previous = solid(QSize(30, 20), kGreen);
        write("previous.png", encode(previous, "png"));
        write(name, bytes);
        const QByteArray file = name.toUtf8();
        // The tileset preview moves from the first tileset to the second; the screen preview
        // from the first screen of the first tileset to the second.
        catalogue("insert into authors values (1,'Ann'),(2,'Bob');"
                  "insert into tilesets values (1,1,'First','previous.png','c1','m1'),"
                  " (2,2,'Second','"
            + (tileset ? file : QByteArray("previous.png"))
            + "','c2','m2');"
              "insert into screens values (1,'one','previous.png'),(1,'two','"
            + (tileset ? QByteArray("previous.png") : file) + "');");
        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        // Start-up must be quiet, so the one dialog checked below comes from the move.
        QVERIFY2(answerer.seen().empty(), qPrintable(answerer.texts().join('|')));
        // The preview and grid under test; the move below is made in that grid.
        views::ImageArea &area = tileset ? form.imTileset : form.Image1;
        widgets::DBGrid &grid = tileset ? form.DBGrid1 : form.DBGrid2;
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.query()->currentRow(), 1);

        QCOMPARE(answerer.texts(),
            QStringList { fixtures::errorText(QStringLiteral("Unable to read image data")) });
        QCOMPARE(area.picture().size(), previous.size());
        const QImage drawn = area.grab().toImage();
        // Corners and centre of the 30x20 picture are still green, and the first pixel past it is
        // not, so the old picture is drawn at its own size.
        for (const QPoint at :
            { QPoint(0, 0), QPoint(29, 0), QPoint(15, 10), QPoint(0, 19), QPoint(29, 19) })
            QVERIFY2(drawn.pixel(at) == kGreen, qPrintable(hex(drawn.pixel(at))));
        QVERIFY(drawn.pixel(30, 20) != kGreen);
        // A refused tileset picture also keeps the first tileset's name box.
        if (tileset)
            QCOMPARE(form.leNameTileset.text(), QStringLiteral("First"));
    }

    // The wheel over a grid's scroll bars moves its current row as over the cells: one row a
    // step, nothing above the first row after a load, one more change report on the first step
    // past the last row and none after it. The last row's picture cannot be read, so each report
    // for it shows one error dialog.
    void wheelOverScrollBars_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<Qt::Orientation>("bar");
        QTest::newRow("tileset grid, vertical bar") << "DBGrid1" << Qt::Vertical;
        QTest::newRow("tileset grid, horizontal bar") << "DBGrid1" << Qt::Horizontal;
        QTest::newRow("screens grid, vertical bar") << "DBGrid2" << Qt::Vertical;
        QTest::newRow("screens grid, horizontal bar") << "DBGrid2" << Qt::Horizontal;
    }
    void wheelOverScrollBars()
    {
        QFETCH(QString, grid);
        QFETCH(Qt::Orientation, bar);
        // Twelve rows, so the grid needs a vertical scroll bar.
        constexpr int kRows = 12;
        // A .txt name gives the last tileset an unknown-extension error; the other tilesets name
        // gone.png, which is never written and so is cleared without a dialog.
        write("bad.txt", "not a picture");
        // Tilesets t00 to t11 by authors a00 to a11; only t00 has screens, s00 to s11.
        QByteArray sql;
        for (int row = 0; row < kRows; ++row) {
            const QByteArray uid = QByteArray::number(row + 1);
            // Zero-padded, so row 3 is named "03".
            const QByteArray number = QByteArray::number(row).rightJustified(2, '0');
            const bool last = row == kRows - 1;
            sql += "insert into authors values (" + uid + ",'a" + number + "');";
            sql += "insert into tilesets values (" + uid + "," + uid + ",'t" + number + "','"
                + (last ? "bad.txt" : "gone.png") + "','c','m');";
            // Every screen belongs to tileset 1, so the screens grid lists twelve while the first
            // tileset is current; only s11 names a file, which does not exist.
            sql += "insert into screens values (1,'s" + number + "','" + (last ? "missing.png" : "")
                + "');";
        }
        catalogue(sql);
        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        QVERIFY2(answerer.seen().empty(), qPrintable(answerer.texts().join('|')));

        // Found by object name, so the data column names the grid directly.
        auto *view = form.findChild<widgets::DBGrid *>(grid);
        QVERIFY(view);
        catalogue::Query &query = *view->query();
        // The grids scroll their columns one whole column at a time, so the screens grid, with
        // its one column, never needs a horizontal bar; here it gets one to turn the wheel over.
        if (grid == "DBGrid2" && bar == Qt::Horizontal)
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QScrollBar *scrollBar
            = bar == Qt::Vertical ? view->verticalScrollBar() : view->horizontalScrollBar();
        // QTRY lets the event loop lay out the grid before the bar is tested.
        QTRY_VERIFY(scrollBar->isVisible());
        // The last row's error: an unknown extension in the tileset grid, a missing file in the
        // screens grid.
        const QString failure = grid == "DBGrid1"
            ? fixtures::errorText("Unknown picture extension")
            : fixtures::errorText("Unable to open file \"missing.png\"");

        // Like turnWheel, but the events go to the scroll bar itself, in either orientation.
        const auto turn = [&](int steps) {
            const QPointF at(scrollBar->width() / 2.0, scrollBar->height() / 2.0);
            for (int i = 0; i < qAbs(steps); ++i) {
                QWheelEvent wheel(at, scrollBar->mapToGlobal(at), QPoint(),
                    QPoint(0, steps > 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
                QApplication::sendEvent(scrollBar, &wheel);
            }
        };
        // True when the current row lies between the first and last rows shown, that is, the grid
        // keeps the current row in view.
        const auto currentShown = [&] {
            return view->topDisplayedRow() <= query.currentRow()
                && query.currentRow() <= view->bottomDisplayedRow();
        };

        // A step up at the top after the load leaves row 0.
        turn(-1);
        QCOMPARE(query.currentRow(), 0);
        turn(2);
        QCOMPARE(query.currentRow(), 2);
        QVERIFY(currentShown());
        // Tileset t02 has no screens, so moving the tileset grid also empties the screens list.
        if (grid == "DBGrid1") {
            QCOMPARE(form.leNameTileset.text(), QStringLiteral("t02"));
            QVERIFY(gridRows(form.DBGrid2).isEmpty());
        }
        // Nine more steps reach row 11, whose picture gives the first dialog.
        turn(kRows - 3);
        QCOMPARE(query.currentRow(), kRows - 1);
        QCOMPARE(answerer.texts(), QStringList { failure });
        // The first step past the end keeps row 11 but reports it again: a second dialog.
        turn(1);
        QCOMPARE(query.currentRow(), kRows - 1);
        QCOMPARE(answerer.texts(), (QStringList { failure, failure }));
        // Further steps past the end give no dialog.
        turn(3);
        QCOMPARE(answerer.seen().size(), std::size_t(2));
        turn(-1);
        QCOMPARE(query.currentRow(), kRows - 2);
        QVERIFY(currentShown());
        // The steps past the end added no row.
        QCOMPARE(view->dataModel().rowCount(), kRows);
    }

    // Moves onto rows whose pictures were decoded ahead show each row's own pictures; a file
    // changed after its decode ahead is read again at the move; a picture that cannot be read
    // gives its dialog at the move onto its row and never before.
    void decodeAhead_data()
    {
        QTest::addColumn<QString>("change"); // what happens to row 2's files
        QTest::addColumn<QRgb>("tileset"); // what row 2 then shows
        QTest::addColumn<QRgb>("screen");
        QTest::addColumn<QString>("message"); // the dialog the move onto row 2 shows
        QTest::addColumn<int>("aheadLoads"); // of row 2's two pictures, those decoded ahead

        // The changed files belong to the Blue tileset, the second row (index 1); aheadLoads
        // counts how many of its two pictures the move takes from the decodes ahead.
        QTest::newRow("unchanged") << "" << kBlue << kCyan << "" << 2;
        QTest::newRow("tileset rewritten in place")
            << "rewrite blue.png" << kGreen << kCyan << "" << 1;
        QTest::newRow("tileset replaced by another file")
            << "replace blue.png" << kGreen << kCyan << "" << 1;
        QTest::newRow("screen rewritten in place")
            << "rewrite shot2.png" << kBlue << kGreen << "" << 1;
        // When the move onto the row fails on its tileset picture, its screen is not shown either:
        // both previews keep row 0's red and yellow, and no decode ahead is used.
        QTest::newRow("tileset damaged from the start")
            << "damaged blue.png" << kRed << kYellow << "Unable to read image data" << 0;
        QTest::newRow("screen damaged from the start")
            << "damaged shot2.png" << kBlue << kYellow << "Unable to read image data" << 1;
        QTest::newRow("screen missing from the start")
            << "missing shot2.png" << kBlue << kYellow << "Unable to open file \"shot2.png\"" << 1;
        QTest::newRow("tileset damaged after its decode ahead")
            << "cut blue.png" << kRed << kYellow << "Unable to read image data" << 0;
    }
    void decodeAhead()
    {
        QFETCH(QString, change);
        QFETCH(QRgb, tileset);
        QFETCH(QRgb, screen);
        QFETCH(QString, message);
        QFETCH(int, aheadLoads);
        // "rewrite blue.png" splits into the action "rewrite" and the file "blue.png"; the
        // unchanged row gives two empty strings, so no change branch runs.
        const QString action = change.section(' ', 0, 0);
        const QString file = change.section(' ', 1, 1);
        const QByteArray blue = encode(solid(QSize(20, 10), kBlue), "png");
        const QByteArray cyan = encode(solid(QSize(40, 20), kCyan), "png");
        write("red.png", encode(solid(QSize(20, 10), kRed), "png"));
        write("shot1.png", encode(solid(QSize(40, 20), kYellow), "png"));
        write("white.png", encode(solid(QSize(20, 10), kWhite), "png"));
        write("shot3.png", encode(solid(QSize(40, 20), kGrey), "png"));
        // Only these two cases make a decode ahead impossible, and the wait below expects the
        // failed file not to be held.
        const bool blueDamaged = action == "damaged" && file == "blue.png";
        const bool shotUnreadable
            = file == "shot2.png" && (action == "damaged" || action == "missing");
        // A damaged blue.png keeps only its first 60 bytes; shot2.png is not written at all for
        // "missing".
        write("blue.png", blueDamaged ? blue.first(60) : blue);
        if (action != "missing")
            write("shot2.png", action == "damaged" && file == "shot2.png" ? cyan.first(60) : cyan);
        // Three tilesets, each with one screen: Red at row 0 is current at start, Blue at row 1 is
        // the one changed, White at row 2 lies beyond it.
        catalogue("insert into authors values (1,'Ann'),(2,'Bob'),(3,'Cid');"
                  "insert into tilesets values (1,1,'Red','red.png','c','m'),"
                  " (2,2,'Blue','blue.png','c','m'), (3,3,'White','white.png','c','m');"
                  "insert into screens values (1,'one','shot1.png'), (2,'two','shot2.png'),"
                  " (3,'three','shot3.png');");
        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        views::DecodeAhead &ahead = form.picturesAhead();

        // Row 2's pictures are decoded (or tried) beside the window: no dialog for them.
        QTRY_VERIFY_WITH_TIMEOUT(ahead.settled() && ahead.holds("blue.png") != blueDamaged
                && ahead.holds("shot2.png") != shotUnreadable && ahead.holds("white.png"),
            10000);
        QVERIFY2(answerer.seen().empty(), qPrintable(answerer.texts().join('|')));
        // These changes happen after the decodes ahead, so the move must see that the file differs
        // from what was decoded.
        if (action == "rewrite" || action == "replace" || action == "cut") {
            const QString target = path(file);
            const QByteArray bytes = action == "cut" ? blue.first(60)
                : file == "blue.png"                 ? encode(solid(QSize(20, 10), kGreen), "png")
                                                     : encode(solid(QSize(40, 20), kGreen), "png");
            // The new file replaces the old one under the same name, so the path is unchanged but
            // the file is another one.
            if (action == "replace") {
                write("new.png", bytes);
                QVERIFY(QFile::remove(target));
                QVERIFY(QFile::rename(path("new.png"), target));
            } else {
                QFile out(target);
                QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                QCOMPARE(out.write(bytes), bytes.size());
                // A later modification time, even where the file system keeps coarse times.
                QVERIFY(out.setFileTime(
                    QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
            }
        }
        // A snapshot, so that only the decodes ahead used by the coming move are counted.
        const int loadsAhead = ahead.loadsAhead();

        form.DBGrid1.setFocus();
        QTest::keyClick(&form.DBGrid1, Qt::Key_Down);

        QCOMPARE(answerer.texts(),
            message.isEmpty() ? QStringList() : QStringList { fixtures::errorText(message) });
        QCOMPARE(tilesetColour(form), tileset);
        QCOMPARE(screenColour(form), screen);
        // The count of decodes ahead the move used must match the row's aheadLoads.
        QCOMPARE(ahead.loadsAhead() - loadsAhead, aheadLoads);

        // Every row shows its own pictures, whether the move comes before or after the decodes
        // ahead; a row that cannot be shown gives its dialog at each move onto it.
        const qsizetype dialogs = answerer.seen().size();
        // The four moves are made once at once, then again waiting for the decodes ahead to settle
        // before each move.
        for (const bool wait : { false, true }) {
            // Each pass moves onto row 1 twice, so an unreadable row 1 gives four dialogs across
            // both passes, as checked after the loop.
            for (const auto &[key, row, colour, shot] :
                { std::tuple { Qt::Key_Down, 2, kWhite, kGrey },
                    std::tuple { Qt::Key_Up, 1, tileset, screen },
                    std::tuple { Qt::Key_Up, 0, kRed, kYellow },
                    std::tuple { Qt::Key_Down, 1, tileset, screen } }) {
                if (wait)
                    QTRY_VERIFY_WITH_TIMEOUT(ahead.settled(), 10000);
                QTest::keyClick(&form.DBGrid1, key);
                QCOMPARE(form.DBGrid1.query()->currentRow(), row);
                // When row 1 fails, the previews keep whichever row came before, white or red, so
                // only the row and the dialog count are checked.
                if (row == 1 && !message.isEmpty())
                    continue; // keeps what the previous row showed
                QCOMPARE(tilesetColour(form), colour);
                QCOMPARE(screenColour(form), shot);
            }
        }
        QCOMPARE(qsizetype(answerer.seen().size()) - dialogs, message.isEmpty() ? 0 : 4);
        // The decodes ahead keep their held bytes within their budget.
        QVERIFY(ahead.heldBytes() <= ahead.budget());
    }

    void firstScreenMissing_data()
    {
        QTest::addColumn<bool>("atStart"); // the tileset is the first row, else reached by Down
        QTest::newRow("at start-up") << true;
        QTest::newRow("by a key in the tileset grid") << false;
    }
    void firstScreenMissing()
    {
        QFETCH(bool, atStart);
        write("red.png", encode(solid(QSize(20, 10), kRed), "png"));
        write("blue.png", encode(solid(QSize(20, 10), kBlue), "png"));
        write("shot1.png", encode(solid(QSize(40, 20), kYellow), "png"));
        write("shot2.png", encode(solid(QSize(40, 20), kCyan), "png"));
        // With atStart, renaming author 1 to Zed puts Bob's Blue tileset first, as the start-up
        // checks expect; otherwise Red stays first and gets a yellow screen to be shown before the
        // move.
        catalogue(QByteArray("insert into authors values (1,'Ann'),(2,'Bob');"
                             "insert into tilesets values (1,1,'Red','red.png','c','m'),"
                             " (2,2,'Blue','blue.png','c','m');"
                             "insert into screens values (2,'gone','missing.png'),"
                             " (2,'two','shot2.png');")
            + (atStart ? "update authors set name = 'Zed' where uid = 1;"
                       : "insert into screens values (1,'one','shot1.png');"));
        fixtures::WorkingDirectory cwd(mDir->path());
        DialogAnswerer answerer;
        TVrellinDBForm form;
        QVERIFY(showWindow(form));
        // Before the move the Red tileset's screen is yellow and nothing was asked.
        if (!atStart) {
            QCOMPARE(screenColour(form), kYellow);
            QVERIFY(answerer.seen().empty());
            form.DBGrid1.setFocus();
            QTest::keyClick(&form.DBGrid1, Qt::Key_Down);
        }

        // The tileset and its screens show; the screen preview keeps what it showed.
        QCOMPARE(answerer.texts(),
            QStringList { fixtures::errorText("Unable to open file \"missing.png\"") });
        QCOMPARE(tilesetColour(form), kBlue);
        QCOMPARE(form.leNameAuthor.text(), QStringLiteral("Bob"));
        QCOMPARE(form.fileName(), QByteArray("blue.png"));
        QCOMPARE(gridRows(form.DBGrid2), (QStringList { "gone", "two" }));
        // At start-up there was no screen before, so the preview stays blank; after a move it
        // keeps the previous yellow.
        QCOMPARE(screenColour(form), atStart ? kNone : kYellow);
    }

    void screensEditing_data()
    {
        // Gestures: key names, "type:<text>", "click:<row>", "focus" (a click below the rows),
        // "leave" (a click into the author box), "tileset:Down"/"tileset:Up" (keys in the
        // tileset grid), "wheel:Down"/"wheel:Up" (the wheel over the tileset grid).
        QTest::addColumn<QStringList>("gestures");
        QTest::addColumn<int>("answer"); // to "Delete record?"
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QRgb>("preview");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("focus");

        // Three saved screens whose pictures are red, blue and green in that order, which the
        // preview column refers to.
        const QStringList saved { "alpha", "beta", "gamma" };
        // Answers are stored as ints, the value of the button pressed in every dialog.
        const int ok = QMessageBox::Ok;
        const int cancel = QMessageBox::Cancel;
        const QString grid = QStringLiteral("DBGrid2");

        QTest::newRow("Enter opens the editor")
            << QStringList { "Enter" } << ok << saved << 0 << "Edit" << true << kRed << 0 << grid;
        QTest::newRow("typing, Enter saves and moves")
            << QStringList { "type:zeta", "Enter" } << ok << QStringList { "zeta", "beta", "gamma" }
            << 1 << "Browse" << false << kBlue << 0 << grid;
        QTest::newRow("Enter, typing, Enter") << QStringList { "Enter", "type:zeta", "Enter" } << ok
                                              << QStringList { "zeta", "beta", "gamma" } << 1
                                              << "Browse" << false << kBlue << 0 << grid;
        QTest::newRow("the same row edited twice")
            << QStringList { "type:zeta", "Enter", "Up", "type:eta", "Enter" } << ok
            << QStringList { "eta", "beta", "gamma" } << 1 << "Browse" << false << kBlue << 0
            << grid;
        // Enter saves "omega" on the last row and moves onto a new blank row, appended in Insert
        // state with no picture.
        QTest::newRow("Enter on the last row appends")
            << QStringList { "Down", "Down", "Enter", "type:omega", "Enter" } << ok
            << QStringList { "alpha", "beta", "omega", "" } << 3 << "Insert" << false << kNone << 0
            << grid;
        QTest::newRow("saved when the row moves") << QStringList { "Enter", "type:zeta", "click:2" }
                                                  << ok << QStringList { "zeta", "beta", "gamma" }
                                                  << 2 << "Browse" << false << kGreen << 0 << grid;
        QTest::newRow("Insert before the current row")
            << QStringList { "Down", "Insert" } << ok
            << QStringList { "alpha", "", "beta", "gamma" } << 1 << "Insert" << false << kNone << 0
            << grid;
        QTest::newRow("inserted row typed and saved")
            << QStringList { "Down", "Insert", "type:new", "Enter" } << ok
            << QStringList { "alpha", "new", "beta", "gamma" } << 2 << "Browse" << false << kBlue
            << 0 << grid;
        QTest::newRow("Down on the last row appends")
            << QStringList { "Down", "Down", "Down" } << ok
            << QStringList { "alpha", "beta", "gamma", "" } << 3 << "Insert" << false << kNone << 0
            << grid;
        QTest::newRow("Tab on the last row appends")
            << QStringList { "Down", "Down", "Tab" } << ok
            << QStringList { "alpha", "beta", "gamma", "" } << 3 << "Insert" << false << kNone << 0
            << grid;
        // Tab from the editor on the bottom row moves the focus out to RadioButton1; the text
        // stays in the row and the query stays in Edit.
        QTest::newRow("Tab while editing the bottom row leaves the grid")
            << QStringList { "Down", "Down", "Enter", "type:omega", "Tab" } << ok
            << QStringList { "alpha", "beta", "omega" } << 2 << "Edit" << false << kGreen << 0
            << "RadioButton1";
        QTest::newRow("Esc closes the editor")
            << QStringList { "Enter", "type:zeta", "Escape" } << ok << saved << 0 << "Edit" << false
            << kRed << 0 << grid;
        // Backtab brings the focus back; Esc then cancels the unsaved row, restoring the saved
        // names in Browse.
        QTest::newRow("second Esc cancels the row's changes")
            << QStringList { "Down", "Down", "Enter", "type:omega", "Tab", "Backtab", "Escape" }
            << ok << saved << 2 << "Browse" << false << kGreen << 0 << grid;
        QTest::newRow("blank row dropped by Up")
            << QStringList { "Down", "Insert", "Up" } << ok << saved << 1 << "Browse" << false
            << kBlue << 0 << grid;
        QTest::newRow("blank row dropped by Esc")
            << QStringList { "Down", "Insert", "Escape" } << ok << saved << 1 << "Browse" << false
            << kBlue << 0 << grid;
        QTest::newRow("blank row dropped by Down in the middle")
            << QStringList { "Down", "Insert", "Down" } << ok << saved << 1 << "Browse" << false
            << kBlue << 0 << grid;
        QTest::newRow("blank row dropped by a row above")
            << QStringList { "Down", "Insert", "click:0" } << ok << saved << 0 << "Browse" << false
            << kRed << 0 << grid;
        QTest::newRow("blank row dropped by a row below")
            << QStringList { "Insert", "click:3" } << ok << saved << 2 << "Browse" << false
            << kGreen << 0 << grid;
        QTest::newRow("blank row dropped by leaving the grid")
            << QStringList { "Down", "Insert", "leave" } << ok << saved << 1 << "Browse" << false
            << kBlue << 0 << "leNameAuthor";
        QTest::newRow("appended blank row dropped by leaving the grid")
            << QStringList { "Down", "Down", "Down", "leave" } << ok << saved << 2 << "Browse"
            << false << kGreen << 0 << "leNameAuthor";
        QTest::newRow("Down on an appended blank row does nothing")
            << QStringList { "Down", "Down", "Down", "Down" } << ok
            << QStringList { "alpha", "beta", "gamma", "" } << 3 << "Insert" << false << kNone << 0
            << grid;
        QTest::newRow("Ctrl+Delete, Cancel keeps the row")
            << QStringList { "Down", "Ctrl+Delete" } << cancel << saved << 1 << "Browse" << false
            << kBlue << 1 << grid;
        QTest::newRow("Ctrl+Delete, OK removes the row")
            << QStringList { "Down", "Ctrl+Delete" } << ok << QStringList { "alpha", "gamma" } << 1
            << "Browse" << false << kGreen << 1 << grid;
        QTest::newRow("Ctrl+Delete on the last row")
            << QStringList { "Down", "Down", "Ctrl+Delete" } << ok
            << QStringList { "alpha", "beta" } << 1 << "Browse" << false << kBlue << 1 << grid;
        // The question's window takes the focus, which must not count as leaving the grid.
        QTest::newRow("Ctrl+Delete on a blank row, Cancel keeps it")
            << QStringList { "Down", "Insert", "Ctrl+Delete" } << cancel
            << QStringList { "alpha", "", "beta", "gamma" } << 1 << "Insert" << false << kNone << 1
            << grid;
        QTest::newRow("Ctrl+Delete on a blank row, OK drops only it")
            << QStringList { "Down", "Insert", "Ctrl+Delete" } << ok << saved << 1 << "Browse"
            << false << kBlue << 1 << grid;
        // Each Ctrl+Delete asks once; after the third the list is empty and the current row is -1.
        QTest::newRow("Ctrl+Delete every row")
            << QStringList { "Ctrl+Delete", "Ctrl+Delete", "Ctrl+Delete" } << ok << QStringList()
            << -1 << "Browse" << false << kNone << 3 << grid;
        // Insert on an emptied list, typing and Enter save "solo" and append one more blank row.
        QTest::newRow("a row typed into an emptied list")
            << QStringList { "Ctrl+Delete", "Ctrl+Delete", "Ctrl+Delete", "Insert", "type:solo",
                   "Enter" }
            << ok << QStringList { "solo", "" } << 1 << "Insert" << false << kNone << 3 << grid;
        QTest::newRow("Delete alone does nothing")
            << QStringList { "Down", "Delete" } << ok << saved << 1 << "Browse" << false << kBlue
            << 0 << grid;
        // Tileset Two has no screens; the click below the rows gives the empty grid the focus, and
        // Ctrl+Delete then asks nothing.
        QTest::newRow("Ctrl+Delete on an empty list asks nothing")
            << QStringList { "tileset:Down", "focus", "Ctrl+Delete" } << ok << QStringList() << -1
            << "Browse" << false << kNone << 0 << grid;
        // Switching to another tileset and back with the wheel drops the open editor and its text.
        QTest::newRow("open editor discarded by another tileset")
            << QStringList { "Enter", "type:zeta", "wheel:Down", "wheel:Up" } << ok << saved << 0
            << "Browse" << false << kRed << 0 << grid;
        // Even a saved edit and a confirmed deletion are gone after switching tilesets and back,
        // and the focus stays in the tileset grid.
        QTest::newRow("edit discarded by another tileset")
            << QStringList { "Enter", "type:zeta", "Enter", "Ctrl+Delete", "tileset:Down",
                   "tileset:Up" }
            << ok << saved << 0 << "Browse" << false << kRed << 1 << "DBGrid1";
    }
    void screensEditing()
    {
        QFETCH(QStringList, gestures);
        QFETCH(int, answer);
        QFETCH(QStringList, rows);
        QFETCH(int, current);
        QFETCH(QString, state);
        QFETCH(bool, editor);
        QFETCH(QRgb, preview);
        QFETCH(int, asked);
        QFETCH(QString, focus);

        // Grey tileset picture; a, b and c give the three screens red, blue and green previews.
        write("t.png", encode(solid(QSize(4, 4), kGrey), "png"));
        write("a.png", encode(solid(QSize(30, 20), kRed), "png"));
        write("b.png", encode(solid(QSize(30, 20), kBlue), "png"));
        write("c.png", encode(solid(QSize(30, 20), kGreen), "png"));
        catalogue("insert into authors values (1,'Ann'),(2,'Bob');"
                  "insert into tilesets values (1,1,'One','t.png','c','m'),"
                  " (2,2,'Two','t.png','c','m');"
                  "insert into screens values (1,'alpha','a.png'),(1,'beta','b.png'),"
                  " (1,'gamma','c.png');");
        // The scope below ends the form before the second hash.
        const QByteArray before = fixtures::fileHash(db());
        {
            fixtures::WorkingDirectory cwd(mDir->path());
            // Every dialog shown gets the row's button pressed.
            DialogAnswerer answerer([answer](QWidget *dialog) {
                DialogAnswerer::pressButton(dialog, QMessageBox::StandardButton(answer));
            });
            TVrellinDBForm form;
            QVERIFY(showWindow(form));
            // The click selects row 0 and gives the screens grid the focus the gestures start
            // from.
            clickRow(form.DBGrid2, 0);
            QCOMPARE(QApplication::focusWidget(), &form.DBGrid2);

            for (const QString &gesture : gestures) {
                if (gesture.startsWith("type:")) {
                    type(gesture.mid(5));
                } else if (gesture.startsWith("click:")) {
                    clickRow(form.DBGrid2, gesture.mid(6).toInt());
                } else if (gesture == "focus") {
                    // A click near the bottom-left of the viewport, below the rows, so the grid
                    // gets the focus without a row being clicked.
                    QTest::mouseClick(form.DBGrid2.viewport(), Qt::LeftButton, {},
                        QPoint(5, form.DBGrid2.viewport()->height() - 5));
                } else if (gesture == "leave") {
                    QTest::mouseClick(&form.leNameAuthor, Qt::LeftButton);
                } else if (gesture.startsWith("wheel:")) {
                    // The wheel over the tileset grid moves its row without taking the focus from
                    // the screens grid.
                    turnWheel(form.DBGrid1, gesture.endsWith("Down") ? 1 : -1);
                } else if (gesture.startsWith("tileset:")) {
                    // Key gestures for the tileset grid first give it the focus, which then stays
                    // there.
                    form.DBGrid1.setFocus();
                    QTest::keyClick(
                        &form.DBGrid1, gesture.endsWith("Down") ? Qt::Key_Down : Qt::Key_Up);
                } else if (gesture == "Ctrl+Delete") {
                    press(Qt::Key_Delete, Qt::ControlModifier);
                } else {
                    // "Enter" is sent as Return, the key on the main keyboard.
                    static const QHash<QString, Qt::Key> keys {
                        { "Enter", Qt::Key_Return },
                        { "Escape", Qt::Key_Escape },
                        { "Up", Qt::Key_Up },
                        { "Down", Qt::Key_Down },
                        { "Tab", Qt::Key_Tab },
                        { "Backtab", Qt::Key_Backtab },
                        { "Insert", Qt::Key_Insert },
                        { "Delete", Qt::Key_Delete },
                    };
                    // A misspelt gesture fails the row instead of sending nothing.
                    QVERIFY2(keys.contains(gesture), qPrintable(gesture));
                    press(keys.value(gesture));
                }
                // The cell editor hands its text over through the event loop, as for a user.
                QCoreApplication::processEvents();
                // The offscreen platform does not give the window back its activation when a
                // dialog closes; a window manager would.
                if (!form.isActiveWindow()) {
                    form.activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(&form));
                }
            }

            QCOMPARE(gridRows(form.DBGrid2), rows);
            QCOMPARE(form.SQLQuery2.currentRow(), current);
            // Indexed by the state's integer value, so the names must stay in the order of
            // catalogue::Query::State's enumerators.
            const char *states[] = { "Inactive", "Browse", "Edit", "Insert" };
            QCOMPARE(QString::fromLatin1(states[int(form.SQLQuery2.state())]), state);
            QCOMPARE(form.DBGrid2.editorOpen(), editor);
            QCOMPARE(screenColour(form), preview);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            // Focus on any child of the screens grid, such as its cell editor, counts as the grid;
            // otherwise the focused widget's object name is compared.
            const QString focusName = form.DBGrid2.isAncestorOf(focused) ? QStringLiteral("DBGrid2")
                                                                         : focused->objectName();
            QCOMPARE(focusName, focus);

            // Every dialog seen must be the deletion question with OK and Cancel.
            QCOMPARE(int(answerer.seen().size()), asked);
            for (const fixtures::SeenDialog &seen : answerer.seen()) {
                QCOMPARE(seen.title, QStringLiteral("Confirmation"));
                QCOMPARE(seen.text, QStringLiteral("Delete record?"));
                QCOMPARE(seen.icon, QMessageBox::Question);
                QCOMPARE(seen.buttons, (QStringList { "OK", "Cancel" }));
            }
        }
        // Every change stayed in memory.
        QCOMPARE(fixtures::fileHash(db()), before);
    }
};

VRELLINDB_TEST_MAIN(TestPreviews)

#include "tst_previews.moc"
