// The lists and screens answered from memory against the plain statements: for every catalogue
// (each holding a trap) and every reload the window can send, the same rows in the same order,
// the same column names and the same failure.
#include "app/vrellindbunit.h"
#include "base/error.h"
#include "catalogue/likerules.h"
#include "catalogue/query.h"
#include "catalogue/screenscopy.h"
#include "catalogue/snapshotbuild.h"
#include "catalogue/statements.h"
#include "catalogue/tilesetlists.h"
#include "fixtures.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace catalogue;
using namespace std::chrono_literals;

namespace {

struct Outcome
{
    // Empty when no base::Error was thrown; failures are compared by message text, so both sides
    // must fail with the same wording.
    QByteArray error;
    std::vector<QByteArray> names;
    // One entry per record: each value's bytes in hex, each followed by a space. Values with bytes
    // 'ab' and 'c' become "6162 63 ". Values with embedded NUL or invalid UTF-8 bytes therefore
    // compare byte for byte.
    std::vector<QByteArray> rows;
    // Read straight after open() and before fetchAll(), so it records how open() chose to answer
    // the statement.
    bool fromMemory = false;
};

// Closes and re-arms one Query per call so each Side can run statement after statement. A
// base::Error thrown by open, fetchAll or a value read is caught and its message stored. Whatever
// was filled before the throw stays in the Outcome, and fromMemory stays false if open() itself
// threw.
Outcome run(Query &query, const Statement &statement)
{
    Outcome outcome;
    query.close();
    query.setStatement(statement);
    try {
        query.open();
        outcome.fromMemory = query.fromMemory();
        // Fetches everything before counting, so recordCount() covers all the rows the statement
        // yields and not only a first batch.
        query.fetchAll();
        outcome.names = query.fieldNames();
        for (int row = 0; row < query.recordCount(); ++row) {
            QByteArray line;
            // The column count comes from the names, so a side that returned different names also
            // puts a different number of values on each line.
            for (int c = 0; c < int(outcome.names.size()); ++c)
                line += query.value(row, c).toByteArray().toHex() + ' ';
            outcome.rows.push_back(line);
        }
    } catch (const base::Error &e) {
        outcome.error = e.message();
    }
    return outcome;
}

// One side of the comparison: a connection with its own read transaction, as the window has.
struct Side
{
    // oneByOne goes to TilesetLists. The passing side is built with 0 and the others with the
    // default 16384, so both kinds of search the lists can make are exercised.
    explicit Side(const QString &path, std::size_t oneByOne = 16384)
        : lists(&transaction, oneByOne)
    {
        // Wiring runs connection, then transaction, then query, so the query reads inside this
        // side's own transaction.
        connection.setDatabaseName(QFile::encodeName(path));
        transaction.setDatabase(&connection);
        query.setTransaction(&transaction);
    }
    // Members are initialised in declaration order, so transaction exists before lists, screens
    // and building. building takes pointers to screens and lists, which are declared above it.
    Connection connection { "SQLite3Connection1" };
    Transaction transaction { "SQLTransaction1" };
    Query query { "SQLQuery1" };
    ScreensCopy screens { &transaction };
    TilesetLists lists;
    SnapshotBuild building { &transaction, &screens, &lists };
    // A copy that gave up counts as finished, so done() turns true even when the accelerator
    // declines the catalogue.
    bool done() const
    {
        return (screens.ready() || screens.givenUp()) && (lists.ready() || lists.givenUp());
    }
    // The transaction is started before the build, so the build reads the same snapshot the side's
    // queries read. It waits up to 60 s.
    void build()
    {
        transaction.start();
        building.start();
        QTRY_VERIFY_WITH_TIMEOUT(done(), 60000);
    }
};

using Reload = Statement;

// Another program writing the catalogue: rows added, renamed and removed, one transaction per
// write, without waiting for locks.
struct Producer
{
    // Opens its own read-write handle, owned by db, so its writes compete with the viewer's
    // connections like another program. synchronous=off only skips syncing to speed up the many
    // writes.
    explicit Producer(const QString &path)
    {
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db.reset(raw);
        sqlite3_exec(raw, "pragma synchronous=off", nullptr, nullptr, nullptr);
    }
    // 1 when the write was committed.
    int write()
    {
        // attempts counts every call. committed counts only writes whose whole script succeeded.
        ++attempts;
        // One exec runs a whole transaction: it adds an author and a tileset, renames the lowest
        // rowid, deletes the second-highest rowid and adds a screen. exec stops at the first
        // failing step, for instance a busy lock, leaving the transaction open.
        const bool ok = sqlite3_exec(db.get(),
                            "begin; insert into authors(name) values ('late'); "
                            "insert into tilesets(author_uid, tilesetname, masksum) values "
                            "(1, 'late bob', 'M1'); update tilesets set tilesetname = 'renamed "
                            "bob' where rowid = (select min(rowid) from tilesets); delete from "
                            "tilesets where rowid = (select max(rowid) - 1 from tilesets); "
                            "insert into screens(tileset_uid, screen_name, path) values (1, "
                            "'late', 'p'); commit;",
                            nullptr, nullptr, nullptr)
            == SQLITE_OK;
        // The rollback closes that open transaction, so the next write's begin does not fail too.
        if (!ok)
            sqlite3_exec(db.get(), "rollback", nullptr, nullptr, nullptr);
        // The bool adds 0 or 1.
        committed += ok;
        return ok;
    }
    DatabaseHandle db;
    int attempts = 0;
    int committed = 0;
};

// Builds every reload the window can send: the first-tileset statement, then for each sort order
// the unfiltered list, each search and each mask. With kSearches (29 texts) and 8 masks this gives
// 1 + 38 statements per sort order. The large case gives 1 + 8 per order.
std::vector<Reload> reloads(
    const std::vector<QByteArray> &searches, const std::vector<QByteArray> &masks)
{
    std::vector<Reload> all;
    all.push_back(firstTilesetStatement());
    for (SortOrder order : kSortOrders) {
        all.push_back(tilesetStatement(nullptr, order));
        for (const QByteArray &text : searches) {
            const Condition c = searchCondition(text);
            all.push_back(tilesetStatement(&c, order));
        }
        for (const QByteArray &mask : masks) {
            const Condition c = maskMatch(normalisedMask(mask));
            all.push_back(tilesetStatement(&c, order));
        }
    }
    return all;
}

// The same statement as another program would send it: text and values alone, nothing that
// says what it lists.
Statement plainly(const Statement &statement)
{
    return { statement.sql, statement.params };
}

const std::vector<QByteArray> kSearches { "a", "A", "b", "bo", "OB", "\xC3\xA9", "\xC3\x89", "1",
    "10", "2.5", "e+", "_", "%", "a_", "\xC3\xA9_", "_b", "%o%b", "x", "\xC3", "\xA9",
    "\xEF\xBF\xBD", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "x\xEF\xBF\xBD" "y", " ", "\r\n", "zzz", QByteArray(50'001, 'a'), QByteArray(49'998, 'a') };

// Three small tables full of edge values: mixed storage classes in name columns, case and accent
// variants, NULLs, blobs, texts cast from raw bytes, names containing wildcards, an author_uid
// (99) with no author, the largest integer beside a real near it, and repeated names for ties.
const char kTraps[] = R"(
create table authors(uid integer primary key, name);
create table tilesets(uid integer primary key, author_uid integer, tilesetname, filename,
    checksum, masksum);
create table screens(tileset_uid integer, screen_name text, path text);
insert into authors values (1, 'Bob'), (2, 'bob'), (3, 'BOB'), (4, 'alice'), (5, 'Élan'),
    (6, 'élan'), (7, null), (8, x'626f62'), (9, 10), (10, 9), (11, 2.5), (12, 1e20),
    (13, cast(x'626f00616c' as text)), (14, cast(x'c3' as text)), (15, cast(x'626fc3a9c3' as text)),
    (16, ''), (17, 'a_b%c'), (18, -3), (19, 'Zed'), (20, 'bob '),
    (21, cast(x'61efbfbe62' as text));
insert into tilesets values
    (1, 1, 'Ruins', 'a.png', 'c1', 'M1'), (2, 2, 'ruins', 'b.png', 'c2', 'm1'),
    (3, 3, 'RUINS', 'c.png', 'c3', 'M1' || char(13) || char(10) || 'x'),
    (4, 99, 'Orphan', 'd.png', 'c4', null), (5, 4, null, 'e.png', 'c5', x'4d31'),
    (6, 5, x'41', 'f.png', 'c6', 'é'), (7, 6, 10, 'g.png', 'c7', 10), (8, 7, 9.5, 'h.png', 'c8', ''),
    (9, 8, 'Blob author', 'i.png', 'c9', 'M1'), (10, 9, 'Ten', 'j.png', 'c10', 'M1'),
    (11, 10, 'nine', 'k.png', 'c11', 'm2'), (12, 11, 'Half', 'l.png', 'c12', 'M2'),
    (13, 12, 'Big', 'm.png', 'c13', 'M2'), (14, 13, 'Nul', 'n.png', 'c14', 'M2'),
    (15, 14, 'Bad utf8', 'o.png', 'c15', cast(x'4d31c3' as text)),
    (16, 15, 'Also bad', 'p.png', 'c16', 'M1'), (17, 16, 'Empty author', 'q.png', 'c17', 'M1'),
    (18, 17, 'Wild', 'r.png', 'c18', 'M_'), (19, 18, 'Negative', 's.png', 'c19', '%'),
    (20, 19, 'élan', 't.png', 'c20', 'M1'), (21, 20, 'Élan', 'u.png', 'c21', 'M1'),
    (22, 1, 'ruins', 'v.png', 'c22', 'M1'), (23, 2, 'Ruins', 'w.png', 'c23', 'M1'),
    (24, 1, cast(x'5275006e' as text), 'x.png', 'c24', 'M1'), (25, 3, 'Ruin', 'y.png', 'c25', 'M1'),
    (26, 1, 2.5, 'z.png', 'c26', 'M1'), (27, 1, -1, 'z2.png', 'c27', 'M1'),
    (28, 1, 9223372036854775807, 'z3.png', 'c28', 'M1'), (29, 1, 9.223372036854776e18, 'z4.png', 'c29', 'M1'),
    (30, 21, cast(x'78efbfbf79' as text), 'z5.png', 'c30', cast(x'4d31efbfbe' as text)),
    (31, 1, cast(x'78efbfbd79' as text), 'z6.png', 'c31', cast(x'efbfbf' as text));
insert into screens values (1, 's1', 'p1'), (2, 's2', 'p2'), (1, 's1b', 'p1b'), (3, 's3', 'p3');
)";

} // namespace

