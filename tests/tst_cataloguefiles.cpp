// The catalogue's files on disk: what a run leaves beside a write-ahead-log catalogue, a
// catalogue in a folder the viewer may not write, and a crashed producer's journal.
#include "fixtures.h"

#include "app/errorreport.h"
#include "app/vrellindbunit.h"
#include "catalogue/privatecopy.h"

#include <QApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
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
    bool anotherUser() const { return mDropped; }

private:
    static constexpr uid_t kNobody = 65534;
    QByteArray mFolder;
    bool mDropped = false;
};

// The catalogue's owner in a process of its own, as the user the test started as: it runs each
// batch of statements it is sent on one connection, which it keeps open until told to close
// (closing folds the log into the catalogue and removes it, as SQLite does by default).
class OwnerProcess
{
public:
    explicit OwnerProcess(const QString &path)
    {
        int toOwner[2];
        int fromOwner[2];
        if (::pipe2(toOwner, O_CLOEXEC) != 0 || ::pipe2(fromOwner, O_CLOEXEC) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        mPid = ::fork();
        if (mPid == 0) {
            ::close(toOwner[1]);
            ::close(fromOwner[0]);
            serve(name, toOwner[0], fromOwner[1]);
        }
        ::close(toOwner[0]);
        ::close(fromOwner[1]);
        mTo = toOwner[1];
        mFrom = fromOwner[0];
    }
    ~OwnerProcess()
    {
        ::close(mTo);
        ::close(mFrom);
        if (mPid > 0)
            ::waitpid(mPid, nullptr, 0);
    }
    // The engine's result code of the batch; an empty batch closes the connection.
    int run(const QByteArray &sql) const
    {
        const quint32 size = quint32(sql.size());
        int rc = -1;
        if (::write(mTo, &size, sizeof size) == ssize_t(sizeof size)
            && ::write(mTo, sql.constData(), size) == ssize_t(size)
            && ::read(mFrom, &rc, sizeof rc) == ssize_t(sizeof rc))
            return rc;
        return -1;
    }

private:
    [[noreturn]] static void serve(const QByteArray &name, int in, int out)
    {
        sqlite3 *db = nullptr;
        quint32 size = 0;
        while (::read(in, &size, sizeof size) == ssize_t(sizeof size)) {
            QByteArray sql(qsizetype(size), Qt::Uninitialized);
            if (size && ::read(in, sql.data(), size) != ssize_t(size))
                break;
            int rc = SQLITE_OK;
            if (size == 0) {
                rc = sqlite3_close(db);
                db = nullptr;
            } else {
                if (!db)
                    rc = sqlite3_open(name.constData(), &db);
                if (rc == SQLITE_OK)
                    rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            }
            if (::write(out, &rc, sizeof rc) != ssize_t(sizeof rc))
                break;
        }
        sqlite3_close(db);
        ::_exit(0);
    }

    pid_t mPid = -1;
    int mTo = -1;
    int mFrom = -1;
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
        // 0: the window closed in this process; -1: the same, from another working directory;
        // -2: Abort in the error dialog of a viewer process
        QTest::addColumn<int>("signal");
        QTest::newRow("window closed") << 0;
        QTest::newRow("window closed after the working directory changed") << -1;
        QTest::newRow("Abort in the error dialog") << -2;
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

        if (signal == -2) {
            QProcess viewer;
            viewer.setProcessChannelMode(QProcess::MergedChannels);
            viewer.setWorkingDirectory(mDir->path());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QT_QPA_PLATFORM", "offscreen");
            viewer.setProcessEnvironment(environment);
            viewer.start(QCoreApplication::applicationFilePath(), { "--abort-child" });
            QVERIFY(viewer.waitForFinished(30000));
            QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(viewer.exitCode(), 0);
            const QByteArray output = viewer.readAll();
            QVERIFY2(output.contains("index made"), output.constData());
            QVERIFY2(!output.contains("went on"), "the program went on after Abort");
        } else if (signal <= 0) {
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

    // The catalogue renamed, deleted or replaced during the run: the log and index the viewer
    // made still go, wherever in the folder they are, unless another program has taken them up.
    void leavesNothingBehindMoved_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("left"); // the folder once the viewer has ended
        QTest::newRow("catalogue renamed") << "renamed" << QStringList { "other.db" };
        QTest::newRow("catalogue deleted") << "deleted" << QStringList();
        QTest::newRow("catalogue and its log files renamed")
            << "renamed with its log files" << QStringList { "other.db" };
        QTest::newRow("catalogue replaced, a producer reading the new one")
            << "replaced"
            << QStringList { "tarsklevels.db", "tarsklevels.db-shm", "tarsklevels.db-wal" };
    }
    void leavesNothingBehindMoved()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, left);
        walCatalogue();
        const QByteArray hash = fileHash(db());
        const auto rename = [this](const char *from, const char *to) {
            return QFile::rename(mDir->filePath(from), mDir->filePath(to));
        };
        std::unique_ptr<OwnerProcess> producer;
        {
            OpenedViewer viewer(mDir->path());
            QVERIFY(QTest::qWaitForWindowExposed(&viewer.form));
            QCOMPARE(authors(viewer.form), QStringList({ "Ann", "Bob" }));
            QCOMPARE(listing(mDir->path()),
                QStringList({ "tarsklevels.db", "tarsklevels.db-shm", "tarsklevels.db-wal" }));
            if (change == "renamed") {
                QVERIFY(rename("tarsklevels.db", "other.db"));
            } else if (change == "deleted") {
                QVERIFY(QFile::remove(db()));
            } else if (change == "renamed with its log files") {
                QVERIFY(rename("tarsklevels.db", "other.db"));
                QVERIFY(rename("tarsklevels.db-wal", "other.db-wal"));
                QVERIFY(rename("tarsklevels.db-shm", "other.db-shm"));
            } else if (change == "replaced") {
                execSql(mDir->filePath("new.db"),
                    "pragma journal_mode=wal;" + QByteArray(fixtures::kSchema) + kRows);
                QVERIFY(::rename(QFile::encodeName(mDir->filePath("new.db")).constData(),
                            QFile::encodeName(db()).constData())
                    == 0);
                producer = std::make_unique<OwnerProcess>(db());
                QCOMPARE(producer->run("select count(*) from tilesets"), SQLITE_OK);
            }
            viewer.form.RadioButton2.click();
            QCOMPARE(authors(viewer.form), QStringList({ "Ann", "Bob" }));
            QVERIFY2(
                viewer.answerer.seen().empty(), qPrintable(viewer.answerer.texts().join('\n')));
        }
        QCOMPARE(listing(mDir->path()), left);
        if (left.contains("other.db"))
            QCOMPARE(fileHash(mDir->filePath("other.db")), hash);
        if (producer) {
            QCOMPARE(producer->run(""), SQLITE_OK);
            QCOMPARE(listing(mDir->path()), QStringList { "tarsklevels.db" });
        }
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

