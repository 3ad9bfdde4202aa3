// The catalogue's files on disk: what a run leaves beside a write-ahead-log catalogue, a
// catalogue in a folder the viewer may not write, and a crashed producer's journal.
#include "fixtures.h"

#include "app/vrellindbunit.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fixtures::DialogAnswerer;
using fixtures::execSql;
using fixtures::fileHash;

namespace {

const QByteArray kRows = "insert into authors values (1,'Ann'),(2,'Bob');"
                         "insert into tilesets values (1,1,'First','','c1','m1'),"
                         "(2,2,'Second','','c2','m2');";

QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList authors(const TVrellinDBForm &form)
{
    QStringList values;
    const QAbstractItemModel *m = form.DBGrid1.model();
    for (int r = 0; r < m->rowCount(); ++r)
        values << m->index(r, 0).data().toString();
    return values;
}

// A producer's connection: it writes to the log and, unless told otherwise, folds it back in
// when it closes, as SQLite does by default.
struct Producer
{
    sqlite3 *db = nullptr;
    explicit Producer(const QString &path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_exec(db, "pragma wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    }
    ~Producer() { close(); }
    bool write(const QByteArray &sql) const
    {
        return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Closes leaving the log and its index behind, as a producer that crashed would.
    void closeLeavingLog()
    {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close();
    }
    void close()
    {
        sqlite3_close(db);
        db = nullptr;
    }
};

// The test's files stay readable; the folder is not writable while this lives. Run as root,
// the process takes the identity of an ordinary user (nobody) for as long.
class WithoutWritePermission
{
public:
    explicit WithoutWritePermission(const QString &folder)
        : mFolder(QFile::encodeName(folder))
    {
        ::chmod(mFolder.constData(), 0555);
        if (::geteuid() == 0) {
            mDropped = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
        }
    }
    ~WithoutWritePermission()
    {
        if (mDropped) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
        ::chmod(mFolder.constData(), 0755);
    }
    bool canWrite() const { return ::access(mFolder.constData(), W_OK) == 0 && !mDropped; }

private:
    static constexpr uid_t kNobody = 65534;
    QByteArray mFolder;
    bool mDropped = false;
};

// The viewer's window shown on a catalogue folder, every dialog it opens answered and recorded.
// The folder is made current before the window opens the catalogue and stays so until it closes.
struct OpenedViewer
{
    explicit OpenedViewer(const QString &folder)
        : cwd(folder)
    {
        form.show();
    }
    fixtures::WorkingDirectory cwd;
    DialogAnswerer answerer;
    TVrellinDBForm form;
};

} // namespace

class TestCatalogueFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mDir;
    QString db() const { return mDir->filePath(QStringLiteral("tarsklevels.db")); }
    void walCatalogue() const
    {
        execSql(db(), "pragma journal_mode=wal;" + QByteArray(fixtures::kSchema) + kRows);
    }

private slots:
    void init()
    {
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(mDir->isValid());
        QVERIFY(::chmod(QFile::encodeName(mDir->path()).constData(), 0755) == 0);
    }
    void cleanup() { mDir.reset(); }

    // The viewer made the log and its index and wrote nothing to them: they go when it ends.
    void leavesNothingBehind_data()
    {
        // 0: the window closed in this process; -1: the same, from another working directory
        QTest::addColumn<int>("signal");
        QTest::newRow("window closed") << 0;
        QTest::newRow("window closed after the working directory changed") << -1;
        QTest::newRow("SIGTERM to the viewer") << int(SIGTERM);
        QTest::newRow("SIGINT to the viewer") << int(SIGINT);
        QTest::newRow("SIGHUP to the viewer") << int(SIGHUP);
    }
    void leavesNothingBehind()
    {
        QFETCH(int, signal);
        walCatalogue();
        const QStringList before = listing(mDir->path());
        QCOMPARE(before, QStringList { "tarsklevels.db" });
        const QByteArray hash = fileHash(db());

        if (signal <= 0) {
            QTemporaryDir elsewhere;
            fixtures::WorkingDirectory cwd(mDir->path());
            DialogAnswerer answerer;
            auto form = std::make_unique<TVrellinDBForm>();
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            QCOMPARE(authors(*form), QStringList({ "Ann", "Bob" }));
            QVERIFY(QFileInfo::exists(db() + "-shm"));
            if (signal < 0) // as saving through the file dialog may do
                QVERIFY(QDir::setCurrent(elsewhere.path()));
            QVERIFY(form->close());
            form.reset();
            QVERIFY(answerer.seen().empty());
        } else {
            QProcess viewer;
            viewer.setWorkingDirectory(mDir->path());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            viewer.setProcessEnvironment(environment);
            viewer.start(QStringLiteral(VRELLINDB_EXECUTABLE), {});
            QVERIFY(viewer.waitForStarted());
            // The index appears when the viewer has read the catalogue.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(db() + "-shm"), 30000);
            QCOMPARE(::kill(pid_t(viewer.processId()), signal), 0);
            QVERIFY(viewer.waitForFinished(30000));
            QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(viewer.exitCode(), 0);
        }

        QCOMPARE(listing(mDir->path()), before);
        QCOMPARE(fileHash(db()), hash);
    }

    // Files another program made, or a log that holds another program's pages, stay as they
    // are; the log is not folded into the catalogue.
    void keepsAnotherProgramsLog_data()
    {
        QTest::addColumn<QString>("producer"); // what the producer does around the run
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("connected during the run") << "connected" << QStringList { "Ann", "Bob" };
        QTest::newRow("left its log behind") << "left" << QStringList { "Ann", "Bob", "Cy" };
        QTest::newRow("wrote during the run") << "wrote" << QStringList { "Ann", "Bob" };
    }
    void keepsAnotherProgramsLog()
    {
        QFETCH(QString, producer);
        QFETCH(QStringList, shown);
        walCatalogue();
        const QByteArray hash = fileHash(db());
        const QByteArray cy = "insert into authors values (3,'Cy');"
                              "insert into tilesets values (3,3,'Third','','c3','m3');";
        Producer other(db());
        if (producer == "connected") {
            QVERIFY(other.write("select count(*) from tilesets"));
        } else if (producer == "left") {
            QVERIFY(other.write(cy));
            other.closeLeavingLog();
        }
        QByteArray log = fileHash(db() + "-wal");
        {
            OpenedViewer viewer(mDir->path());
            TVrellinDBForm &form = viewer.form;
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(authors(form), shown);
            if (producer == "wrote") {
                QVERIFY(other.write(cy));
                other.closeLeavingLog();
                log = fileHash(db() + "-wal");
            }
            QVERIFY(viewer.answerer.seen().empty());
        }
        QCOMPARE(listing(mDir->path()),
            QStringList({ "tarsklevels.db", "tarsklevels.db-shm", "tarsklevels.db-wal" }));
        QCOMPARE(fileHash(db()), hash);
        QCOMPARE(fileHash(db() + "-wal"), log);
    }

    // The catalogue is shown from a folder the viewer may not write; every other outcome is
    // as in a writable folder.
    void readOnlyFolder_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("message"); // the error dialog's message, if any
        QTest::newRow("write-ahead log") << "wal" << QStringList { "Ann", "Bob" } << QString();
        QTest::newRow("write-ahead log, a producer's log beside it")
            << "wal, log left" << QStringList { "Ann", "Bob", "Cy" } << QString();
        QTest::newRow("rollback journal")
            << "rollback" << QStringList { "Ann", "Bob" } << QString();
        QTest::newRow("no catalogue")
            << "none" << QStringList {} << "SQLite3Connection1 : unable to open database file";
        QTest::newRow("write-ahead log without the tilesets table")
            << "wal, no tilesets" << QStringList {}
            << "SQLite3Connection1 : no such table: tilesets";
    }
    void readOnlyFolder()
    {
        QFETCH(QString, catalogue);
        QFETCH(QStringList, shown);
        QFETCH(QString, message);
        if (catalogue == "wal" || catalogue == "wal, log left")
            walCatalogue();
        else if (catalogue == "rollback")
            execSql(db(), QByteArray(fixtures::kSchema) + kRows);
        else if (catalogue == "wal, no tilesets")
            execSql(db(), "pragma journal_mode=wal; create table authors(uid, name);");
        if (catalogue == "wal, log left") {
            Producer other(db());
            QVERIFY(other.write("insert into authors values (3,'Cy');"
                                "insert into tilesets values (3,3,'Third','','c3','m3');"));
            other.closeLeavingLog();
        }
        const QStringList before = listing(mDir->path());
        for (const QString &name : before)
            QVERIFY(QFile::setPermissions(mDir->filePath(name),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QMap<QString, QByteArray> hashes;
        for (const QString &name : before)
            hashes[name] = fileHash(mDir->filePath(name));
        {
            WithoutWritePermission readOnly(mDir->path());
            QVERIFY(!readOnly.canWrite());
            OpenedViewer viewer(mDir->path());
            TVrellinDBForm &form = viewer.form;
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(authors(form), shown);
            if (message.isEmpty())
                QVERIFY2(
                    viewer.answerer.seen().empty(), qPrintable(viewer.answerer.texts().join('\n')));
            else
                QCOMPARE(viewer.answerer.texts(), QStringList { fixtures::errorText(message) });
        }
        QCOMPARE(listing(mDir->path()), before);
        for (const QString &name : before)
            QCOMPARE(fileHash(mDir->filePath(name)), hashes[name]);
    }

    // A producer that crashed mid-transaction left a hot journal: the engine rolls it back on
    // the first read, so the viewer lists the last committed state and the catalogue's bytes
    // return to that commit.
    void hotJournal()
    {
        execSql(db(), QByteArray(fixtures::kSchema) + kRows);
        const QByteArray committed = fileHash(db());
        const pid_t child = ::fork();
        if (child == 0) {
            sqlite3 *db = nullptr;
            // A small page cache makes the engine write changed pages into the catalogue
            // before the commit, as a large transaction does.
            const bool written
                = sqlite3_open(QFile::encodeName(this->db()).constData(), &db) == SQLITE_OK
                && sqlite3_exec(db,
                       "pragma cache_size=2; begin;"
                       "update authors set name='Uncommitted';"
                       "insert into tilesets select uid+2,1,'Uncommitted','','c','m' from "
                       "tilesets;"
                       "with recursive n(i) as (select 1 union all select i+1 from n where i<300)"
                       " insert into screens select i, 'screen', randomblob(3000) from n;",
                       nullptr, nullptr, nullptr)
                    == SQLITE_OK;
            ::_exit(written ? 0 : 1); // a crash: no commit, no rollback
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFileInfo(db() + "-journal").size() > 0);
        QVERIFY(fileHash(db()) != committed);
        {
            OpenedViewer viewer(mDir->path());
            TVrellinDBForm &form = viewer.form;
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(authors(form), QStringList({ "Ann", "Bob" }));
            QVERIFY(viewer.answerer.seen().empty());
        }
        QCOMPARE(listing(mDir->path()), QStringList { "tarsklevels.db" });
        QCOMPARE(fileHash(db()), committed);
    }
};

VRELLINDB_TEST_MAIN(TestCatalogueFiles)

#include "tst_cataloguefiles.moc"