class TestDifferential : public QObject
{
    Q_OBJECT
private slots:
    // Everything the lists answer from memory must agree with LIKE as the engine runs it, so the
    // suite stops at once if the linked engine lacks this option.
    void initTestCase()
    {
        // The claim the lists rest on: LIKE_DOESNT_MATCH_BLOBS is what this engine does.
        QVERIFY(sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS"));
    }

    // Each row gives a setup script and whether the lists are expected to answer from memory after
    // their build. Rows that change the catalogue's shape expect false: the engine must then
    // answer, with identical results.
    void lists_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<bool>("fromMemory");

        QTest::newRow("every trap") << QByteArray(kTraps) << true;
        // Renames the table to tilesets_t and creates a view named tilesets just before the
        // inserts, which now go into tilesets_t.
        QTest::newRow("tilesets a view")
            << QByteArray(kTraps)
                   .replace("create table tilesets(", "create table tilesets_t(")
                   .replace("insert into tilesets values",
                       "create view tilesets as select * from tilesets_t;"
                       "insert into tilesets_t values")
            << false;
        // Appends "without rowid" to the tilesets declaration, so rows have no rowid.
        QTest::newRow("tilesets without rowid") << QByteArray(kTraps).replace("checksum, masksum);",
            "checksum, masksum) without rowid;") << false;
        QTest::newRow("index that sorts by name")
            << QByteArray(kTraps) + "create index byname on tilesets(tilesetname collate nocase);"
            << false;
        // Adds one column to tilesets. The insert then names its six columns, because each row
        // still carries six values.
        const auto withColumn = [](const QByteArray &column) {
            return QByteArray(kTraps)
                .replace("checksum, masksum);", "checksum, masksum, " + column + ");")
                .replace("insert into tilesets values",
                    "insert into tilesets(uid, author_uid, tilesetname, filename, checksum, "
                    "masksum) values");
        };
        // Adds a wide column plus a covering index led by filename desc, which gives the engine
        // another order to scan in.
        QTest::newRow("covering index that changes the scan order") << withColumn(
                                                                           "notes varchar(3000)")
                + "create index cover on tilesets(filename desc, author_uid, tilesetname, "
                  "checksum, masksum, uid);" << false;
        QTest::newRow("a column named authorname") << withColumn("authorname") << false;
        // The one WAL row still expected from memory. It is also the only row where the producer's
        // writes can commit while the sides read.
        QTest::newRow("write-ahead log") << "pragma journal_mode=wal;" + QByteArray(kTraps) << true;
        // Switches the catalogue's text encoding to UTF-16le before any table exists; the lists
        // then decline.
        QTest::newRow("utf-16 catalogue")
            << "pragma encoding='UTF-16le';" + QByteArray(kTraps) << false;
        // A catalogue with only a tilesets table. Statements that join authors must fail with the
        // same message on every side.
        QTest::newRow("no authors table") << QByteArray(
            "create table tilesets(uid integer primary key, author_uid, tilesetname, filename, "
            "checksum, masksum); insert into tilesets values (1, 1, 'a', 'b', 'c', 'd');")
                                          << false;

        // Many ties, mixed case and types, and enough rows for the engine's sorter to spill
        // sorted runs to disk and merge them.
        QRandomGenerator random(20261215);
        // Thirteen names, which random.bounded(13) indexes in full. They include case and accent
        // variants and an empty name.
        const char *names[] = { "bob", "Bob", "BOB", "alice", "Alice", "élan", "Élan", "zed", "b",
            "bo", "", "ruins", "Ruins" };
        // All inserts run in one transaction on top of the fixture schema.
        QByteArray sql = fixtures::kSchema;
        sql += "begin;";
        for (int a = 1; a <= 40; ++a) {
            // kind 0 (one in ten) gives a NULL name, kind 1 an integer 0 to 4, and the rest a
            // quoted name from the pool.
            const int kind = random.bounded(10);
            const QByteArray name = kind == 0 ? "null"
                : kind == 1                   ? QByteArray::number(random.bounded(5))
                                              : "'" + QByteArray(names[random.bounded(13)]) + "'";
            sql += "insert into authors values (" + QByteArray::number(a) + ", " + name + ");";
        }
        // 12,000 tilesets. Names are NULL one time in twenty, otherwise a pool name plus a digit 0
        // to 2, such as 'bob1', so ties abound. author_uid runs 0 to 44 against authors 1 to 40,
        // and each filename carries 150 'x' bytes to enlarge rows.
        for (int t = 1; t <= 12'000; ++t) {
            const QByteArray name = random.bounded(20) == 0
                ? QByteArray("null")
                : "'" + QByteArray(names[random.bounded(13)])
                    + QByteArray::number(random.bounded(3)) + "'";
            sql += "insert into tilesets values (" + QByteArray::number(t) + ", "
                + QByteArray::number(random.bounded(45)) + ", " + name + ", 'file"
                + QByteArray::number(t) + "-" + QByteArray(150, 'x') + ".png', 'c', 'MASK"
                + QByteArray::number(random.bounded(50)) + "');";
            // Every third tileset gets one screen.
            if (t % 3 == 0)
                sql += "insert into screens values (" + QByteArray::number(t) + ", 's', 'p');";
        }
        sql += "commit;";
        QTest::newRow("random, seeded, spills to disk") << sql << true;
    }

