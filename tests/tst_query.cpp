// The query without a window: moves and the ends of the list, the change reports, and in-memory
// editing, on small catalogues built in the test.
#include "base/error.h"
#include "catalogue/query.h"
#include "catalogue/statements.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using catalogue::DataEvent;
using catalogue::Query;

namespace {

// A catalogue whose table t holds `rows` rows: name "r<i>" and n = i, in rowid order.
void writeCatalogue(const QString &path, int rows)
{
    // Opening the file here, before any query, makes the catalogue that the cases later read back
    // through Query.
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open(QFile::encodeName(path).constData(), &raw);
    // The handle is closed on every way out, including a failed QCOMPARE returning early; SQLite
    // asks for the handle to be closed even when opening fails, so it is wrapped before rc is
    // checked.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    QCOMPARE(rc, SQLITE_OK);
    // One transaction around all the inserts makes the 600-row catalogue a single commit instead
    // of one commit per insert.
    QByteArray sql = "create table t(name, n); begin;";
    for (int i = 0; i < rows; ++i)
        sql += "insert into t values('r" + QByteArray::number(i) + "', " + QByteArray::number(i)
            + ");";
    sql += "commit;";
    // sqlite3_exec runs every semicolon-separated statement in turn, so the table, the inserts and
    // the commit go in one call.
    QCOMPARE(sqlite3_exec(db.get(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
}

// Writes down every report the query makes, by a short name.
class Reports : public catalogue::DataSetObserver
{
public:
    // Each report is only recorded, so the case tables can compare the whole sequence as one
    // comma-joined string.
    void dataSetEvent(DataEvent event) override
    {
        static const char *const names[]
            = { "opened", "scrolled", "record", "field", "state", "fetched", "closed" };
        // The index is int(event), so the names array must follow DataEvent's values from zero in
        // this order; a value past the seventh would read beyond the array.
        mNames << QString::fromLatin1(names[int(event)]);
    }
    QString text() const { return mNames.join(QLatin1Char(',')); }

private:
    QStringList mNames;
};

// Runs steps such as "next", "by:-2", "to:3", "set:0=x" on the query.
void perform(Query &query, const QString &steps)
{
    using Plain = void (Query::*)();
    // Built once, this maps a verb to a member function taking no arguments; verbs with an
    // argument are handled below.
    static const std::map<QString, Plain> plain { { QStringLiteral("next"), &Query::next },
        { QStringLiteral("prior"), &Query::prior }, { QStringLiteral("first"), &Query::first },
        { QStringLiteral("last"), &Query::last }, { QStringLiteral("edit"), &Query::edit },
        { QStringLiteral("insert"), &Query::insert }, { QStringLiteral("append"), &Query::append },
        { QStringLiteral("post"), &Query::post }, { QStringLiteral("cancel"), &Query::cancel },
        { QStringLiteral("delete"), &Query::deleteCurrent },
        { QStringLiteral("browse"), &Query::checkBrowseMode } };
    // SkipEmptyParts makes an empty steps string, which is what a "-" in a table becomes, perform
    // nothing.
    for (const QString &step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // For "set:0=x" the verb is "set" and the argument "0=x"; a step with no colon gets an
        // empty argument, which toInt turns into 0.
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (const auto found = plain.find(verb); found != plain.end())
            (query.*found->second)();
        else if (verb == QLatin1String("by"))
            query.moveBy(arg.toInt());
        else if (verb == QLatin1String("to"))
            query.moveTo(arg.toInt());
        else if (verb == QLatin1String("set"))
            query.setFieldValue(arg.section(QLatin1Char('='), 0, 0).toInt(),
                arg.section(QLatin1Char('='), 1).toUtf8());
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// The current row, the rows shown and the ends reached: "1 of 3", "2 of 3 eof".
QString cursorOf(const Query &query)
{
    // bof is appended before eof, so an empty list reads "-1 of 0 bof eof".
    return QStringLiteral("%1 of %2").arg(query.currentRow()).arg(query.displayRowCount())
        + QLatin1String(query.bof() ? " bof" : "") + QLatin1String(query.eof() ? " eof" : "");
}

// The tables of cases: a name; the rows of the catalogue, the steps ("-" for none), where the
// cursor is then and the first rows shown ("-" for none); the reports on the way, in order.
const char kMoves[] = R"(
open
    3 rows | - | 0 of 3 bof | r0/0,r1/1,r2/2
    opened
up right after opening does nothing
    3 rows | prior | 0 of 3 bof | r0/0,r1/1,r2/2
    opened
down
    3 rows | next | 1 of 3 | r0/0,r1/1,r2/2
    opened,scrolled
down to the last row
    3 rows | next,next | 2 of 3 | r0/0,r1/1,r2/2
    opened,scrolled,scrolled
past the end reports once
    3 rows | next,next,next,next,next | 2 of 3 eof | r0/0,r1/1,r2/2
    opened,scrolled,scrolled,scrolled
a long step stops at the end
    3 rows | by:10 | 2 of 3 eof | r0/0,r1/1,r2/2
    opened,scrolled
back from the end
    3 rows | last,prior | 1 of 3 | r0/0,r1/1,r2/2
    opened,scrolled,scrolled
past the beginning
    3 rows | last,by:-10 | 0 of 3 bof | r0/0,r1/1,r2/2
    opened,scrolled,scrolled
a step of nothing
    3 rows | by:0 | 0 of 3 bof | r0/0,r1/1,r2/2
    opened
to a row, then the first
    3 rows | to:2,first | 0 of 3 bof | r0/0,r1/1,r2/2
    opened,scrolled,scrolled
to a row past the end holds to the last
    3 rows | to:7 | 2 of 3 | r0/0,r1/1,r2/2
    opened,scrolled
empty list
    0 rows | - | -1 of 0 bof eof | -
    opened
empty list, steps do nothing
    0 rows | next,prior,by:5,to:1 | -1 of 0 bof eof | -
    opened
empty list, first and last still report
    0 rows | first,last | -1 of 0 bof eof | -
    opened,scrolled,scrolled
the first rows only, until moved further
    600 rows | - | 0 of 256 bof | r0/0,r1/1,r2/2,r3/3,r4/4
    opened
a step beyond the rows read brings the rest
    600 rows | by:300 | 300 of 600 | r0/0,r1/1,r2/2,r3/3,r4/4
    opened,fetched,scrolled
the last row brings every row
    600 rows | last | 599 of 600 eof | r0/0,r1/1,r2/2,r3/3,r4/4
    opened,fetched,scrolled
)";

// Same three-line format as kMoves; a field left unset shows as nothing after the slash, as in
// "n/".
const char kEditing[] = R"(
edit and save
    3 rows | edit,set:0=x,post | 0 of 3 | x/0,r1/1,r2/2
    opened,state,field,record
setting a field starts editing, a move saves
    3 rows | set:0=x,next | 1 of 3 | x/0,r1/1,r2/2
    opened,state,field,record,scrolled
setting the same text changes nothing
    3 rows | set:0=r0,browse | 0 of 3 | r0/0,r1/1,r2/2
    opened,state,record
edit and cancel
    3 rows | next,edit,set:1=9,cancel | 1 of 3 | r0/0,r1/1,r2/2
    opened,scrolled,state,field,record
insert above the current row
    3 rows | next,insert,set:0=n,post | 1 of 4 | r0/0,n/,r1/1,r2/2
    opened,scrolled,record,field,record
an insert shows while pending
    3 rows | next,insert,set:0=n | 1 of 4 | r0/0,n/,r1/1,r2/2
    opened,scrolled,record,field
insert, then cancel
    3 rows | insert,cancel | 0 of 3 | r0/0,r1/1,r2/2
    opened,record,record
an untouched insert is dropped by a move
    3 rows | next,insert,to:3 | 2 of 3 | r0/0,r1/1,r2/2
    opened,scrolled,record,record,scrolled
a touched insert is saved by a move
    3 rows | next,insert,set:0=n,to:3 | 3 of 4 | r0/0,n/,r1/1,r2/2
    opened,scrolled,record,field,record,scrolled
append
    3 rows | append | 3 of 4 | r0/0,r1/1,r2/2,/
    opened,record
append, set, then the first row
    3 rows | append,set:0=z,first | 0 of 4 bof | r0/0,r1/1,r2/2,z/
    opened,record,field,record,scrolled
an untouched append is dropped by a step up
    3 rows | append,prior | 0 of 3 bof | r0/0,r1/1,r2/2
    opened,record,record,scrolled
delete the last row
    3 rows | last,delete | 1 of 2 | r0/0,r1/1
    opened,scrolled,record
delete every row, then once more
    3 rows | delete,delete,delete,delete | -1 of 0 bof eof | -
    opened,record,record,record
delete drops a pending insert
    3 rows | insert,set:0=n,delete | 0 of 3 | r0/0,r1/1,r2/2
    opened,record,field,record
editing an empty list appends
    0 rows | set:0=q,post | 0 of 1 | q/
    opened,record,field,record
edits after the first rows take every row
    600 rows | delete,insert,set:0=n,post | 0 of 600 | n/,r1/1,r2/2,r3/3,r4/4
    opened,fetched,record,record,field,record
edits keep the order of rows read later
    600 rows | by:299,delete,first,edit,set:1=7,post | 0 of 599 | r0/7,r1/1,r2/2,r3/3,r4/4
    opened,fetched,scrolled,record,scrolled,state,field,record
)";

// The message a failing call throws, or "(no failure)".
QByteArray failureOf(const std::function<void()> &call)
{
    // Only base::Error is caught; any other exception leaves this function and fails the test.
    try {
        call();
    } catch (const base::Error &e) {
        return e.message();
    }
    return "(no failure)";
}

QString shownRow(const Query &query, int row)
{
    // Both columns are shown as text joined by '/', so row 0 of a fresh catalogue reads "r0/0".
    return QString::fromUtf8(
        query.value(row, 0).toByteArray() + '/' + query.value(row, 1).toByteArray());
}

} // namespace

// Runs the two case tables through one check(), plus single cases for edits past the first rows
// read, a closed query, bound values and a query without a transaction.
class TestQuery : public QObject
{
    Q_OBJECT

private:
    // One directory serves every case and is removed with the test object.
    QTemporaryDir mDir;

    QString catalogue(int rows)
    {
        // The file is named by its row count, so each size is written once per run and reused; the
        // reuse assumes no case changes the file on disk.
        const QString path = mDir.filePath(QStringLiteral("rows%1.db").arg(rows));
        if (!QFile::exists(path))
            writeCatalogue(path, rows);
        return path;
    }

    // Members are built in declaration order and destroyed in reverse, so the query goes before
    // the transaction and connection it points to.
    struct Harness
    {
        explicit Harness(const QString &path)
        {
            connection.setDatabaseName(QFile::encodeName(path));
            transaction.setDatabase(&connection);
            query.setTransaction(&transaction);
            // Ordering by rowid gives the same row order that writeCatalogue inserted, which the
            // expected heads rely on.
            query.setStatement({ "select name, n from t order by rowid", {} });
            query.addObserver(&reports);
        }
        // The destructor body runs while reports still exists, so the observer is removed before
        // it is destroyed.
        ~Harness() { query.removeObserver(&reports); }
        // These names are used as the prefix of failure messages, as in "SQLQuery1 : Transaction
        // not set".
        catalogue::Connection connection { "SQLite3Connection1" };
        catalogue::Transaction transaction { "SQLTransaction1" };
        Query query { "SQLQuery1" };
        Reports reports;
    };

    static void addRows(const char *table)
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("cursor");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("reports");
        const QStringList lines
            = QString::fromUtf8(table).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Blank lines are dropped by the split, so every remaining group of three is a name, a row
        // of fields and a line of reports.
        QVERIFY2(lines.size() % 3 == 0, "every case takes three lines");
        for (qsizetype i = 0; i + 2 < lines.size(); i += 3) {
            // Splitting on " | " with its spaces keeps lists such as "r0/0,r1/1" whole.
            const QStringList fields = lines[i + 1].trimmed().split(QStringLiteral(" | "));
            QVERIFY2(fields.size() == 4, qPrintable(lines[i]));
            const auto orNone = [](const QString &field) {
                return field == QLatin1String("-") ? QString() : field;
            };
            // "3 rows" gives 3 from its first word; orNone turns "-" into an empty string, which
            // matches an empty steps list and an empty joined head.
            QTest::newRow(qPrintable(lines[i]))
                << fields.value(0).section(QLatin1Char(' '), 0, 0).toInt()
                << orNone(fields.value(1)) << fields.value(2) << orNone(fields.value(3))
                << lines[i + 2].trimmed();
        }
    }

    void check()
    {
        QFETCH(int, rows);
        QFETCH(QString, steps);
        // A new Harness per case gives a fresh query and an empty report list.
        Harness h(catalogue(rows));
        h.query.open();
        perform(h.query, steps);
        QStringList head;
        // At most five rows are compared; fewer when fewer are shown.
        for (int row = 0; row < std::min(h.query.displayRowCount(), 5); ++row)
            head << shownRow(h.query, row);
        QTEST(cursorOf(h.query), "cursor");
        QTEST(head.join(QLatin1Char(',')), "head");
        QTEST(h.reports.text(), "reports");
        // With a current row, fieldByName must agree with value() on that row; looking up "N" for
        // column n expects field names to match without regard to case.
        if (h.query.currentRow() >= 0)
            QCOMPARE(
                QString::fromUtf8(h.query.fieldByName("name") + '/' + h.query.fieldByName("N")),
                shownRow(h.query, h.query.currentRow()));
    }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void moves_data() { addRows(kMoves); }
    void moves() { check(); }

    void editing_data() { addRows(kEditing); }
    void editing() { check(); }

    // Rows edited past the first rows read stay where they were in the list.
    void editedRowsKeepTheirPlaces()
    {
        Harness h(catalogue(600));
        h.query.open();
        // Traced: by:299 reads all 600 rows and stands on r299; delete leaves 599 rows with r300
        // at 299; to:450 stands on r451; the edit saves it as "x/451".
        perform(h.query, QStringLiteral("by:299,delete,to:450,set:0=x,post"));
        QCOMPARE(h.query.recordCount(), 599);
        QCOMPARE(shownRow(h.query, 298), QStringLiteral("r298/298"));
        QCOMPARE(shownRow(h.query, 299), QStringLiteral("r300/300"));
        QCOMPARE(shownRow(h.query, 450), QStringLiteral("x/451"));
        QCOMPARE(shownRow(h.query, 598), QStringLiteral("r599/599"));
    }

    void closedQuery_data()
    {
        QTest::addColumn<QString>("steps");
        // Each step runs as its own case on a newly closed query, so each must fail by itself.
        for (const char *steps : { "next", "to:1", "last", "edit", "delete" })
            QTest::newRow(steps) << QString::fromLatin1(steps);
    }
    void closedQuery()
    {
        QFETCH(QString, steps);
        Harness h(catalogue(3));
        h.query.open();
        h.query.close();
        // After close the report list must stay "opened,closed"; the failing calls below add no
        // reports.
        QCOMPARE(h.reports.text(), QStringLiteral("opened,closed"));
        QCOMPARE(h.query.recordCount(), 0);
        // perform lets the thrown error reach failureOf, so the message is the one the query
        // throws, prefixed with its name.
        QCOMPARE(failureOf([&] { perform(h.query, steps); }),
            QByteArray("SQLQuery1 : Operation cannot be performed on an inactive dataset"));
        QCOMPARE(failureOf([&] { h.query.fieldByName("name"); }),
            QByteArray("SQLQuery1 : Field not found : \"name\""));
        QCOMPARE(h.reports.text(), QStringLiteral("opened,closed"));
    }

    // The statement's values are bound, never written into its text.
    void boundValues()
    {
        Harness h(catalogue(3));
        // The search text holds quotes, so written into the statement text it would change the
        // statement; as a bound value it matches no name and no row comes back.
        const catalogue::Condition condition = catalogue::searchCondition("1' or '1");
        h.query.setStatement(
            { "select name, n from t where name like :search order by rowid", condition.params });
        h.query.open();
        QCOMPARE(h.query.recordCount(), 0);
        h.query.close();
        // A second statement with new params is set only after close, and the query is opened
        // again to read it.
        h.query.setStatement({ "select name, n from t where name like :search order by rowid",
            catalogue::searchCondition("R1").params });
        h.query.open();
        QCOMPARE(h.query.recordCount(), 1);
        QCOMPARE(h.query.fieldByName("name"), QByteArray("r1"));
    }

    void withoutTransaction()
    {
        // Without a Harness no transaction is set, so open must throw and leave the query
        // inactive.
        Query query("SQLQuery1");
        query.setStatement(catalogue::firstTilesetStatement());
        QCOMPARE(failureOf([&] { query.open(); }), QByteArray("SQLQuery1 : Transaction not set"));
        QVERIFY(!query.active());
    }
};

// Builds a main without a GUI; including the moc file is needed because the Q_OBJECT class is
// defined in this .cpp.
QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
