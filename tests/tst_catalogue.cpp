// The data layer: rows read as text, the current row and its ends, and the change reports that
// real wheel, key and mouse gestures in a grid set off.
#include "fixtures.h"

#include "base/error.h"
#include "catalogue/datasource.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"
#include "widgets/dbgrid.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using catalogue::Query;

// Each test slot reads the SQLite files that initTestCase writes into mDir, and the test object
// owns mDir. A file with 3 rows is opened as db(3), which is "rows3.db", and
// engineErrorsNameTheConnection reuses that file.
class TestCatalogue : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QString db(int rows) const { return mDir.filePath(QStringLiteral("rows%1.db").arg(rows)); }

    // A grid over a list of `rows` tilesets, counting the data source's change reports.
    struct Harness
    {
        catalogue::Connection connection { "SQLite3Connection1" };
        catalogue::Transaction transaction { "SQLTransaction1" };
        Query query { "SQLQuery1" };
        catalogue::DataSource source;
        // The window is declared before the grid, so it is destroyed after it. The grid then
        // leaves the window's children first, and the window's destructor does not delete it a
        // second time.
        QWidget window;
        widgets::DBGrid grid { &window };
        // Counts every call of the data source's change callback, including the one that opening
        // the query sets off.
        int reports = 0;

        // Wires connection, transaction, query, data source and grid in that chain but leaves the
        // query closed: the 'o' gesture opens it, so opening is counted like any other report.
        Harness(const QString &path, bool readOnly)
        {
            connection.setDatabaseName(QFile::encodeName(path));
            transaction.setDatabase(&connection);
            query.setTransaction(&transaction);
            // Ordering by rowid keeps model row r holding "row r", which the check of the last
            // held row relies on.
            query.setStatement({ "select name from t order by rowid", {} });
            source.setDataSet(&query);
            source.setOnDataChange([this] { ++reports; });
            grid.setReadOnly(readOnly);
            grid.setColumns({ { "name", 100 } });
            grid.setDataSource(&source);
            // Fixed sizes keep the number of displayed rows, and so the page that PageDown moves,
            // the same on every run.
            grid.setGeometry(0, 0, 300, 200);
            window.resize(320, 220);
            window.show();
            // Key clicks go to the widget with focus, so the grid must have it before any 'd', 'u'
            // or 'e' gesture.
            grid.setFocus();
        }
    };

    // Sends a vertical angle delta of -120 per step, one wheel notch each, to the viewport, where
    // a scroll area takes its wheel events. steps 1 scrolls down one notch and -1 scrolls up.
    // sendEvent delivers it at once, before the next gesture.
    static void wheel(widgets::DBGrid &grid, int steps)
    {
        QWidget *viewport = grid.viewport();
        const QPointF pos(10, 10);
        QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, -120 * steps),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mDir.isValid());
        // One file per row count; 0 gives an empty table, and row r of the others holds the text
        // "row r".
        for (int rows : { 0, 1, 3, 40, 1000 }) {
            QByteArray sql = "create table t(name text);";
            // One transaction around all inserts, so the 1000-row file commits once rather than
            // 1000 times.
            sql += "begin;";
            for (int r = 0; r < rows; ++r)
                sql += "insert into t values ('row " + QByteArray::number(r) + "');";
            sql += "commit;";
            fixtures::execSql(db(rows), sql);
        }
    }

    // Gestures: o open, c close, w/W wheel down/up one step, d/u Down/Up keys, 0-9 click on
    // that displayed row, t Tab, e Enter, h/H Ctrl+Home/Ctrl+End, p PageDown, X 300 Downs, S the
    // scroll bar dragged to its end.
    void changeReports_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("gestures");
        QTest::addColumn<int>("reports");
        // The expected current row of the query: -1 when none is current, -2 for "one page",
        // resolved after the gestures.
        QTest::addColumn<int>("current");
        QTest::newRow("open") << 3 << true << "o" << 1 << 0;
        QTest::newRow("open empty") << 0 << true << "o" << 1 << -1;
        QTest::newRow("reopen") << 3 << true << "oco" << 2 << 0;
        QTest::newRow("close reports nothing") << 3 << true << "oc" << 1 << -1;
        // Up gestures at the first row right after opening add no report; compare "back up past
        // the top", where the first step past the top after moving does.
        QTest::newRow("wheel up after open") << 3 << true << "oWW" << 1 << 0;
        QTest::newRow("key up after open") << 3 << true << "ouu" << 1 << 0;
        QTest::newRow("wheel down") << 3 << true << "ow" << 2 << 1;
        QTest::newRow("wheel to the end") << 3 << true << "oww" << 3 << 2;
        // Trace: o gives 1 (row 0), w 2 (row 1), w 3 (row 2), and the first w past the end 4,
        // still row 2. "Again" shows further wheels add nothing.
        QTest::newRow("wheel past the end once") << 3 << true << "owww" << 4 << 2;
        QTest::newRow("wheel past the end again") << 3 << true << "owwwww" << 4 << 2;
        QTest::newRow("keys past the end") << 3 << true << "odddd" << 4 << 2;
        QTest::newRow("back up past the top") << 3 << true << "owWW" << 4 << 0;
        QTest::newRow("past the top twice") << 3 << true << "owWWWW" << 4 << 0;
        // Trace: owww reaches 4 reports at row 2, then W moves to row 1 for the fifth.
        QTest::newRow("past the end then back") << 3 << true << "owwwW" << 5 << 1;
        QTest::newRow("one row down") << 1 << true << "odd" << 2 << 0;
        QTest::newRow("one row wheel up") << 1 << true << "oW" << 1 << 0;
        QTest::newRow("empty gestures") << 0 << true << "owWdu" << 1 << -1;
        // After c and o the earlier past-the-end step no longer counts: o, w, w, w give 4, c
        // nothing, o 5, and W at the top adds none.
        QTest::newRow("reopen resets the ends") << 3 << true << "owwwcoW" << 5 << 0;
        QTest::newRow("click a row") << 3 << true << "o2" << 2 << 2;
        QTest::newRow("click the current row") << 3 << true << "o00" << 1 << 0;
        QTest::newRow("click then wheel") << 3 << true << "o1ww" << 4 << 2;
        QTest::newRow("enter walks cells") << 3 << true << "oe" << 2 << 1;
        QTest::newRow("ctrl+end, ctrl+home") << 40 << true << "oHh" << 3 << 0;
        QTest::newRow("page down") << 40 << true << "op" << 2 << -2;
        // An editable grid gives the same counts as a read-only one, and the held-row checks show
        // no blank row was appended.
        QTest::newRow("editable wheel never appends") << 3 << false << "owwwww" << 4 << 2;
        // Long lists come into memory as they are needed; the rules hold across the seams.
        QTest::newRow("long list, keys past the first rows") << 1000 << true << "oX" << 301 << 300;
        QTest::newRow("long list, ctrl+end") << 1000 << true << "oH" << 2 << 999;
        QTest::newRow("long list, nothing past the end") << 1000 << true << "oHdd" << 2 << 999;
        QTest::newRow("long list, back from the end") << 1000 << true << "oHdu" << 3 << 998;
        // Dragging the scroll bar does not move the current row: one report, row 0, but all 1000
        // rows end up held.
        QTest::newRow("long list, scrolled to the end") << 1000 << true << "oSSSS" << 1 << 0;
        QTest::newRow("long list, scrolled then wheel") << 1000 << true << "oSw" << 2 << 1;
    }
    void changeReports()
    {
        QFETCH(int, rows);
        QFETCH(bool, readOnly);
        QFETCH(QString, gestures);
        QFETCH(int, reports);
        QFETCH(int, current);
        Harness h(db(rows), readOnly);
        // Clicks and visualRect need the laid-out, shown grid.
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        for (QChar g : gestures) {
            // Any character not named below is taken as a digit and clicked as that model row.
            switch (g.toLatin1()) {
            case 'o':
                h.query.open();
                break;
            case 'c':
                h.query.close();
                break;
            case 'w':
                wheel(h.grid, 1);
                break;
            case 'W':
                wheel(h.grid, -1);
                break;
            case 'd':
                QTest::keyClick(&h.grid, Qt::Key_Down);
                break;
            case 'u':
                QTest::keyClick(&h.grid, Qt::Key_Up);
                break;
            case 'e':
                QTest::keyClick(&h.grid, Qt::Key_Return);
                break;
            case 'h':
                QTest::keyClick(&h.grid, Qt::Key_Home, Qt::ControlModifier);
                break;
            case 'H':
                QTest::keyClick(&h.grid, Qt::Key_End, Qt::ControlModifier);
                break;
            case 'p':
                QTest::keyClick(&h.grid, Qt::Key_PageDown);
                break;
            case 'X':
                for (int i = 0; i < 300; ++i)
                    QTest::keyClick(&h.grid, Qt::Key_Down);
                break;
            case 'S': {
                QScrollBar *bar = h.grid.verticalScrollBar();
                bar->setValue(bar->maximum());
                // Runs posted events, so whatever the scroll sets off through the event loop
                // happens before the next gesture or the checks.
                QCoreApplication::processEvents();
                break;
            }
            default: {
                const int row = g.digitValue();
                // Clicks the centre of the row's first cell, so the click lands inside that row.
                const QRect cell = h.grid.visualRect(h.grid.model()->index(row, 0));
                QTest::mouseClick(h.grid.viewport(), Qt::LeftButton, {}, cell.center());
            }
            }
        }
        QCOMPARE(h.reports, reports);
        // For example, if the grid shows 9 rows, PageDown from row 0 is expected to reach row 9.
        if (current == -2) // a page: as many rows as the grid displays
            current = h.grid.visibleRowCount();
        QCOMPARE(h.query.currentRow(), current);
        // The grid's current index is compared only when a row is current; with none, its index
        // row could be anything.
        if (current >= 0)
            QCOMPARE(h.grid.currentIndex().row(), current);
        // What the grid shows is what the list holds, and each row is the right one.
        const int held = h.query.recordCount();
        QCOMPARE(h.grid.model()->rowCount(), held);
        if (!h.query.active())
            QCOMPARE(held, 0);
        else if (!h.query.canFetchMore())
            QCOMPARE(held, rows);
        // The last held row carrying "row held-1" shows rows arrive in order with none skipped or
        // repeated at fetch seams.
        if (held > 0)
            QCOMPARE(h.grid.model()->index(held - 1, 0).data().toString(),
                QStringLiteral("row %1").arg(held - 1));
        if (gestures.contains('S'))
            QCOMPARE(held, rows); // scrolling to the end brought every row in
    }

    // Each SQLite storage class comes back as bytes: NULL as a null QByteArray, numbers as their
    // text, a blob with its embedded zero byte kept, three bytes long.
    void valuesReadAsText()
    {
        const QString path = mDir.filePath("values.db");
        fixtures::execSql(path,
            "create table v(a, b, c, d, e);"
            "insert into v values (NULL, 42, 2.5, x'610062', 'text');");
        catalogue::Connection connection { "SQLite3Connection1" };
        catalogue::Transaction transaction { "SQLTransaction1" };
        Query query { "SQLQuery1" };
        connection.setDatabaseName(QFile::encodeName(path));
        transaction.setDatabase(&connection);
        query.setTransaction(&transaction);
        // The named parameter :e is bound to "text", so the where clause selects the one inserted
        // row.
        query.setStatement({ "select a, b, c, d, e from v where e = :e", { { ":e", "text" } } });
        query.open();
        QCOMPARE(query.recordCount(), 1);
        QCOMPARE(query.fieldByName("a"), QByteArray());
        QCOMPARE(query.fieldByName("b"), QByteArray("42"));
        QCOMPARE(query.fieldByName("c"), QByteArray("2.5"));
        QCOMPARE(query.fieldByName("d"), QByteArray("a\0b", 3));
        // "E" against column e: field lookup ignores case.
        QCOMPARE(query.fieldByName("E"), QByteArray("text"));
        query.close();
        try {
            query.fieldByName("masksum");
            QFAIL("a closed query has no fields");
        } catch (const base::Error &e) {
            // A missing field raises base::Error prefixed with the query's name, and the field
            // name is quoted.
            QCOMPARE(e.message(), QByteArray("SQLQuery1 : Field not found : \"masksum\""));
        }
    }

    void engineErrorsNameTheConnection()
    {
        catalogue::Connection connection { "SQLite3Connection1" };
        catalogue::Transaction transaction { "SQLTransaction1" };
        Query query { "SQLQuery1" };
        connection.setDatabaseName(QFile::encodeName(mDir.filePath("rows3.db")));
        transaction.setDatabase(&connection);
        query.setTransaction(&transaction);
        query.setStatement({ "select x from nowhere", {} });
        try {
            query.open();
            QFAIL("the statement must fail");
        } catch (const base::Error &e) {
            // Engine errors carry the connection's name, not the query's.
            QCOMPARE(e.message(), QByteArray("SQLite3Connection1 : no such table: nowhere"));
        }
        // A failed open leaves the query inactive.
        QVERIFY(!query.active());
        QVERIFY(transaction.active()); // "BEGIN" went out on first use
    }

    void statements_data()
    {
        QTest::addColumn<QByteArray>("masksum");
        QTest::addColumn<QByteArray>("normalised");
        QTest::newRow("crlf") << QByteArray("ab\r\n") << QByteArray("ab\r\n");
        QTest::newRow("lf") << QByteArray("ab\n") << QByteArray("ab\r\n");
        // A CR not followed by LF is dropped, while a lone LF becomes CRLF.
        QTest::newRow("lone cr") << QByteArray("a\rb") << QByteArray("ab");
        // CR CR LF reduces to one CRLF: the first CR is lone and dropped.
        QTest::newRow("crcrlf") << QByteArray("a\r\r\nb") << QByteArray("a\r\nb");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // Leading and trailing spaces are kept; only line ends change.
        QTest::newRow("untrimmed") << QByteArray(" a ") << QByteArray(" a ");
    }
    void statements()
    {
        QFETCH(QByteArray, masksum);
        QFETCH(QByteArray, normalised);
        QCOMPARE(catalogue::normalisedMask(masksum), normalised);
    }
};

VRELLINDB_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