    void lists()
    {
        QFETCH(QByteArray, setup);
        QFETCH(bool, fromMemory);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarsklevels.db"));
        fixtures::execSql(path, setup);
        const QByteArray hash = fixtures::fileHash(path);

        // plain has no accelerator and serves as the reference. fast and passing differ only in
        // the threshold handed to their lists.
        Side plain(path);
        Side fast(path);
        fast.query.setAccelerator(&fast.lists);
        // Searches that test rows one by one along the order, and ones that pass over all rows.
        Side passing(path, 0);
        passing.query.setAccelerator(&passing.lists);
        // The snapshots are taken now; with a write-ahead log another program can still write,
        // and what it writes must stay unseen by every side.
        const Statement first(QByteArray(BASESEL) + ORDERAUTHOR);
        const Outcome before = run(plain.query, first);
        run(fast.query, first);
        run(passing.query, first);
        const bool wal = setup.contains("journal_mode=wal");
        Producer producer(path);
        producer.write();

        std::vector<QByteArray> masks { "M1", "m1", "", "M_", "%", "é", "\xEF\xBF\xBD",
            "\xEF\xBF\xBE" };
        // The large catalogue is there for its ties and spilled sort runs: a few texts do.
        const bool large = setup.size() > 1'000'000;
        const std::vector<Reload> all = large
            ? reloads({ "b", "BO", "\xC3\xA9", "_o", "zzz" }, { "mask1", "MASK4" })
            : reloads(kSearches, masks);
        // First the statements stopping at a screenful, then the lists from memory.
        for (int built = 0; built < 2; ++built) {
            // On the second pass both builds start together and the producer writes between their
            // steps.
            if (built) {
                // The producer writes between the builds' steps, as the window's own gestures
                // come between them: each write takes the window's turn on both connections.
                fast.building.start();
                passing.building.start();
                int during = 0;
                // Loops until both builds have finished or given up.
                while (!fast.done() || !passing.done()) {
                    {
                        // Holding both window turns keeps each build between steps while the
                        // producer writes. done() is tested again inside, so no write is made
                        // after both builds end.
                        const ConnectionTurns::WindowTurn a(fast.connection.turns().get());
                        const ConnectionTurns::WindowTurn b(passing.connection.turns().get());
                        if (!fast.done() || !passing.done())
                            during += producer.write();
                    }
                    // Gives the builds' queued work a chance to run before the next turn.
                    QTest::qWait(1);
                }
                // With a log the writes land; with a rollback journal the viewer's read lock
                // keeps every one of them out.
                if (wal && fromMemory)
                    QVERIFY(during > 0);
                if (!wal)
                    QCOMPARE(producer.committed, 0);
                // The lists end up ready exactly on the rows marked fromMemory.
                QCOMPARE(fast.lists.ready(), fromMemory);
            }
            for (const Reload &reload : all) {
                // The plain side's outcome is the expectation both accelerated sides must match in
                // error, names, row count and row bytes.
                const Outcome expected = run(plain.query, reload);
                for (Side *side : { &fast, &passing }) {
                    const Outcome got = run(side->query, reload);
                    // The label keeps failure messages short: at most 200 bytes of SQL and 40 of
                    // the first parameter.
                    const QByteArray what = reload.sql.left(200) + " / "
                        + (reload.params.empty() ? QByteArray()
                                                 : reload.params.front().second.left(40));
                    QVERIFY2(got.error == expected.error,
                        what + "\n" + got.error + "\n" + expected.error);
                    QVERIFY2(got.names == expected.names, what);
                    QVERIFY2(got.rows.size() == expected.rows.size(),
                        what + " " + QByteArray::number(got.rows.size()) + " vs "
                            + QByteArray::number(expected.rows.size()));
                    QVERIFY2(got.rows == expected.rows, what);
                    // Checked only after the build and only for statements that succeed, since
                    // before the build nothing is ready to answer from memory.
                    if (built && expected.error.isEmpty())
                        QVERIFY2(got.fromMemory == fromMemory, what);
                    // A parameter over 50,000 bytes must go to the engine and fail there, matching
                    // the plain side's error.
                    if (built && reload.params.size()
                        && reload.params.front().second.size() > 50'000)
                        QVERIFY(!got.fromMemory && !got.error.isEmpty());
                    // Without its kind the same text is left to the engine.
                    if (built)
                        QVERIFY(!run(side->query, plainly(reload)).fromMemory);
                }
            }
        }
        // The plain snapshot still shows the first rows unchanged, even after WAL writes committed
        // during the builds.
        QCOMPARE(run(plain.query, first).rows, before.rows);
        // The copies and lists live in memory and in TEMP tables: the catalogue is not written.
        if (!wal)
            QCOMPARE(fixtures::fileHash(path), hash);
    }

    // The engine ends the read transaction by itself after an I/O or out-of-memory error, as a
    // ROLLBACK does here. Whenever that happens, before, while or after the build reads, nothing
    // is answered from the first snapshot any more and every reload fails with the reason,
    // rather than showing rows of a newer snapshot beside the older ones.
    void transactionEnded_data()
    {
        // when chooses whether the ROLLBACK comes before the build starts, right after it starts,
        // or after it finishes.
        QTest::addColumn<QByteArray>("when");
        QTest::newRow("before the build") << QByteArray("before");
        QTest::newRow("as the build begins its reads") << QByteArray("during");
        QTest::newRow("once the build is ready") << QByteArray("after");
    }

    // Ends the side's read transaction at the chosen moment, then lets the producer commit a newer
    // snapshot, and checks that every kind of reload fails with the same message instead of mixing
    // snapshots.
    void transactionEnded()
    {
        QFETCH(QByteArray, when);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarsklevels.db"));
        // WAL lets the producer commit after the read transaction has ended.
        fixtures::execSql(path, "pragma journal_mode=wal;" + QByteArray(kTraps));
        Side fast(path);
        fast.query.setAccelerator(&fast.lists);
        // A second query shares the side's transaction and uses the screens copy, the same pairing
        // the window has for its screens grid.
        Query screens("SQLQuery2");
        screens.setTransaction(&fast.transaction);
        screens.setAccelerator(&fast.screens);
        // One successful read first, so the transaction is open and holds a snapshot before it is
        // ended.
        QVERIFY(run(fast.query, firstTilesetStatement()).error.isEmpty());
        // Takes the window's turn so the ROLLBACK never lands in the middle of a build step, then
        // checks that the transaction reports itself closed.
        const auto end = [&fast] {
            const ConnectionTurns::WindowTurn turn(fast.connection.turns().get());
            QCOMPARE(sqlite3_exec(fast.connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr),
                SQLITE_OK);
            QVERIFY(!fast.transaction.stillOpen());
        };
        if (when == "before")
            end();
        fast.building.start();
        if (when == "during")
            end();
        QTRY_VERIFY(fast.done());
        // Only the after case lets both copies finish. In the other cases the build must notice
        // the ended transaction and neither copy becomes ready.
        if (when == "after") {
            QVERIFY(fast.lists.ready() && fast.screens.ready());
            end();
        } else {
            QVERIFY(!fast.lists.ready() && !fast.screens.ready());
        }
        Producer producer(path);
        // With the viewer's transaction gone, the write commits on the first try.
        QCOMPARE(producer.write(), 1);

        // The exact message every reload must carry; it is prefixed with the transaction's name.
        const QByteArray ended = "SQLTransaction1 : The catalogue's read transaction was ended by "
                                 "an error; the viewer must be restarted to read the catalogue "
                                 "again";
        const Condition search = searchCondition("bob");
        // The screens statement goes to the screens query, the others to the tileset query.
        for (const Statement &statement : { tilesetStatement(nullptr, SortOrder::ByAuthor),
                 tilesetStatement(&search, SortOrder::ByTilesetName), screensStatement("1") }) {
            const Outcome got
                = run(statement.kind == Statement::Kind::ScreensOfTileset ? screens : fast.query,
                    statement);
            QCOMPARE(got.error, ended);
            QVERIFY(got.rows.empty() && !got.fromMemory);
        }
        // Asked directly, past the failing transaction, the fast paths decline too.
        QVERIFY(!fast.lists.rowsFor(tilesetStatement(nullptr, SortOrder::ByAuthor)));
        QVERIFY(!fast.lists.ready());
        QVERIFY(fast.screens.statementFor(screensStatement("1")).isEmpty());
    }

    // Closing the window while its lists are still being built: the build is not waited out,
    // lets go of the connection, and the write-ahead log and its index the viewer made are gone
    // with it, the catalogue's bytes unchanged.
    void closedWhileBuilding()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarsklevels.db"));
        // The catalogue starts in WAL mode; this check then expects no -wal file to remain once
        // the setup has run.
        QByteArray sql = "pragma journal_mode=wal;" + QByteArray(fixtures::kSchema) + "begin;";
        // 60,000 tilesets and screens make the build long enough that the window closes before it
        // finishes.
        for (int t = 1; t <= 60'000; ++t)
            sql += "insert into tilesets values (" + QByteArray::number(t) + ", 1, 'name"
                + QByteArray::number(t % 977) + "', '', 'c', 'MASK" + QByteArray::number(t % 50)
                + "'); insert into screens values (" + QByteArray::number(t) + ", 's', '');";
        sql += "insert into authors values (1, 'bob'); commit;";
        fixtures::execSql(path, sql);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        const QByteArray hash = fixtures::fileHash(path);
        {
            // The window is opened with the temporary directory, where the catalogue lies, as the
            // working directory.
            const fixtures::WorkingDirectory cwd(dir.path());
            auto form = std::make_unique<TVrellinDBForm>();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            // The -wal file exists while the window holds the catalogue open.
            QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
            // The lists are not yet ready, so the reset below destroys the window mid-build.
            QVERIFY(!form->TilesetLists1.ready());
            form.reset();
        }
        // After destruction neither the log nor its shared-memory index remains, and the
        // catalogue's bytes match the pre-open hash.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(path + QStringLiteral("-shm")));
        QCOMPARE(fixtures::fileHash(path), hash);
    }

    void screens_data()
    {
        // declaration is spliced between "create table screens (" and ");". copied says whether
        // the screens copy should become ready.
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<bool>("copied");

        QTest::newRow("integer") << QByteArray("tileset_uid integer, screen_name, path") << true;
        QTest::newRow("text nocase")
            << QByteArray("tileset_uid text collate nocase, screen_name, path") << true;
        QTest::newRow("rtrim") << QByteArray("tileset_uid collate rtrim, screen_name, path")
                               << true;
        QTest::newRow("no type") << QByteArray("tileset_uid, screen_name, path") << true;
        QTest::newRow("numeric") << QByteArray("tileset_uid numeric, screen_name, path") << true;
        QTest::newRow("real") << QByteArray("tileset_uid double precision, screen_name, path")
                              << true;
        QTest::newRow("odd type name")
            << QByteArray("tileset_uid \"blob int\" collate NOCASE, screen_name, path") << true;
        // Starting with AS takes the other branch: the table is created from screens_source, whose
        // tileset_uid is declared text collate nocase.
        QTest::newRow("create table as") << QByteArray("AS select * from screens_source") << true;
        // The declaration closes the table early and starts an index. The appended ")" completes
        // "create index s on screens(tileset_uid)".
        QTest::newRow("indexed") << QByteArray("tileset_uid integer, screen_name, path);"
                                               "create index s on screens(tileset_uid")
                                 << false;
        // The trailing "select (1" receives the appended ")", becoming a harmless "select (1)"
        // after the without-rowid table.
        QTest::newRow("without rowid")
            << QByteArray("tileset_uid integer, screen_name, path, primary key (screen_name, "
                          "path)) without rowid; select (1")
            << false;
        QTest::newRow("a column named rowid")
            << QByteArray("tileset_uid integer, screen_name, path, rowid") << false;
    }

    void screens()
    {
        QFETCH(QByteArray, declaration);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarsklevels.db"));
        // Keys written as integer, text, padded text, real, blob, exponent and empty, plus case
        // and trailing-space variants of abc. The declared affinity and collation decide which of
        // them match a given key.
        const QByteArray values = "(175, 'a', 'p1'), ('175.0', 'b', 'p2'), (' 175', 'c', 'p3'), "
                                  "('abc', 'd', 'p4'), ('ABC', 'e', 'p5'), ('abc  ', 'f', 'p6'), "
                                  "(null, 'g', 'p7'), (175.5, 'h', 'p8'), (x'313735', 'i', 'p9'), "
                                  "(175, 'j', 'p10'), ('1e2', 'k', 'p11'), (100, 'l', 'p12'), "
                                  "('', 'm', 'p13'), (175, 'n', 'p14')";
        QByteArray setup = "create table screens_source(tileset_uid text collate nocase, "
                           "screen_name, path); insert into screens_source values "
            + values + ";";
        // The else branch also deletes row 'b' and re-adds its key as 'b2' at the end, so rowid
        // order differs from insertion order.
        if (declaration.startsWith("AS"))
            setup += "create table screens " + declaration + ";";
        else
            setup += "create table screens (" + declaration
                + "); insert into screens(tileset_uid, screen_name, path) values " + values
                + "; delete from screens where screen_name = 'b'; insert into screens(tileset_uid, "
                  "screen_name, path) values ('175.0', 'b2', 'p15');";
        fixtures::execSql(path, setup);
        const QByteArray hash = fixtures::fileHash(path);

        Side plain(path);
        Side fast(path);
        fast.query.setAccelerator(&fast.screens);
        fast.build();
        // Checks whether the copy became ready and that building it did not change the file.
        QCOMPARE(fast.screens.ready(), copied);
        QCOMPARE(fixtures::fileHash(path), hash);
        // Each key runs on both sides. The results must agree whether or not the copy answered
        // from memory.
        for (const QByteArray key : { "175", " 175", "175.0", "175 ", "+175", "0175", "175.5",
                 "abc", "ABC", "abc ", "abc  ", "", "1e2", "100", "100.0", "x", "1.75e2" }) {
            const StatementParams params { { kScreensTilesetParam, key } };
            const Outcome expected = run(plain.query, screensStatement(key));
            const Outcome got = run(fast.query, screensStatement(key));
            QVERIFY2(got.error == expected.error, key);
            QVERIFY2(got.names == expected.names, key);
            QVERIFY2(got.rows == expected.rows, key);
        }
    }

    // Through the window: once its lists are built, keys typed in the search box, a sort switch,
    // "Show Color Variants" and "Clear" show the plain statements' rows, answered from memory.
    void window()
    {
        // The window opens the catalogue in the temporary directory, so the plain reference below
        // reads the same file.
        QTemporaryDir dir;
        fixtures::execSql(dir.filePath(QStringLiteral("tarsklevels.db")), kTraps);
        const fixtures::WorkingDirectory cwd(dir.path());
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Waits until both copies are built, so every check below can require answers from memory.
        QTRY_VERIFY(form.TilesetLists1.ready() && form.ScreensCopy1.ready());
        Side plain(dir.filePath(QStringLiteral("tarsklevels.db")));
        // Formats the window's rows exactly as run() does, so they compare with a plain Outcome's
        // rows.
        const auto shown = [&form] {
            std::vector<QByteArray> rows;
            for (int r = 0; r < form.SQLQuery1.recordCount(); ++r) {
                QByteArray line;
                for (int c = 0; c < int(form.SQLQuery1.fieldNames().size()); ++c)
                    line += form.SQLQuery1.value(r, c).toByteArray().toHex() + ' ';
                rows.push_back(line);
            }
            return rows;
        };
        // Rebuilds the window's statement from its SQL text. The search parameters are added only
        // when that text uses :search, taken from the edit box as searchCondition makes them.
        const auto check = [&] {
            QVERIFY(form.SQLQuery1.fromMemory());
            form.SQLQuery1.fetchAll();
            StatementParams params;
            const QByteArray text = form.LabeledEdit1.text().toUtf8();
            if (form.SQLQuery1.sql().contains(":search"))
                params = searchCondition(text).params;
            QCOMPARE(shown(), run(plain.query, { form.SQLQuery1.sql(), params }).rows);
        };
        // Typing fires reloads, and check() runs after each step.
        QTest::keyClicks(&form.LabeledEdit1, QStringLiteral("bo"));
        check();
        QTest::mouseClick(&form.RadioButton2, Qt::LeftButton);
        check();
        QTest::mouseClick(&form.Button3, Qt::LeftButton);
        check();
        // Moves the grid's current row. The screens query must then hold kScreensSelect and as
        // many rows as the plain statement for that row's tilesetuid.
        QTest::keyClick(&form.DBGrid1, Qt::Key_Down);
        const QByteArray uid = form.SQLQuery1.fieldByName("tilesetuid");
        QCOMPARE(form.SQLQuery2.sql(), QByteArray(kScreensSelect));
        QCOMPARE(form.SQLQuery2.recordCount(),
            int(run(plain.query, screensStatement(uid)).rows.size()));
        // The mask comes from the current row and is normalised before Button1 is clicked,
        // matching how reloads() builds mask conditions.
        const QByteArray mask = normalisedMask(form.SQLQuery1.fieldByName("masksum"));
        QTest::mouseClick(&form.Button1, Qt::LeftButton);
        QVERIFY(form.SQLQuery1.fromMemory());
        QCOMPARE(shown(), run(plain.query, { form.SQLQuery1.sql(), maskMatch(mask).params }).rows);
    }

    void likeRules_data()
    {
        // wellFormed is what wellFormedUtf8 must say; asWritten is what likeReadsAsWritten must
        // say. The last two rows are well formed but not read as written.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<bool>("asWritten");
        QTest::newRow("ascii") << QByteArray("abc") << true << true;
        QTest::newRow("two bytes") << QByteArray("\xC3\xA9") << true << true;
        QTest::newRow("lone lead") << QByteArray("\xC3") << false << false;
        QTest::newRow("extra continuation") << QByteArray("\xC3\xA9\xA9") << false << false;
        QTest::newRow("overlong") << QByteArray("\xC1\x81") << false << false;
        QTest::newRow("overlong three") << QByteArray("\xE0\x82\x80") << false << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << false;
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << true << true;
        QTest::newRow("U+FFFD") << QByteArray("a\xEF\xBF\xBD") << true << true;
        QTest::newRow("U+FFFE, read as U+FFFD") << QByteArray("a\xEF\xBF\xBE") << true << false;
        QTest::newRow("U+FFFF, read as U+FFFD") << QByteArray("\xEF\xBF\xBF" "b") << true << false;
    }

    // Each row checks both functions against its two expected answers.
    void likeRules()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, wellFormed);
        QFETCH(bool, asWritten);
        QCOMPARE(wellFormedUtf8(text), wellFormed);
        QCOMPARE(likeReadsAsWritten(text), asWritten);
    }
};

VRELLINDB_TEST_MAIN(TestDifferential)
#include "tst_differential.moc"