    // The catalogue is shown from a folder the viewer may not write, or from a read-only
    // mount; every other outcome is as in a writable folder.
    void readOnlyFolder_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("place"); // "folder", "read-only mount", "no temporary folder"
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("message"); // the error dialog's message, if any
        QTest::newRow("write-ahead log") << "wal"
                                         << "folder" << QStringList { "Ann", "Bob" } << QString();
        QTest::newRow("write-ahead log, a producer's log beside it")
            << "wal, log left"
            << "folder" << QStringList { "Ann", "Bob", "Cy" } << QString();
        QTest::newRow("rollback journal") << "rollback"
                                          << "folder" << QStringList { "Ann", "Bob" } << QString();
        QTest::newRow("no catalogue")
            << "none"
            << "folder" << QStringList {} << "SQLite3Connection1 : unable to open database file";
        QTest::newRow("write-ahead log without the tilesets table")
            << "wal, no tilesets"
            << "folder" << QStringList {} << "SQLite3Connection1 : no such table: tilesets";
        // Its committed pages are in the log, which cannot be read without an index.
        QTest::newRow("write-ahead log, a producer's log without its index")
            << "wal, log without index"
            << "folder" << QStringList {} << "SQLite3Connection1 : unable to open database file";
        // Read where it lies: no private copy is needed, so none is attempted.
        QTest::newRow("write-ahead log on a read-only mount")
            << "wal"
            << "read-only mount" << QStringList { "Ann", "Bob" } << QString();
        // Read-only here, written through the folder's other mounts: copied, so it fails here.
        QTest::newRow("write-ahead log on a read-only view of a writable folder")
            << "wal"
            << "read-only bind mount" << QStringList {}
            << "SQLite3Connection1 : cannot make a private copy of the catalogue in "
               "/nonexistent-folder: No such file or directory";
        QTest::newRow("write-ahead log, nowhere to copy it")
            << "wal"
            << "no temporary folder" << QStringList {}
            << "SQLite3Connection1 : cannot make a private copy of the catalogue in "
               "/nonexistent-folder: No such file or directory";
    }
    void readOnlyFolder()
    {
        QFETCH(QString, catalogue);
        QFETCH(QString, place);
        QFETCH(QStringList, shown);
        QFETCH(QString, message);
        const QByteArray folder = QFile::encodeName(mDir->path());
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(folder.constData(), MNT_DETACH);
        });
        if (place == "read-only mount") {
            if (::geteuid() != 0
                || ::mount("tmpfs", folder.constData(), "tmpfs", 0, "mode=0755") != 0)
                QSKIP("cannot mount a file system here (needs root allowed to mount)");
            mounted = true;
        }
        // The viewer's own temporary files go here, where the test can see them.
        QTemporaryDir temporary;
        QVERIFY(::chmod(QFile::encodeName(temporary.path()).constData(), 01777) == 0);
        const QByteArray oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR",
            place == "folder" ? QFile::encodeName(temporary.path()) : "/nonexistent-folder");
        const auto restoreTemporary = qScopeGuard([&oldTemporary] {
            oldTemporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemporary);
        });
        if (catalogue.startsWith("wal") && catalogue != "wal, no tilesets")
            walCatalogue();
        else if (catalogue == "rollback")
            execSql(db(), QByteArray(fixtures::kSchema) + kRows);
        else if (catalogue == "wal, no tilesets")
            execSql(db(), "pragma journal_mode=wal; create table authors(uid, name);");
        if (catalogue == "wal, log left" || catalogue == "wal, log without index") {
            Producer other(db());
            QVERIFY(other.write("insert into authors values (3,'Cy');"
                                "insert into tilesets values (3,3,'Third','','c3','m3');"));
            other.closeLeavingLog();
        }
        if (catalogue == "wal, log without index")
            QVERIFY(QFile::remove(db() + "-shm"));
        const QStringList before = listing(mDir->path());
        for (const QString &name : before)
            QVERIFY(QFile::setPermissions(mDir->filePath(name),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QMap<QString, QByteArray> hashes;
        for (const QString &name : before)
            hashes[name] = fileHash(mDir->filePath(name));
        if (place == "read-only bind mount") {
            if (::geteuid() != 0
                || ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0)
                QSKIP("cannot mount a file system here (needs root allowed to mount)");
            mounted = true;
            QCOMPARE(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                         nullptr),
                0);
        } else if (mounted) {
            QCOMPARE(
                ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, "mode=0755"),
                0);
        }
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
        QCOMPARE(listing(temporary.path()), QStringList());
    }

    // Another user's catalogue in a folder the viewer may not write, its owner writing,
    // deleting and vacuuming while the viewer runs: every move and reload reads what the first
    // read saw, without an error, and the run leaves nothing behind.
    void anotherUsersCatalogue_data()
    {
        QTest::addColumn<bool>("ownerConnected"); // its connection and log there at the start
        QTest::addColumn<QByteArray>("change");
        const QByteArray writes = "update authors set name='Zed' where uid=1;"
                                  "insert into authors values (3,'Cy');"
                                  "insert into tilesets values (3,3,'Third','','c3','m3');"
                                  "delete from screens where tileset_uid=2;"
                                  "pragma wal_checkpoint;";
        const QByteArray vacuums = "delete from screens; delete from tilesets where uid=1;"
                                   "insert into authors values (3,'Cy');"
                                   "insert into tilesets values (3,3,'Third','','c3','m3');"
                                   "vacuum; pragma wal_checkpoint;";
        QTest::newRow("owner writes, not connected at the start") << false << writes;
        QTest::newRow("owner deletes and vacuums, not connected at the start") << false << vacuums;
        QTest::newRow("owner writes, connected at the start") << true << writes;
        QTest::newRow("owner deletes and vacuums, connected at the start") << true << vacuums;
    }
    void anotherUsersCatalogue()
    {
        QFETCH(bool, ownerConnected);
        QFETCH(QByteArray, change);
        if (::geteuid() != 0)
            QSKIP("needs root, to run the viewer as another user (nobody) beside the owner");
        // The second tileset's screens on pages of their own, found through an index: the
        // viewer reads them only after the owner's change.
        execSql(db(),
            "pragma journal_mode=wal;" + QByteArray(fixtures::kSchema) + kRows
                + "create index screens_of_tileset on screens(tileset_uid);"
                  "with recursive n(i) as (select 0 union all select i+1 from n where i<399)"
                  " insert into screens select 1+i/200, hex(randomblob(150)), '' from n;");
        // The viewer's own temporary files go here, where the test can see them.
        QTemporaryDir temporary;
        QVERIFY(::chmod(QFile::encodeName(temporary.path()).constData(), 01777) == 0);
        const QByteArray oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restoreTemporary = qScopeGuard([&oldTemporary] {
            oldTemporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemporary);
        });
        const QStringList firstRead { "Ann", "Bob" };
        const auto screens = [](const TVrellinDBForm &form) {
            return form.DBGrid2.model() ? form.DBGrid2.model()->rowCount() : -1;
        };

        OwnerProcess owner(db());
        if (ownerConnected)
            QCOMPARE(owner.run("select count(*) from screens"), SQLITE_OK);
        {
            WithoutWritePermission readOnly(mDir->path());
            QVERIFY(readOnly.anotherUser());
            OpenedViewer viewer(mDir->path());
            TVrellinDBForm &form = viewer.form;
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(authors(form), firstRead);
            QCOMPARE(screens(form), 200);

            QCOMPARE(owner.run(change), SQLITE_OK);

            form.DBGrid1.setFocus();
            QTest::keyClick(&form.DBGrid1, Qt::Key_Down);
            QVERIFY2(
                viewer.answerer.seen().empty(), qPrintable(viewer.answerer.texts().join('\n')));
            QCOMPARE(form.DBGrid1.currentIndex().data().toString(), QStringLiteral("Bob"));
            QCOMPARE(screens(form), 200);
            QTest::keyClick(&form.DBGrid1, Qt::Key_Up);
            QCOMPARE(form.DBGrid1.currentIndex().data().toString(), QStringLiteral("Ann"));
            QCOMPARE(screens(form), 200);
            form.RadioButton2.click();
            QCOMPARE(authors(form), firstRead);
            form.LabeledEdit1.setFocus();
            QTest::keyClicks(&form.LabeledEdit1, "o");
            QCOMPARE(authors(form), QStringList { "Bob" });
            QCOMPARE(screens(form), 200);
            QVERIFY2(
                viewer.answerer.seen().empty(), qPrintable(viewer.answerer.texts().join('\n')));
        }
        QCOMPARE(owner.run(""), SQLITE_OK);
        QCOMPARE(listing(mDir->path()), QStringList { "tarsklevels.db" });
        QCOMPARE(listing(temporary.path()), QStringList());
        // The owner's change did land.
        {
            OpenedViewer viewer(mDir->path());
            QVERIFY(authors(viewer.form).contains("Cy"));
        }
    }

    // The private copy holds the source's bytes, readable by its maker alone, or is refused
    // while a producer's log stays beside the source; either way nothing of it is left in the
    // temporary folder.
    void privateCopy_data()
    {
        QTest::addColumn<QString>("writer"); // what is beside the source while it is copied
        QTest::addColumn<QString>("failure");
        QTest::newRow("left alone") << "none" << QString();
        QTest::newRow("a log beside it all the time")
            << "log"
            << "the catalogue kept changing while a private copy of it was being made";
    }
    void privateCopy()
    {
        QFETCH(QString, writer);
        QFETCH(QString, failure);
        const QString source = mDir->filePath("source.db");
        QByteArray bytes(4 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 4096);
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        if (writer == "log") {
            QFile log(source + "-wal");
            QVERIFY(log.open(QIODevice::WriteOnly));
        }
        QTemporaryDir temporary;
        const QByteArray oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restoreTemporary = qScopeGuard([&oldTemporary] {
            oldTemporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemporary);
        });

        catalogue::PrivateCopy copy;
        const QByteArray result = copy.take(QFile::encodeName(source));
        QCOMPARE(QString::fromUtf8(result), failure);
        if (failure.isEmpty()) {
            QFile copied(QFile::decodeName(copy.path()));
            QVERIFY(copied.open(QIODevice::ReadOnly));
            QVERIFY(copied.readAll() == bytes);
            QCOMPARE(
                copied.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            copy.remove();
        }
        QCOMPARE(listing(temporary.path()), QStringList());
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

// Opens the viewer on the catalogue in the working directory, then an error dialog answered
// with Abort: the process must end there, with status 0.
static int abortChild(int argc, char **argv)
{
    app::Application::disableToolkitScaling();
    app::Application application(argc, argv);
    DialogAnswerer answerer(
        [](QWidget *dialog) { DialogAnswerer::pressButton(dialog, QMessageBox::Abort); });
    TVrellinDBForm form;
    form.show();
    std::puts(QFileInfo::exists("tarsklevels.db-shm") ? "index made" : "no index");
    std::fflush(stdout);
    app::showErrorDialog("Fatal");
    std::puts("went on");
    return 3;
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--abort-child") == 0)
        return abortChild(1, argv);
    return fixtures::runTests<TestCatalogueFiles>(argc, argv);
}

#include "tst_cataloguefiles.moc"
