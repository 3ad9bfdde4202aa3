// The main window: layout at the screen's DPI, tab order, menus, placeholder, icon, start-up
// on good and bad catalogues, and the application-wide error dialog.
#include "fixtures.h"

#include "app/errorreport.h"
#include "app/layout/arrange.h"
#include "app/layout/formlayout.h"
#include "app/layout/tabpolicy.h"
#include "app/vrellindbunit.h"
#include "base/error.h"
#include "base/failure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using fixtures::DialogAnswerer;
using fixtures::execSql;
using fixtures::fileHash;

// What a handler can throw, and where from: an event handler no guard covers (the application
// object's event dispatch is what catches), or a guarded body.
enum class Thrown { Error, StandardException, Other };
enum class From { EventHandler, GuardedBody };

// Throws one of the three kinds. The messages are the ones failureShowsTheErrorDialog_data
// expects. std::abort is reached only for a value outside the three enumerators, and it keeps the
// [[noreturn]] promise.
[[noreturn]] static void throwFailure(Thrown thrown)
{
    switch (thrown) {
    case Thrown::Error:
        throw base::Error("Thrown \"here\"");
    case Thrown::StandardException:
        throw std::runtime_error("Standard failure");
    case Thrown::Other:
        throw 7;
    }
    std::abort();
}

// Not a widget: a failure leaving a widget's key or mouse handler unwinds through the toolkit's
// widget dispatch, which then never releases the guarded pointers it holds (the sanitizer build
// reports them leaked), so a test of the catch itself throws from a plain object's handler.
class ThrowingObject : public QObject
{
public:
    explicit ThrowingObject(Thrown thrown)
        : mThrown(thrown)
    { }

protected:
    // Throws only for a QEvent::User event; every other event goes on to QObject::event unchanged.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throwFailure(mThrown);
        return QObject::event(event);
    }

private:
    Thrown mThrown;
};

