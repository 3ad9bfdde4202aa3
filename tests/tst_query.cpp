// The query without a window: moves and the ends of the list, the change reports, and in-memory
// editing, on small catalogues built in the test.
#include "catalogue/query.h"
#include "catalogue/statements.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using catalogue::DataEvent;
using catalogue::Query;

namespace {

// A catalogue whose table t holds `rows` rows: name "r<i>" and n = i, in rowid order.
void writeCatalogue(const QString &path, int rows)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open(QFile::encodeName(path).constData(), &raw);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    QCOMPARE(rc, SQLITE_OK);
    QByteArray sql = "create table t(name, n); begin;";
    for (int i = 0; i < rows; ++i)
        sql += "insert into t values('r" + QByteArray::number(i) + "', " + QByteArray::number(i)
            + ");";
    sql += "commit;";
    QCOMPARE(sqlite3_exec(db.get(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
}

// Writes down every report the query makes, by a short name.
class Reports : public catalogue::DataSetObserver
{
public:
    void dataSetEvent(DataEvent event) override
    {
        static const char *const names[]
            = { "opened", "scrolled", "record", "field", "state", "fetched", "closed" };
        mNames << QString::fromLatin1(names[int(event)]);
    }
    QString text() const { return mNames.join(QLatin1Char(',')); }

private:
    QStringList mNames;
};

// Runs steps such as "next", "by:-2", "to:3", "set:0=x" on the query.
void perform(Query &query, const QString &steps)
{
    for (const QString &step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("next"))
            query.next();
        else if (verb == QLatin1String("prior"))
            query.prior();
        else if (verb == QLatin1String("first"))
            query.first();
        else if (verb == QLatin1String("last"))
            query.last();
        else if (verb == QLatin1String("by"))
            query.moveBy(arg.toInt());
        else if (verb == QLatin1String("to"))
            query.moveTo(arg.toInt());
        else if (verb == QLatin1String("edit"))
            query.edit();
        else if (verb == QLatin1String("insert"))
            query.insert();
        else if (verb == QLatin1String("append"))
            query.append();
        else if (verb == QLatin1String("set"))
            query.setFieldValue(arg.section(QLatin1Char('='), 0, 0).toInt(),
                arg.section(QLatin1Char('='), 1).toUtf8());
        else if (verb == QLatin1String("post"))
            query.post();
        else if (verb == QLatin1String("cancel"))
            query.cancel();
        else if (verb == QLatin1String("delete"))
            query.deleteCurrent();
        else if (verb == QLatin1String("browse"))
            query.checkBrowseMode();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

QString shownRow(const Query &query, int row)
{
    return QString::fromUtf8(
        query.value(row, 0).toByteArray() + '/' + query.value(row, 1).toByteArray());
}

} // namespace

class TestQuery : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;

    QString catalogue(int rows)
    {
        const QString path = mDir.filePath(QStringLiteral("rows%1.db").arg(rows));
        if (!QFile::exists(path))
            writeCatalogue(path, rows);
        return path;
    }

    struct Harness
    {
        explicit Harness(const QString &path)
        {
            connection.setDatabaseName(QFile::encodeName(path));
            transaction.setDatabase(&connection);
            query.setTransaction(&transaction);
            query.setStatement({ "select name, n from t order by rowid", {} });
            query.addObserver(&reports);
        }
        ~Harness() { query.removeObserver(&reports); }
        catalogue::Connection connection { "SQLite3Connection1" };
        catalogue::Transaction transaction { "SQLTransaction1" };
        Query query { "SQLQuery1" };
        Reports reports;
    };

    void addColumns()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("displayRows");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("bof");
        QTest::addColumn<bool>("eof");
        QTest::addColumn<QString>("head"); // the first display rows, up to five
        QTest::addColumn<QString>("reports");
    }

    void check()
    {
        QFETCH(int, rows);
        QFETCH(QString, steps);
        Harness h(catalogue(rows));
        h.query.open();
        perform(h.query, steps);
        QStringList head;
        for (int row = 0; row < std::min(h.query.displayRowCount(), 5); ++row)
            head << shownRow(h.query, row);
        QTEST(h.query.displayRowCount(), "displayRows");
        QTEST(h.query.currentRow(), "current");
        QTEST(h.query.bof(), "bof");
        QTEST(h.query.eof(), "eof");
        QTEST(head.join(QLatin1Char(',')), "head");
        QTEST(h.reports.text(), "reports");
        if (h.query.currentRow() >= 0)
            QCOMPARE(
                QString::fromUtf8(h.query.fieldByName("name") + '/' + h.query.fieldByName("N")),
                shownRow(h.query, h.query.currentRow()));
    }

private slots:
    void initTestCase() { QVERIFY(mDir.isValid()); }

    void moves_data()
    {
        addColumns();
        const QString abc = QStringLiteral("r0/0,r1/1,r2/2");
        QTest::newRow("open") << 3 << "" << 3 << 0 << true << false << abc << "opened";
        QTest::newRow("up right after opening does nothing")
            << 3 << "prior" << 3 << 0 << true << false << abc << "opened";
        QTest::newRow("down") << 3 << "next" << 3 << 1 << false << false << abc
                              << "opened,scrolled";
        QTest::newRow("down to the last row")
            << 3 << "next,next" << 3 << 2 << false << false << abc << "opened,scrolled,scrolled";
        QTest::newRow("past the end reports once")
            << 3 << "next,next,next,next,next" << 3 << 2 << false << true << abc
            << "opened,scrolled,scrolled,scrolled";
        QTest::newRow("a long step stops at the end")
            << 3 << "by:10" << 3 << 2 << false << true << abc << "opened,scrolled";
        QTest::newRow("back from the end")
            << 3 << "last,prior" << 3 << 1 << false << false << abc << "opened,scrolled,scrolled";
        QTest::newRow("past the beginning")
            << 3 << "last,by:-10" << 3 << 0 << true << false << abc << "opened,scrolled,scrolled";
        QTest::newRow("a step of nothing")
            << 3 << "by:0" << 3 << 0 << true << false << abc << "opened";
        QTest::newRow("to a row, then the first")
            << 3 << "to:2,first" << 3 << 0 << true << false << abc << "opened,scrolled,scrolled";
        QTest::newRow("to a row past the end holds to the last")
            << 3 << "to:7" << 3 << 2 << false << false << abc << "opened,scrolled";
        QTest::newRow("empty list") << 0 << "" << 0 << -1 << true << true << ""
                                    << "opened";
        QTest::newRow("empty list, steps do nothing")
            << 0 << "next,prior,by:5,to:1" << 0 << -1 << true << true << ""
            << "opened";
        QTest::newRow("empty list, first and last still report")
            << 0 << "first,last" << 0 << -1 << true << true << ""
            << "opened,scrolled,scrolled";
        const QString r0to4 = QStringLiteral("r0/0,r1/1,r2/2,r3/3,r4/4");
        QTest::newRow("the first rows only, until moved further")
            << 600 << "" << 256 << 0 << true << false << r0to4 << "opened";
        QTest::newRow("a step beyond the rows read brings the rest")
            << 600 << "by:300" << 600 << 300 << false << false << r0to4
            << "opened,fetched,scrolled";
        QTest::newRow("the last row brings every row")
            << 600 << "last" << 600 << 599 << false << true << r0to4 << "opened,fetched,scrolled";
    }
    void moves() { check(); }

    void editing_data()
    {
        addColumns();
        QTest::newRow("edit and save")
            << 3 << "edit,set:0=x,post" << 3 << 0 << false << false << "x/0,r1/1,r2/2"
            << "opened,state,field,record";
        QTest::newRow("setting a field starts editing; a move saves")
            << 3 << "set:0=x,next" << 3 << 1 << false << false << "x/0,r1/1,r2/2"
            << "opened,state,field,record,scrolled";
        QTest::newRow("setting the same text changes nothing")
            << 3 << "set:0=r0,browse" << 3 << 0 << false << false << "r0/0,r1/1,r2/2"
            << "opened,state,record";
        QTest::newRow("edit and cancel")
            << 3 << "next,edit,set:1=9,cancel" << 3 << 1 << false << false << "r0/0,r1/1,r2/2"
            << "opened,scrolled,state,field,record";
        QTest::newRow("insert above the current row")
            << 3 << "next,insert,set:0=n,post" << 4 << 1 << false << false << "r0/0,n/,r1/1,r2/2"
            << "opened,scrolled,record,field,record";
        QTest::newRow("an insert shows while pending")
            << 3 << "next,insert,set:0=n" << 4 << 1 << false << false << "r0/0,n/,r1/1,r2/2"
            << "opened,scrolled,record,field";
        QTest::newRow("insert, then cancel")
            << 3 << "insert,cancel" << 3 << 0 << false << false << "r0/0,r1/1,r2/2"
            << "opened,record,record";
        QTest::newRow("an untouched insert is dropped by a move")
            << 3 << "next,insert,to:3" << 3 << 2 << false << false << "r0/0,r1/1,r2/2"
            << "opened,scrolled,record,record,scrolled";
        QTest::newRow("a touched insert is saved by a move")
            << 3 << "next,insert,set:0=n,to:3" << 4 << 3 << false << false << "r0/0,n/,r1/1,r2/2"
            << "opened,scrolled,record,field,record,scrolled";
        QTest::newRow("append") << 3 << "append" << 4 << 3 << false << false << "r0/0,r1/1,r2/2,/"
                                << "opened,record";
        QTest::newRow("append, set, then the first row")
            << 3 << "append,set:0=z,first" << 4 << 0 << true << false << "r0/0,r1/1,r2/2,z/"
            << "opened,record,field,record,scrolled";
        QTest::newRow("an untouched append is dropped by a step up")
            << 3 << "append,prior" << 3 << 0 << true << false << "r0/0,r1/1,r2/2"
            << "opened,record,record,scrolled";
        QTest::newRow("delete the last row")
            << 3 << "last,delete" << 2 << 1 << false << false << "r0/0,r1/1"
            << "opened,scrolled,record";
        QTest::newRow("delete every row, then once more")
            << 3 << "delete,delete,delete,delete" << 0 << -1 << true << true << ""
            << "opened,record,record,record";
        QTest::newRow("delete drops a pending insert")
            << 3 << "insert,set:0=n,delete" << 3 << 0 << false << false << "r0/0,r1/1,r2/2"
            << "opened,record,field,record";
        QTest::newRow("editing an empty list appends")
            << 0 << "set:0=q,post" << 1 << 0 << false << false << "q/"
            << "opened,record,field,record";
        QTest::newRow("edits after the first rows take every row")
            << 600 << "delete,insert,set:0=n,post" << 600 << 0 << false << false
            << "n/,r1/1,r2/2,r3/3,r4/4"
            << "opened,fetched,record,record,field,record";
        QTest::newRow("edits keep the order of rows read later")
            << 600 << "by:299,delete,first,edit,set:1=7,post" << 599 << 0 << false << false
            << "r0/7,r1/1,r2/2,r3/3,r4/4"
            << "opened,fetched,scrolled,record,scrolled,state,field,record";
    }
    void editing() { check(); }

    // Rows edited past the first rows read stay where they were in the list.
    void editedRowsKeepTheirPlaces()
    {
        Harness h(catalogue(600));
        h.query.open();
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
        QTest::addColumn<QByteArray>("message");
        const QByteArray inactive
            = "SQLQuery1 : Operation cannot be performed on an inactive dataset";
        QTest::newRow("next") << "next" << inactive;
        QTest::newRow("moveTo") << "to:1" << inactive;
        QTest::newRow("last") << "last" << inactive;
        QTest::newRow("edit") << "edit" << inactive;
        QTest::newRow("delete") << "delete" << inactive;
    }
    void closedQuery()
    {
        QFETCH(QString, steps);
        Harness h(catalogue(3));
        h.query.open();
        h.query.close();
        QCOMPARE(h.reports.text(), QStringLiteral("opened,closed"));
        QCOMPARE(h.query.recordCount(), 0);
        try {
            perform(h.query, steps);
            QFAIL("a closed query does not move or edit");
        } catch (const catalogue::Error &e) {
            QTEST(e.message(), "message");
        }
        try {
            h.query.fieldByName("name");
            QFAIL("a closed query has no fields");
        } catch (const catalogue::Error &e) {
            QCOMPARE(e.message(), QByteArray("SQLQuery1 : Field not found : \"name\""));
        }
        QCOMPARE(h.reports.text(), QStringLiteral("opened,closed"));
    }

    // The statement's values are bound, never written into its text.
    void boundValues()
    {
        Harness h(catalogue(3));
        const catalogue::Condition condition = catalogue::searchCondition("1' or '1");
        h.query.setStatement(
            { "select name, n from t where name like :search order by rowid", condition.params });
        h.query.open();
        QCOMPARE(h.query.recordCount(), 0);
        h.query.close();
        h.query.setStatement({ "select name, n from t where name like :search order by rowid",
            catalogue::searchCondition("R1").params });
        h.query.open();
        QCOMPARE(h.query.recordCount(), 1);
        QCOMPARE(h.query.fieldByName("name"), QByteArray("r1"));
    }

    void withoutTransaction()
    {
        Query query("SQLQuery1");
        query.setStatement(catalogue::firstTilesetStatement());
        try {
            query.open();
            QFAIL("a query without a transaction cannot open");
        } catch (const catalogue::Error &e) {
            QCOMPARE(e.message(), QByteArray("SQLQuery1 : Transaction not set"));
        }
        QVERIFY(!query.active());
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