class TestWindow : public QObject
{
    Q_OBJECT

private:
    // A single temporary directory serves every test of this object.
    QTemporaryDir mDir;
    QString db() const { return mDir.filePath(QStringLiteral("tarsklevels.db")); }
    // Converts a length given at 96 DPI into pixels at the primary screen's logical DPI.
    // std::nearbyint under the default rounding mode rounds halves to even: 9 at 144 DPI is 13.5,
    // which gives 14, and 7 gives 10.5, which gives 10.
    static int px(int length)
    {
        const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        return int(std::nearbyint(length * dpi / 96.0));
    }
    // Replaces the catalogue with five tilesets. Orphan names the missing author 99, Bravo has a
    // NULL masksum, and 'Alice' and 'alice' differ only in case.
    void fillSample()
    {
        QFile::remove(db());
        execSql(db(),
            QByteArray(fixtures::kSchema)
                + "insert into authors values (1,'zed'),(2,'Alice'),(3,'alice'),(4,'Bob');"
                  "insert into tilesets values"
                  " (1,1,'Zulu','','c1','m1'),(2,2,'Alpha','','c2','m2'),"
                  " (3,4,'Bravo','','c3',NULL),(4,99,'Orphan','','c4','m4'),"
                  " (5,3,'Alpha two','','c5','m5');");
    }

private slots:
    // When VRELLINDB_EXPECT_DPI is set, the run fails unless the primary screen reports exactly
    // that logical DPI. Otherwise the layout checks could pass while running at a different DPI.
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        const QByteArray expected = qgetenv("VRELLINDB_EXPECT_DPI");
        if (!expected.isEmpty())
            QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), expected.toDouble());
    }

    // Each expected value is length * dpi / 96 rounded half to even. At 144 DPI, 11 gives 16.5 and
    // rounds to 16, 617 gives 925.5 and rounds to 926, and 697 gives 1045.5 and rounds to 1046. At
    // 120 DPI, 73 gives 91.25 and rounds to 91.
    void scaleRoundsHalfToEven_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<qreal>("dpi");
        QTest::addColumn<int>("expected");
        QTest::newRow("9 at 144") << 9 << 144.0 << 14;
        QTest::newRow("11 at 144") << 11 << 144.0 << 16;
        QTest::newRow("7 at 144") << 7 << 144.0 << 10;
        QTest::newRow("617 at 144") << 617 << 144.0 << 926;
        QTest::newRow("697 at 144") << 697 << 144.0 << 1046;
        QTest::newRow("73 at 120") << 73 << 120.0 << 91;
        QTest::newRow("600 at 96") << 600 << 96.0 << 600;
    }
    void scaleRoundsHalfToEven()
    {
        QFETCH(int, length);
        QFETCH(qreal, dpi);
        QFETCH(int, expected);
        QCOMPARE(layout::scaled(length, dpi), expected);
    }

    // Each row names a control by object name and gives its rectangle at 96 DPI. "fixed" scales
    // the whole size, "font" scales only the width and takes the height from sizeHint, and "text"
    // takes the whole size from sizeHint. A non-empty caption is compared with the text property.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect"); // at 96 DPI
        QTest::addColumn<QString>("sizing"); // fixed, text (self-sized), font (height from font)
        QTest::addColumn<QString>("caption");
        QTest::newRow("imTileset") << "imTileset" << QRect(224, 241, 384, 202) << "fixed"
                                   << "";
        QTest::newRow("DBGrid1") << "DBGrid1" << QRect(8, 40, 600, 144) << "fixed"
                                 << "";
        QTest::newRow("leNameAuthor") << "leNameAuthor" << QRect(8, 209, 209, 23) << "font"
                                      << "";
        QTest::newRow("leNameTileset") << "leNameTileset" << QRect(224, 209, 384, 23) << "font"
                                       << "";
        QTest::newRow("LabeledEdit1") << "LabeledEdit1" << QRect(267, 7, 181, 23) << "font"
                                      << "";
        QTest::newRow("RadioButton1") << "RadioButton1" << QRect(36, 9, 73, 19) << "text"
                                      << "By Author";
        QTest::newRow("RadioButton2") << "RadioButton2" << QRect(113, 9, 104, 19) << "text"
                                      << "By Tileset Name";
        QTest::newRow("Label1") << "Label1" << QRect(8, 11, 24, 15) << "text"
                                << "Sort:";
        QTest::newRow("Button1") << "Button1" << QRect(8, 241, 208, 25) << "fixed"
                                 << "Show Color Variants";
        QTest::newRow("Button3") << "Button3" << QRect(536, 6, 72, 25) << "fixed"
                                 << "Clear";
        QTest::newRow("Button4") << "Button4" << QRect(455, 6, 74, 25) << "fixed"
                                 << "Search";
        QTest::newRow("Image1") << "Image1" << QRect(8, 449, 600, 240) << "fixed"
                                << "";
        QTest::newRow("DBGrid2") << "DBGrid2" << QRect(8, 273, 208, 168) << "fixed"
                                 << "";
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(QString, sizing);
        QFETCH(QString, caption);
        fillSample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *control = form.findChild<QWidget *>(name);
        QVERIFY(control);
        const QRect g = control->geometry();
        // The position is always the scaled 96-DPI position, whatever the sizing.
        QCOMPARE(g.topLeft(), QPoint(px(rect.left()), px(rect.top())));
        if (sizing == "fixed") {
            QCOMPARE(g.size(), QSize(px(rect.width()), px(rect.height())));
        } else if (sizing == "font") {
            QCOMPARE(g.width(), px(rect.width()));
            QCOMPARE(g.height(), control->sizeHint().height());
        } else {
            QCOMPARE(g.size(), control->sizeHint());
        }
        if (!caption.isEmpty())
            QCOMPARE(control->property("text").toString(), caption);

        // Resizing the window neither moves nor stretches it.
        form.resize(form.width() + 150, form.height() + 90);
        QCoreApplication::processEvents();
        QCOMPARE(control->geometry(), g);
    }

    // A control the layout table does not name is an error, not a control placed nowhere.
    void unknownPlacement()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, layout::placement("DBGrid3"));
        QCOMPARE(layout::placement("DBGrid2").width, 208);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, layout::caption("Button2"));
        QCOMPARE(layout::caption("Button1"), QStringLiteral("Show Color Variants"));
        // A window without the controls the table names cannot be laid out.
        QWidget bare;
        // arrange needs the named controls to be children of the widget it lays out, and a bare
        // QWidget has none of them.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, layout::arrange(bare, 96));
    }

    // The grids' column widths are 96-DPI lengths like the rest of the layout; a column without
    // a width keeps the grid's default.
    void gridColumns_data()
    {
        QTest::addColumn<qreal>("dpi");
        QTest::addColumn<QList<int>>("tilesetWidths");
        QTest::addColumn<int>("screenWidth");
        QTest::newRow("96") << 96.0 << QList<int> { 200, 368, -1, -1 } << 175;
        QTest::newRow("144") << 144.0 << QList<int> { 300, 552, -1, -1 } << 262;
        QTest::newRow("120") << 120.0 << QList<int> { 250, 460, -1, -1 } << 219;
    }
    // Also checks that the tileset grid's field order is authorname, tilesetname, checksum,
    // masksum, and that the screens grid has one column.
    void gridColumns()
    {
        QFETCH(qreal, dpi);
        QFETCH(QList<int>, tilesetWidths);
        QFETCH(int, screenWidth);
        const std::vector<widgets::GridColumn> tilesets
            = layout::gridColumns(layout::kTilesetColumns, dpi);
        QList<int> widths;
        QByteArrayList fields;
        for (const widgets::GridColumn &c : tilesets) {
            widths << c.width;
            fields << c.field;
        }
        QCOMPARE(widths, tilesetWidths);
        QCOMPARE(fields, QByteArrayList({ "authorname", "tilesetname", "checksum", "masksum" }));
        const std::vector<widgets::GridColumn> screens
            = layout::gridColumns(layout::kScreenColumns, dpi);
        QCOMPARE(screens.size(), std::size_t(1));
        QCOMPARE(screens.front().field, QByteArray("screen_name"));
        QCOMPARE(screens.front().width, screenWidth);
    }

    // Tab goes round the cycle from the focused control to the next one that takes the focus,
    // Shift+Tab the other way; with no such control the focus stays where it is.
    void nextTabStop_data()
    {
        QTest::addColumn<QString>("stops"); // one letter a control, 'x' for a tab stop
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("the next") << "xxxx" << 1 << true << 2;
        QTest::newRow("the one before") << "xxxx" << 1 << false << 0;
        QTest::newRow("skips a non-stop") << "xx.x" << 1 << true << 3;
        QTest::newRow("skips back") << "x.xx" << 2 << false << 0;
        QTest::newRow("round from the last") << "xxx." << 2 << true << 0;
        QTest::newRow("round from the first") << ".x.x" << 0 << false << 3;
        QTest::newRow("back to itself") << "..x." << 2 << true << 2;
        QTest::newRow("none") << "...." << 1 << true << -1;
        QTest::newRow("none back") << "...." << 1 << false << -1;
    }
    void nextTabStop()
    {
        QFETCH(QString, stops);
        QFETCH(int, start);
        QFETCH(bool, next);
        QFETCH(int, expected);
        // The predicate reads the pattern string directly, so the index walk of nextTabStop is
        // tested without any widgets.
        const std::optional<std::size_t> stop = layout::nextTabStop(std::size_t(stops.size()),
            std::size_t(start), next, [&](std::size_t i) { return stops[qsizetype(i)] == 'x'; });
        QCOMPARE(stop ? int(*stop) : -1, expected);
    }

    // Checks the start-up state of a normal catalogue. The window size is 617 by 697 at 96 DPI,
    // scaled for the screen.
    void window()
    {
        fillSample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("VrellinDB Viewer"));
        QCOMPARE(form.size(), QSize(px(617), px(697)));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The centring check, which allows one pixel of slack, runs only when the framed window
        // fits on the available screen area.
        if (screen.width() >= form.frameGeometry().width()
            && screen.height() >= form.frameGeometry().height()) {
            QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
            QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);
        }
        // The focus starts on the author sort button, which is also the checked choice.
        QCOMPARE(QApplication::focusWidget(), &form.RadioButton1);
        QVERIFY(form.RadioButton1.isChecked());
        QVERIFY(!form.RadioButton2.isChecked());

        // The icon has every size from 16 to 256 pixels.
        const QList<QSize> sizes = form.windowIcon().availableSizes();
        for (int size : { 16, 32, 48, 64, 128, 256 })
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    // No two controls overlap, the caption labels included, in whatever fonts are installed:
    // the self-sized controls keep the size of their text.
    void controlsDoNotOverlap()
    {
        fillSample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // When VRELLINDB_EXPECT_FONT is set, the run fails if the font family actually used
        // differs from it, so the overlap check is known to run with that font.
        const QByteArray family = qgetenv("VRELLINDB_EXPECT_FONT");
        if (!family.isEmpty())
            QCOMPARE(QFontInfo(form.RadioButton2.font()).family(), QString::fromUtf8(family));

        QList<QWidget *> controls;
        // Only visible direct children of the form are collected; the caption labels are children
        // of the form too.
        for (QWidget *control : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (control->isVisible())
                controls << control;
        }
        QCOMPARE(controls.size(), 16); // 13 controls and 3 caption labels
        // Every unordered pair is tested once: with 16 controls that makes 120 pairs. A failure
        // names both controls and both rectangles.
        for (qsizetype i = 0; i < controls.size(); ++i) {
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                const QRect a = controls[i]->geometry();
                const QRect b = controls[j]->geometry();
                QVERIFY2(!a.intersects(b),
                    qPrintable(QStringLiteral("%1 (%2,%3 %4x%5) overlaps %6 (%7,%8 %9x%10)")
                                   .arg(controls[i]->objectName())
                                   .arg(a.x())
                                   .arg(a.y())
                                   .arg(a.width())
                                   .arg(a.height())
                                   .arg(controls[j]->objectName())
                                   .arg(b.x())
                                   .arg(b.y())
                                   .arg(b.width())
                                   .arg(b.height())));
            }
        }
        // The self-sized controls, the search box's label among them, must be exactly their size
        // hint in the window's font.
        for (const QWidget *control : { static_cast<QWidget *>(&form.RadioButton1),
                 static_cast<QWidget *>(&form.RadioButton2), static_cast<QWidget *>(&form.Label1),
                 static_cast<QWidget *>(&form.LabeledEdit1.label()) }) {
            QCOMPARE(control->size(), control->sizeHint());
            QCOMPARE(control->font(), form.font());
        }
        // The font that was actually used lies between the smallest allowed size and the window's
        // starting size.
        QVERIFY(form.font().pointSizeF() <= layout::windowFont().pointSizeF());
        QVERIFY(form.font().pointSizeF() >= layout::kSmallestPointSize);
    }

    // The window's font shrinks in quarter points from its own size only until the layout
    // fits, and no further than the smallest size.
    void fittingFont_data()
    {
        // fitsFrom is the largest point size the predicate accepts. "between quarters" accepts
        // 8.1, so 9, 8.75, 8.5 and 8.25 fail and 8.0 is the first size that fits. "never fits"
        // accepts nothing.
        QTest::addColumn<qreal>("fitsFrom"); // the largest size that fits
        QTest::addColumn<qreal>("expected");
        QTest::newRow("fits at once") << 9.0 << 9.0;
        QTest::newRow("a quarter point less") << 8.75 << 8.75;
        QTest::newRow("between quarters") << 8.1 << 8.0;
        QTest::newRow("two points less") << 7.0 << 7.0;
        QTest::newRow("never fits") << 0.0 << layout::kSmallestPointSize;
    }
    // Counts the predicate calls: one for each quarter-point step down plus the first try. For an
    // expected size of 8.0, (9 - 8) / 0.25 + 1 = 5 tries. With "never fits", the smallest size is
    // tried and then returned anyway. The 1e-9 allows for floating-point error when comparing
    // sizes.
    void fittingFont()
    {
        QFETCH(qreal, fitsFrom);
        QFETCH(qreal, expected);
        QFont font = layout::windowFont();
        QCOMPARE(font.pointSizeF(), 9.0);
        int tries = 0;
        const QFont fitting = layout::fittingFont(font, [&](const QFont &candidate) {
            ++tries;
            return candidate.pointSizeF() <= fitsFrom + 1e-9;
        });
        QCOMPARE(fitting.pointSizeF(), expected);
        // Shrinking changes only the point size; the family stays the same.
        QCOMPARE(fitting.family(), font.family());
        QCOMPARE(tries, int(std::lround((9.0 - expected) / 0.25)) + 1);
    }

    void captionLabels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // "above" puts the label over the box. Otherwise the label sits to the left of the box.
        QTest::addColumn<bool>("above");
        QTest::newRow("author") << "leNameAuthor"
                                << "Author" << true;
        QTest::newRow("name") << "leNameTileset"
                              << "Name" << true;
        QTest::newRow("search") << "LabeledEdit1"
                                << "Search:" << false;
    }
    void captionLabels()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, above);
        fillSample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        auto *box = form.findChild<widgets::LabeledEdit *>(name);
        QVERIFY(box);
        const QLabel &label = box->label();
        QCOMPARE(label.text(), caption);
        // The label is a child of the form, not of the box, so it is positioned in the form's
        // coordinates.
        QCOMPARE(label.parentWidget(), &form);
        QCOMPARE(label.height(), label.sizeHint().height());
        const QRect b = box->geometry();
        const QRect l = label.geometry();
        if (above) {
            QCOMPARE(l.left(), b.left());
            QCOMPARE(l.width(), b.width());
            // QRect::bottom() is top + height - 1, so bottom() + 1 is the first row below the
            // label. The label therefore ends three pixels above the box.
            QCOMPARE(l.bottom() + 1, b.top() - 3);
        } else {
            QCOMPARE(l.width(), label.sizeHint().width());
            QCOMPARE(l.right() + 1, b.left() - 3);
            // Comparing top + bottom sums compares twice each vertical centre, so the tolerance of
            // 1 allows half a pixel between the centres.
            QVERIFY(qAbs((l.top() + l.bottom()) - (b.top() + b.bottom())) <= 1);
        }
    }

    // Checks the settings of both grids and of the picture controls, then checks that the tileset
    // grid cannot be edited and that it marks the current row.
    void gridSettings()
    {
        fillSample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QHeaderView *titles = form.DBGrid1.horizontalHeader();
        QCOMPARE(titles->count(), 4);
        const QStringList expected { "authorname", "tilesetname", "checksum", "masksum" };
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(form.DBGrid1.model()->headerData(c, Qt::Horizontal).toString(), expected[c]);
        }
        // The column widths are the layout's 96-DPI lengths scaled to the screen.
        QCOMPARE(titles->sectionSize(0), px(200));
        QCOMPARE(titles->sectionSize(1), px(368));
        QVERIFY(titles->sectionsMovable());
        QCOMPARE(titles->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(form.DBGrid1.verticalHeader()->isVisible()); // the indicator column
        QVERIFY(form.DBGrid1.showGrid());
        QCOMPARE(form.DBGrid1.editTriggers(), QAbstractItemView::NoEditTriggers);
        // The screens grid, unlike the tileset grid, keeps edit triggers.
        QCOMPARE(form.DBGrid2.horizontalHeader()->sectionSize(0), px(175));
        QCOMPARE(form.DBGrid2.model()->headerData(0, Qt::Horizontal).toString(),
            QStringLiteral("screen_name"));
        QVERIFY(form.DBGrid2.editTriggers() != QAbstractItemView::NoEditTriggers);
        QCOMPARE(form.imTileset.focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.Image1.focusPolicy(), Qt::NoFocus);
        QCOMPARE(form.SaveDialog1.title, QStringLiteral("Save file as"));

        // Typing into the read-only tileset grid opens no editor and changes nothing.
        form.DBGrid1.setFocus();
        // Typing and F2, which a grid can use to start editing, must open no editor and must not
        // take the query out of Browse.
        QTest::keyClicks(&form.DBGrid1, "xyz");
        QTest::keyClick(&form.DBGrid1, Qt::Key_F2);
        QVERIFY(!form.DBGrid1.editorOpen());
        QCOMPARE(form.SQLQuery1.state(), catalogue::Query::State::Browse);

        // The indicator marks the current row.
        const QImage header = form.DBGrid1.verticalHeader()->grab().toImage();
        // Scans one pixel row across the first row's indicator and requires at least one pixel
        // darker than gray 100.
        const int rowCentre = form.DBGrid1.rowHeight() / 2;
        bool marked = false;
        for (int x = 0; x < header.width(); ++x)
            marked |= qGray(header.pixel(x, rowCentre)) < 100;
        QVERIFY(marked);
    }

    // An empty catalogue gives the grids no cells. Ten Tabs then visit ten controls and come back
    // to RadioButton1.
    void tabOrder()
    {
        // An empty list: Tab passes through the grids instead of walking their cells.
        QFile::remove(db());
        execSql(db(), fixtures::kSchema);
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QStringList expected { "RadioButton1", "RadioButton2", "LabeledEdit1", "DBGrid1",
            "leNameAuthor", "leNameTileset", "Button1", "Button3", "Button4", "DBGrid2",
            "RadioButton1" };
        QStringList seen { QApplication::focusWidget()->objectName() };
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, expected);

        // Shift+Tab walks back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("DBGrid2"));

        // After the sort choice changed, the button not selected drops out.
        form.RadioButton2.click();
        form.RadioButton2.setFocus();
        QTest::keyClick(&form.RadioButton2, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("DBGrid2"));
        form.RadioButton2.setFocus();
        QTest::keyClick(&form.RadioButton2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("LabeledEdit1"));
    }

    // The keys that walk the cells of the tileset grid follow the columns in the order shown.
    void gridCellKeys_data()
    {
        QTest::addColumn<bool>("checksumFirst");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        const QStringList tabs { "Tab", "Tab", "Tab", "Tab" };
        QTest::newRow("right") << false << QStringList { "Right" } << 0 << "tilesetname";
        QTest::newRow("right stops at the last column")
            << false << QStringList { "Right", "Right", "Right", "Right", "Right" } << 0
            << "masksum";
        QTest::newRow("left stops at the first column")
            << false << QStringList { "Left" } << 0 << "authorname";
        QTest::newRow("right then left")
            << false << QStringList { "Right", "Left" } << 0 << "authorname";
        QTest::newRow("end") << false << QStringList { "End" } << 0 << "masksum";
        QTest::newRow("end then home")
            << false << QStringList { "End", "Home" } << 0 << "authorname";
        QTest::newRow("enter walks the cells")
            << false << QStringList { "Enter", "Enter" } << 0 << "checksum";
        // Four Enters pass tilesetname, checksum and masksum, and the fourth goes on to the first
        // cell of the next row.
        QTest::newRow("enter past the last cell")
            << false << QStringList { "Enter", "Enter", "Enter", "Enter" } << 1 << "authorname";
        QTest::newRow("tab walks the cells")
            << false << QStringList { "Tab" } << 0 << "tilesetname";
        QTest::newRow("tab past the last cell") << false << tabs << 1 << "authorname";
        // From row 1, Backtab on the first cell goes to the last cell of the row above.
        QTest::newRow("backtab to the row above")
            << false << QStringList { "Down", "Backtab" } << 0 << "masksum";
        QTest::newRow("backtab walks back")
            << false << QStringList { "End", "Backtab" } << 0 << "checksum";
        QTest::newRow("moved: left") << true << QStringList { "Left" } << 0 << "checksum";
        QTest::newRow("moved: home") << true << QStringList { "End", "Home" } << 0 << "checksum";
        QTest::newRow("moved: end") << true << QStringList { "End" } << 0 << "masksum";
        QTest::newRow("moved: right past the moved column")
            << true << QStringList { "Right", "Right" } << 0 << "masksum";
        // Tab passes tilesetname and masksum, and the third goes on to row 1's first shown column,
        // checksum.
        QTest::newRow("moved: tab past the last cell")
            << true << QStringList { "Tab", "Tab", "Tab" } << 1 << "checksum";
    }
    void gridCellKeys()
    {
        QFETCH(bool, checksumFirst);
        QFETCH(QStringList, keys);
        QFETCH(int, row);
        QFETCH(QString, column);
        fixtures::WorkingDirectory cwd(mDir.path());
        fillSample();
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // moveSection changes only the visual order. The field shown in a cell is still read
        // through its logical column.
        widgets::DBGrid &grid = form.DBGrid1;
        if (checksumFirst)
            grid.horizontalHeader()->moveSection(2, 0);
        grid.setFocus();
        const QHash<QString, Qt::Key> named { { "Right", Qt::Key_Right }, { "Left", Qt::Key_Left },
            { "Home", Qt::Key_Home }, { "End", Qt::Key_End }, { "Enter", Qt::Key_Return },
            { "Tab", Qt::Key_Tab }, { "Backtab", Qt::Key_Backtab }, { "Down", Qt::Key_Down } };
        // Key names map to Qt keys, with "Enter" sent as Key_Return.
        for (const QString &key : keys)
            QTest::keyClick(&grid, named.value(key));
        // The query's current row and the grid's current row must agree, and the column is named
        // by the header text of the current cell.
        QCOMPARE(form.SQLQuery1.currentRow(), row);
        QCOMPARE(grid.currentIndex().row(), row);
        QCOMPARE(grid.model()->headerData(grid.currentIndex().column(), Qt::Horizontal).toString(),
            column);
    }

    void placeholderPicture()
    {
        // The placeholder is 384 by 202, with 24-pixel tiles in two colours that alternate by the
        // parity of column plus row. The top-left tile is transparent and the bottom ten rows are
        // opaque black. For example, pixel (30,5) lies in tile (1,0); 1 is odd, so it takes the
        // first colour.
        const QImage image = layout::placeholderPicture();
        QCOMPARE(image.size(), QSize(384, 202));
        QVERIFY(image.hasAlphaChannel());
        for (int y = 0; y < 202; ++y) {
            for (int x = 0; x < 384; ++x) {
                const QRgb p = image.pixel(x, y);
                QRgb expected;
                if (y >= 192)
                    expected = qRgba(0, 0, 0, 255);
                else if (x < 24 && y < 24)
                    expected = qRgba(0, 0, 0, 0);
                else
                    expected
                        = ((x / 24 + y / 24) % 2) ? qRgb(0x40, 0x5A, 0x64) : qRgb(0x33, 0x47, 0x4F);
                // In the transparent tile only the alpha is checked, since the colour of a
                // transparent pixel carries no meaning.
                if (qAlpha(expected) == 0 ? qAlpha(p) != 0 : p != expected)
                    QFAIL(qPrintable(
                        QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(p, 8, 16)));
            }
        }
    }

    void contextMenus()
    {
        fillSample();
        fixtures::WorkingDirectory cwd(mDir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Counts aboutToShow on the tileset picture's menu, which has a single "Save as..." entry.
        QSignalSpy shown(&form.PopupMenu1, &QMenu::aboutToShow);
        // The right click goes through the window handle, at the centre of the picture, as a real
        // click would.
        QTest::mouseClick(
            form.windowHandle(), Qt::RightButton, {}, form.imTileset.geometry().center());
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(form.PopupMenu1.actions().size(), 1);
        QCOMPARE(form.PopupMenu1.actions().constFirst()->text(), QStringLiteral("Save as..."));
        form.PopupMenu1.close();

        QTest::mouseClick(
            form.windowHandle(), Qt::RightButton, {}, form.Image1.geometry().center());
        // A right click on Image1 shows no menu. The wait gives a menu time to appear before the
        // count is checked.
        QTest::qWait(50);
        QCOMPARE(shown.count(), 1);
        QVERIFY(!QApplication::activePopupWidget());
    }

    void startUp_data()
    {
        // "none" leaves no file at all, "raw:" writes the bytes that follow it as they are, and
        // anything else runs as SQL. "message" is the connection error the dialog must show.
        QTest::addColumn<QByteArray>("content"); // SQL to run, or raw bytes after "raw:"
        QTest::addColumn<QString>("message");
        QTest::newRow("no catalogue")
            << QByteArray("none") << "SQLite3Connection1 : no such table: tilesets";
        QTest::newRow("empty file")
            << QByteArray("raw:") << "SQLite3Connection1 : no such table: tilesets";
        QTest::newRow("not a database")
            << QByteArray("raw:This is a text file, not a catalogue at all. ").repeated(40)
            << "SQLite3Connection1 : file is not a database";
        QTest::newRow("no tilesets") << QByteArray("create table authors(uid, name);")
                                     << "SQLite3Connection1 : no such table: tilesets";
        QTest::newRow("no authors") << QByteArray(
            "create table tilesets(uid, author_uid, tilesetname, filename, "
            "checksum, masksum);") << "SQLite3Connection1 : no such table: authors";
        QTest::newRow("no masksum column")
            << QByteArray("create table authors(uid, name); create table tilesets(uid, "
                          "author_uid, tilesetname, filename, checksum);")
            << "SQLite3Connection1 : no such column: masksum";
    }
    // Each faulty catalogue must show exactly one critical dialog at start-up, still open the
    // window in an empty state, and leave an existing file unchanged.
    void startUp()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFile::remove(db());
        if (content.startsWith("raw:")) {
            QFile file(db());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content.mid(4));
        } else if (content != "none") {
            execSql(db(), content);
        }
        const QByteArray before = fileHash(db());
        {
            fixtures::WorkingDirectory cwd(mDir.path());
            DialogAnswerer answerer;
            TVrellinDBForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(answerer.seen().size(), std::size_t(1));
            const fixtures::SeenDialog &dialog = answerer.seen().front();
            QCOMPARE(dialog.text, fixtures::errorText(message));
            QCOMPARE(dialog.icon, QMessageBox::Critical);
            QCOMPARE(dialog.title, app::applicationTitle());
            // The window opened all the same: empty list, placeholder, no screens source.
            QVERIFY(form.isVisible());
            QVERIFY(!form.SQLQuery1.active());
            QCOMPARE(form.DBGrid1.model()->rowCount(), 0);
            QCOMPARE(form.imTileset.picture(), layout::placeholderPicture());
            QVERIFY(!form.DBGrid2.dataSource());
            QVERIFY(form.leNameAuthor.text().isEmpty());
            QVERIFY(form.fileName().isEmpty());
        }
        // Where there was no file, opening the catalogue leaves an empty file behind. Any file
        // that existed keeps its hash.
        if (content == "none") {
            QVERIFY(QFileInfo::exists(db()));
            QCOMPARE(QFileInfo(db()).size(), 0);
        } else {
            QCOMPARE(fileHash(db()), before);
        }
    }

    void lockedCatalogue()
    {
        fillSample();
        const QByteArray before = fileHash(db());
        sqlite3 *other = nullptr;
        // A second connection takes an exclusive lock, so the form, which is built but never
        // shown, meets a locked catalogue.
        QCOMPARE(sqlite3_open(QFile::encodeName(db()).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
        {
            fixtures::WorkingDirectory cwd(mDir.path());
            DialogAnswerer answerer;
            TVrellinDBForm form;
            QCOMPARE(answerer.texts(),
                QStringList { fixtures::errorText("SQLite3Connection1 : database is locked") });
            QVERIFY(!form.SQLQuery1.active());
        }
        // The lock is released only after the form has been destroyed, and the file must be
        // unchanged.
        sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(fileHash(db()), before);
    }

    void listsWholeCatalogueByAuthor()
    {
        QFile::remove(db());
        // The catalogue mixes types on purpose: NULLs, numbers and a blob in masksum, bytes that
        // are not valid UTF-8 in names, and an author whose row is missing.
        execSql(db(),
            QByteArray(fixtures::kSchema)
                + "insert into authors values (1,'zed'),(2,'Alice'),(3,'alice'),"
                  "(4,'B\xff\xfe');"
                  "insert into tilesets values"
                  " (1,1,'Zulu',NULL,NULL,NULL),(2,2,'Alpha','','c2','m2'),"
                  " (3,4,'Bad\x80text','','c3',12.5),(4,99,'Orphan','','c4',7),"
                  " (5,3,NULL,'','c5',x'41424300');");
        const QByteArray before = fileHash(db());
        {
            fixtures::WorkingDirectory cwd(mDir.path());
            DialogAnswerer answerer;
            TVrellinDBForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(answerer.seen().empty());
            // With no search text, the statement is BASESEL plus an empty condition and a
            // case-insensitive author order; this is where the two spaces come from.
            QCOMPARE(form.SQLQuery1.sql(),
                QByteArray(BASESEL)
                    + "  order by authorname collate "
                      "nocase asc");
            const QAbstractItemModel *m = form.DBGrid1.model();
            QCOMPARE(m->rowCount(), 5);
            // No author first; Alice and alice together; invalid UTF-8 shown, not a crash.
            QCOMPARE(m->index(0, 0).data().toString(), QString());
            QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("Orphan"));
            QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("7"));
            QCOMPARE(m->index(1, 0).data().toString().toLower(), QStringLiteral("alice"));
            QCOMPARE(m->index(2, 0).data().toString().toLower(), QStringLiteral("alice"));
            QCOMPARE(m->index(3, 1).data().toString(), QString::fromUtf8("Bad\x80text"));
            QCOMPARE(m->index(3, 3).data().toString(), QStringLiteral("12.5"));
            QCOMPARE(m->index(4, 0).data().toString(), QStringLiteral("zed"));
            QCOMPARE(m->index(4, 2).data().toString(), QString()); // NULL reads empty
            QCOMPARE(form.SQLQuery1.currentRow(), 0);

            // One transaction for the whole run: begun, never committed.
            QVERIFY(form.SQLTransaction1.active());
            QCOMPARE(sqlite3_get_autocommit(form.SQLite3Connection1.handle()), 0);
            sqlite3 *other = nullptr;
            sqlite3_open(QFile::encodeName(db()).constData(), &other);
            // While that transaction is open, a write from another connection is refused with
            // SQLITE_BUSY.
            QCOMPARE(sqlite3_exec(
                         other, "insert into authors values (50,'new')", nullptr, nullptr, nullptr),
                SQLITE_BUSY);
            sqlite3_close(other);
        }
        // Freed: the read transaction is gone, and nothing was written.
        QCOMPARE(fileHash(db()), before);
        sqlite3 *other = nullptr;
        sqlite3_open(QFile::encodeName(db()).constData(), &other);
        // "begin immediate" succeeds only after the form is gone, which shows that its transaction
        // ended with it.
        QCOMPARE(sqlite3_exec(other, "begin immediate; rollback;", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(other);
    }

    // The dialog text is the message with one full stop ensured, followed by the fixed tail. An
    // empty message gives the tail alone. Bytes that are not valid UTF-8 are read as Latin-1.
    void errorDialogText_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("expected");
        const QString tail = QStringLiteral(
            "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
        QTest::newRow("no full stop") << QByteArray("Boom") << "Boom." + tail;
        QTest::newRow("full stop") << QByteArray("Boom.") << "Boom." + tail;
        QTest::newRow("empty") << QByteArray() << tail;
        QTest::newRow("utf-8") << QByteArray("Cr\xc3\xa8me") << QString::fromUtf8("Crème.") + tail;
        QTest::newRow("not utf-8")
            << QByteArray("Cr\xe8me") << QString::fromLatin1("Cr\xe8me.") + tail;
    }
    void errorDialogText()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, expected);
        QCOMPARE(app::errorDialogText(message), expected);
    }

    void errorDialogButtons_data()
    {
        QTest::addColumn<int>("answer"); // 0 OK, 1 Esc, 2 close
        QTest::newRow("OK") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close") << 2;
    }
    // OK, Escape and closing the window each end showErrorDialog and return here. Only Abort ends
    // the program, as abortEndsTheProgram shows.
    void errorDialogButtons()
    {
        QFETCH(int, answer);
        DialogAnswerer answerer([answer](QWidget *dialog) {
            if (answer == 0)
                DialogAnswerer::pressButton(dialog, QMessageBox::Ok);
            else if (answer == 1)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
        });
        app::showErrorDialog("Something failed");
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        const fixtures::SeenDialog &d = answerer.seen().front();
        // Only OK and Abort are offered, and OK is the default.
        QCOMPARE(d.buttons, (QStringList { "OK", "Abort" }));
        QCOMPARE(d.defaultButton, QStringLiteral("OK"));
        QCOMPARE(d.icon, QMessageBox::Critical);
        QCOMPARE(d.title, app::applicationTitle());
    }

    // Each throw kind is tried in each of the two places, which makes six rows. A throw that is
    // neither a base::Error nor a standard exception is reported as "Unknown failure".
    void failureShowsTheErrorDialog_data()
    {
        QTest::addColumn<From>("from");
        QTest::addColumn<Thrown>("thrown");
        QTest::addColumn<QString>("message");
        const struct
        {
            const char *name;
            From from;
        } places[] = { { "event handler", From::EventHandler }, { "guarded", From::GuardedBody } };
        for (const auto &place : places) {
            QTest::addRow("%s, error", place.name)
                << place.from << Thrown::Error << QStringLiteral("Thrown \"here\"");
            QTest::addRow("%s, standard exception", place.name)
                << place.from << Thrown::StandardException << QStringLiteral("Standard failure");
            QTest::addRow("%s, other", place.name)
                << place.from << Thrown::Other << QStringLiteral("Unknown failure");
        }
    }
    // The event path relies on the application's event dispatch to catch the throw; the guarded
    // path relies on base::guarded. Either way, exactly one "ErrorDialog" must appear, showing the
    // thrown message.
    void failureShowsTheErrorDialog()
    {
        QFETCH(From, from);
        QFETCH(Thrown, thrown);
        QFETCH(QString, message);
        ThrowingObject object(thrown);
        DialogAnswerer answerer;
        if (from == From::EventHandler) {
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&object, &event);
        } else {
            base::guarded([thrown] { throwFailure(thrown); });
        }
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        const fixtures::SeenDialog &d = answerer.seen().front();
        QCOMPARE(d.objectName, QStringLiteral("ErrorDialog"));
        QCOMPARE(d.text, fixtures::errorText(message));
        QCOMPARE(d.icon, QMessageBox::Critical);
        QCOMPARE(d.title, app::applicationTitle());
    }

    void abortEndsTheProgram()
    {
        // Runs this same test program again with --abort-child, merges its output streams, and
        // waits up to 30 seconds.
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--abort-child") });
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // abortChild prints "went on" only if showErrorDialog returns after Abort, so its absence,
        // together with exit status 0, shows that Abort ended the process.
        QVERIFY2(!child.readAll().contains("went on"), "the program went on after Abort");
    }
};

// Shows the error dialog and presses Abort: the process must end there with status 0.
static int abortChild(int argc, char **argv)
{
    // The child builds its own application object and answers the dialog with Abort.
    app::Application application(argc, argv);
    DialogAnswerer answerer(
        [](QWidget *dialog) { DialogAnswerer::pressButton(dialog, QMessageBox::Abort); });
    app::showErrorDialog("Fatal");
    std::puts("went on");
    // The status 3 can only come from the dialog returning, which the parent tells apart from
    // Abort's 0.
    return 3;
}

int main(int argc, char **argv)
{
    // abortChild receives an argument count of 1, so the application object never sees the
    // --abort-child flag.
    if (argc > 1 && qstrcmp(argv[1], "--abort-child") == 0)
        return abortChild(1, argv);
    return fixtures::runTests<TestWindow>(argc, argv);
}

#include "tst_window.moc"
