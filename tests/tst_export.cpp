// "Save as..." on the tileset preview: the proposed name, the byte-for-byte copy, and what the
// user is told when nothing could be saved.
#include "fixtures.h"

#include "app/errorreport.h"
#include "app/vrellindbunit.h"
#include "views/exportcopy.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <map>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using fixtures::DialogAnswerer;

namespace {

constexpr uid_t kNobody = 65534;

// A noisy picture: its file is large enough to need several reads, and any lost or repeated
// byte shows.
QByteArray noisyPng()
{
    QImage image(300, 200, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What a folder holds, recursively: files by content hash, links by target, folders.
using Snapshot = std::map<QString, QByteArray>;

Snapshot snapshot(const QString &root)
{
    Snapshot entries;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray what;
        if (info.isSymLink())
            what = "link to " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            what = "folder";
        else
            what = fixtures::fileHash(path);
        entries[base.relativeFilePath(path)] = what;
    }
    return entries;
}

QString describe(const Snapshot &entries)
{
    QStringList lines;
    for (const auto &[name, what] : entries)
        lines << name + QStringLiteral(": ") + QString::fromLatin1(what);
    return lines.join(QLatin1Char('\n'));
}

// Runs the copy in a child process whose files may not grow past `limit` bytes, as on a full
// disk: the write fails midway. Run as root, the child can take the identity of an ordinary user
// (nobody), for whom permissions hold. Returns the reason the copy gave, or why the child failed.
QString copyInChild(const QByteArray &source, const QString &destination,
    rlim_t limit = RLIM_INFINITY, bool asOrdinaryUser = false)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // Ignored, so that the write fails with EFBIG instead of ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap { limit, limit };
        if (::setrlimit(RLIMIT_FSIZE, &cap) != 0)
            ::_exit(2);
        if (asOrdinaryUser && ::geteuid() == 0
            && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(4);
        const views::CopyResult result = views::copyFileTo(source, destination);
        const QByteArray reason = result.ok ? QByteArray("<copied>") : result.reason.toUtf8();
        const bool sent = ::write(pipeFds[1], reason.constData(), size_t(reason.size()))
            == ssize_t(reason.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipeFds[1]);
    QByteArray reason;
    char chunk[512];
    ssize_t count;
    while ((count = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
        reason.append(chunk, count);
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return QStringLiteral("<child failed: %1>").arg(status);
    return QString::fromUtf8(reason);
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mDir;

    QByteArray mPicture;

    QString path(const QString &name) const { return mDir->filePath(name); }
    QByteArray sourcePath() const { return QFile::encodeName(path("tiles/a.png")); }
    // A picture to copy and a file to replace.
    void copyFixture()
    {
        QVERIFY(QDir(mDir->path()).mkpath("tiles"));
        QVERIFY(QDir(mDir->path()).mkpath("out"));
        mPicture = noisyPng();
        QVERIFY(mPicture.size() > 128 * 1024);
        write("tiles/a.png", mPicture);
        write("out/existing.png", QByteArray(6000, 'x'));
    }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    // One tileset whose filename is the given SQL value.
    void catalogue(const QByteArray &filename) const
    {
        const QByteArray rows = "insert into authors values (1,'Ann');"
                                "insert into tilesets values (1,1,'T'," + filename + ",'c','m');";
        fixtures::execSql(mDir->filePath("tarsklevels.db"), QByteArray(fixtures::kSchema) + rows);
    }

private slots:
    void init()
    {
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(mDir->isValid());
    }
    void cleanup() { mDir.reset(); }

    void proposedName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("folders and a png") << "tiles/sub/a.png" << "a.png";
        QTest::newRow("drive letter") << "c:a.png" << "a.png";
        QTest::newRow("backslash") << "dir\\b.png" << "b.png";
        QTest::newRow("mixed separators, colon last") << "x/y\\z:w.png" << "w.png";
        QTest::newRow("mixed separators, slash last") << "x:y\\z/w.png" << "w.png";
        QTest::newRow("bare name") << "plain.gif" << "plain.gif";
        QTest::newRow("no extension") << "tiles/picture" << "picture";
    }
    // The rule alone, without a window or a dialog.
    void proposedSaveName_data() { proposedName_data(); }
    void proposedSaveName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, proposal);
        QCOMPARE(views::proposedSaveName(stored.toUtf8()), proposal);
    }

    void proposedName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, proposal);
        catalogue("'" + stored.toUtf8() + "'");
        const Snapshot before = snapshot(mDir->path());

        fixtures::WorkingDirectory cwd(mDir->path());
        QString title;
        QString proposed;
        DialogAnswerer answerer([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return;
            title = files->windowTitle();
            if (const auto *name = files->findChild<QLineEdit *>("fileNameEdit"))
                proposed = name->text();
            files->reject();
        });
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.fileName(), stored.toUtf8());

        form.MenuItem1.trigger();

        QCOMPARE(answerer.seen().size(), std::size_t(1));
        QCOMPARE(title, QStringLiteral("Save file as"));
        QCOMPARE(proposed, proposal);
        QCOMPARE(snapshot(mDir->path()), before);
    }

    void saveAs_data()
    {
        QTest::addColumn<QString>("how"); // command, menu by keys, menu by mouse
        QTest::addColumn<QByteArray>("stored"); // the tileset's filename, SQL
        // Relative to the test's folder, or after "./" typed relative to the dialog's folder;
        // empty: cancel.
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("reason"); // empty when the copy succeeds

        const QByteArray source("'tiles/a.png'");
        const QString missing = QStringLiteral("does not exist");
        const QString itself = QStringLiteral("is the image file itself; nothing was written");
        QTest::newRow("copy") << "command" << source << "out/copy.png" << QString();
        QTest::newRow("copy, menu by keys") << "keys" << source << "copy.png" << QString();
        QTest::newRow("copy, menu by mouse") << "mouse" << source << "out/other name" << QString();
        QTest::newRow("absolute source")
            << "command" << QByteArray("absolute") << "out/abs.png" << QString();
        QTest::newRow("replaces a file without asking")
            << "command" << source << "out/existing.png" << QString();
        QTest::newRow("cancel") << "keys" << source << QString() << QString();
        QTest::newRow("missing source")
            << "command" << QByteArray("'tiles/gone.png'") << "out/copy.png" << missing;
        QTest::newRow("source is a folder")
            << "command" << QByteArray("'tiles/folder.png'") << "out/copy.png"
            << "Is a directory";
        QTest::newRow("destination in a missing folder")
            << "command" << source << "nowhere/deeper/copy.png"
            << "No such file or directory";
        QTest::newRow("the source itself") << "command" << source << "tiles/a.png" << itself;
        QTest::newRow("the source by a relative name")
            << "mouse" << source << "./tiles/a.png" << itself;
        QTest::newRow("the source through ..")
            << "keys" << source << "tiles/sub/../a.png" << itself;
        QTest::newRow("the source through a linked folder")
            << "command" << source << "linked/a.png" << itself;
        QTest::newRow("a symlink to the source") << "command" << source << "alias.png" << itself;
        QTest::newRow("a hard link to the source") << "mouse" << source << "hard.png" << itself;
        QTest::newRow("no tileset with a filename yet")
            << "command" << QByteArray("''") << "out/copy.png" << missing;
    }
    void saveAs()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, stored);
        QFETCH(QString, destination);
        QFETCH(QString, reason);

        const QByteArray picture = noisyPng();
        QVERIFY(QDir(mDir->path()).mkpath("tiles/sub"));
        QVERIFY(QDir(mDir->path()).mkpath("tiles/folder.png"));
        QVERIFY(QDir(mDir->path()).mkpath("out"));
        write("tiles/a.png", picture);
        // Longer than the picture, so that a copy that does not truncate leaves a tail.
        write("out/existing.png", QByteArray(picture.size() * 2, 'x'));
        QVERIFY(QFile::link("tiles", path("linked")));
        QVERIFY(QFile::link("tiles/a.png", path("alias.png")));
        QCOMPARE(::link(QFile::encodeName(path("tiles/a.png")).constData(),
                     QFile::encodeName(path("hard.png")).constData()),
            0);
        if (stored == "absolute")
            stored = "'" + QFile::encodeName(path("tiles/a.png")) + "'";
        catalogue(stored);
        const Snapshot before = snapshot(mDir->path());

        fixtures::WorkingDirectory cwd(mDir->path());
        QString title;
        QString chosen;
        QString proposed;
        DialogAnswerer answerer([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files) {
                DialogAnswerer::pressButton(dialog, QMessageBox::Ok);
                return;
            }
            title = files->windowTitle();
            if (const auto *name = files->findChild<QLineEdit *>("fileNameEdit"))
                proposed = name->text();
            if (destination.isEmpty()) {
                files->reject();
                return;
            }
            if (destination.startsWith("./")) {
                files->setDirectory(QDir::currentPath());
                if (auto *name = files->findChild<QLineEdit *>("fileNameEdit"))
                    name->setText(destination.mid(2));
            } else {
                files->selectFile(path(destination));
            }
            chosen = files->selectedFiles().value(0);
            static_cast<QDialog *>(files)->accept(); // the file dialog checks the choice
        });
        TVrellinDBForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        if (how == "command") {
            form.MenuItem1.trigger();
        } else {
            QTest::mouseClick(
                form.windowHandle(), Qt::RightButton, {}, form.imTileset.geometry().center());
            QTRY_VERIFY(form.PopupMenu1.isVisible());
            if (how == "keys") {
                QTest::keyClick(&form.PopupMenu1, Qt::Key_Down);
                QTest::keyClick(&form.PopupMenu1, Qt::Key_Return);
            } else {
                QTest::mouseClick(&form.PopupMenu1, Qt::LeftButton, {},
                    form.PopupMenu1.actionGeometry(&form.MenuItem1).center());
            }
        }

        QVERIFY(!answerer.seen().empty());
        QCOMPARE(answerer.seen().front().className, QStringLiteral("QFileDialog"));
        QCOMPARE(title, QStringLiteral("Save file as"));
        QCOMPARE(proposed, QFileInfo(QString::fromUtf8(form.fileName())).fileName());
        Snapshot expected = before;
        if (destination.isEmpty() || !reason.isEmpty()) {
            // Nothing written, nothing created, the source as it was.
            QCOMPARE(readAll(path("tiles/a.png")), picture);
        } else {
            QCOMPARE(readAll(path(destination)), picture);
            expected[destination] = fixtures::fileHash(path("tiles/a.png"));
        }
        const Snapshot after = snapshot(mDir->path());
        QVERIFY2(after == expected, qPrintable(describe(after)));

        if (reason.isEmpty()) {
            QCOMPARE(answerer.seen().size(), std::size_t(1));
            return;
        }
        QCOMPARE(answerer.seen().size(), std::size_t(2));
        const fixtures::SeenDialog &failure = answerer.seen().back();
        QCOMPARE(failure.objectName, QStringLiteral("ExportFailure"));
        QCOMPARE(failure.title, app::applicationTitle());
        QCOMPARE(failure.icon, QMessageBox::Warning);
        QVERIFY2(failure.text.contains('"' + chosen + '"'), qPrintable(failure.text));
        QVERIFY2(failure.text.contains(reason), qPrintable(failure.text));
    }

    // What a replace keeps, and what a failed write leaves; the copy without the window.
    // The write fails after 100,000 bytes, well inside the picture and off the copy's chunk
    // boundaries, so that a write is cut short before one fails.
    void failedWrite_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::newRow("onto an existing file") << "out/existing.png";
        QTest::newRow("onto a new name") << "out/new.png";
        QTest::newRow("through a link to an existing file") << "out/link.png";
    }
    void failedWrite()
    {
        copyFixture();
        QFETCH(QString, destination);
        QVERIFY(QFile::link("existing.png", path("out/link.png")));
        const Snapshot before = snapshot(mDir->path());

        const QString reason = copyInChild(sourcePath(), path(destination), 100000);

        QVERIFY2(
            reason.startsWith("Cannot write \"" + path(destination) + "\": "), qPrintable(reason));
        QVERIFY2(reason.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(reason));
        QCOMPARE(readAll(path("out/existing.png")), QByteArray(6000, 'x'));
        const Snapshot after = snapshot(mDir->path());
        QVERIFY2(after == before, qPrintable(describe(after)));
    }

    void replaceKeepsPermissions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("owner only") << 0600;
        QTest::newRow("group may read") << 0640;
        QTest::newRow("all may read") << 0644;
        QTest::newRow("read-only for the others, writable by the owner") << 0604;
    }
    void replaceKeepsPermissions()
    {
        copyFixture();
        QFETCH(int, mode);
        const QByteArray existing = QFile::encodeName(path("out/existing.png"));
        QCOMPARE(::chmod(existing.constData(), mode_t(mode)), 0);
        struct stat before;
        QCOMPARE(::stat(existing.constData(), &before), 0);

        const views::CopyResult result = views::copyFileTo(sourcePath(), path("out/existing.png"));

        QVERIFY2(result.ok, qPrintable(result.reason));
        QCOMPARE(readAll(path("out/existing.png")), mPicture);
        struct stat after;
        QCOMPARE(::stat(existing.constData(), &after), 0);
        QCOMPARE(int(after.st_mode & 07777), mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
    }

    // A link's target is replaced and the link stays; a second hard link keeps the old bytes,
    // as with any program that saves by replacing.
    void replaceThroughLinks()
    {
        copyFixture();
        QVERIFY(QFile::link("existing.png", path("out/link.png")));
        QCOMPARE(::link(QFile::encodeName(path("out/existing.png")).constData(),
                     QFile::encodeName(path("out/hard.png")).constData()),
            0);

        const views::CopyResult result = views::copyFileTo(sourcePath(), path("out/link.png"));

        QVERIFY2(result.ok, qPrintable(result.reason));
        QVERIFY(QFileInfo(path("out/link.png")).isSymLink());
        QCOMPARE(readAll(path("out/existing.png")), mPicture);
        QCOMPARE(readAll(path("out/hard.png")), QByteArray(6000, 'x'));
        QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::System | QDir::Hidden),
            QStringList({ "existing.png", "hard.png", "link.png" }));
    }

    // The file dialog's history, last folder and layout stay in memory: nothing of them is
    // written to the home, also when the dialog is cancelled; within the run, the next "Save
    // as..." opens where the last one saved, as before.
    void saveDialogKeepsNothingOnDisk_data()
    {
        QTest::addColumn<QStringList>("answers"); // per "Save as...": a file to save, "": cancel
        QTest::newRow("cancelled") << QStringList { QString() };
        QTest::newRow("cancelled twice") << QStringList { QString(), QString() };
        QTest::newRow("saved, then cancelled") << QStringList { "out/copy.png", QString() };
    }
    void saveDialogKeepsNothingOnDisk()
    {
        QFETCH(QStringList, answers);
        copyFixture();
        catalogue("'tiles/a.png'");
        QDir home = QDir::home();
        QVERIFY(home.removeRecursively() && QDir().mkpath(home.path()));
        fixtures::WorkingDirectory cwd(mDir->path());
        QStringList openedIn;
        const QStringList toAnswer = answers;
        qsizetype next = 0;
        DialogAnswerer answerer([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files) {
                DialogAnswerer::pressButton(dialog, QMessageBox::Ok);
                return;
            }
            openedIn << files->directory().absolutePath();
            const QString answer = toAnswer.value(next++);
            if (answer.isEmpty()) {
                files->reject();
                return;
            }
            files->selectFile(path(answer));
            static_cast<QDialog *>(files)->accept();
        });
        {
            TVrellinDBForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            for (qsizetype i = 0; i < answers.size(); ++i)
                form.MenuItem1.trigger();
        }
        QCOMPARE(openedIn.size(), answers.size());
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (!answers[i].isEmpty()) {
                QCOMPARE(readAll(path(answers[i])), mPicture);
                if (i + 1 < answers.size())
                    QCOMPARE(openedIn[i + 1], QFileInfo(path(answers[i])).absolutePath());
            }
        }
        QCOMPARE(
            home.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
    }

    // A folder the user may not write, holding a file the user may: the file is written over
    // in place, as a plain copy does, since no new file can be made beside it. Everything else
    // fails there as anywhere, with its reason.
    void folderNotWritable_data()
    {
        QTest::addColumn<QString>("destination"); // in the folder "locked"
        QTest::addColumn<qint64>("limit"); // the size files may reach, -1: none
        QTest::addColumn<QString>("reason"); // empty: copied
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("a file the user may write") << "open.png" << qint64(-1) << QString();
        QTest::newRow("a link to a file the user may write")
            << "link.png" << qint64(-1) << QString();
        QTest::newRow("a file the user may not write")
            << "closed.png" << qint64(-1) << QStringLiteral("is not writable");
        QTest::newRow("a new name") << "new.png" << qint64(-1) << denied;
        QTest::newRow("a write that fails midway")
            << "open.png" << qint64(100000) << QString::fromLocal8Bit(std::strerror(EFBIG));
    }
    void folderNotWritable()
    {
        QFETCH(QString, destination);
        QFETCH(qint64, limit);
        QFETCH(QString, reason);
        copyFixture();
        QVERIFY(QDir(mDir->path()).mkpath("locked"));
        // Longer than the picture, so that a copy that does not truncate leaves a tail.
        write("locked/open.png", QByteArray(mPicture.size() * 2, 'x'));
        write("locked/closed.png", QByteArray(6000, 'y'));
        QVERIFY(QFile::link("open.png", path("locked/link.png")));
        const auto mode = [this](const char *name, mode_t bits) {
            return ::chmod(QFile::encodeName(path(QString::fromLatin1(name))).constData(), bits);
        };
        // Readable by the child whoever it runs as; "open.png" writable by anyone.
        QCOMPARE(mode("", 0755), 0);
        QCOMPARE(mode("tiles", 0755), 0);
        QCOMPARE(mode("tiles/a.png", 0644), 0);
        QCOMPARE(mode("locked/open.png", 0666), 0);
        QCOMPARE(mode("locked/closed.png", 0444), 0);
        QCOMPARE(mode("locked", 0555), 0);
        const QByteArray open = QFile::encodeName(path("locked/open.png"));
        struct stat before;
        QCOMPARE(::stat(open.constData(), &before), 0);
        const QStringList listing
            = QDir(path("locked")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

        const QString result = copyInChild(sourcePath(), path("locked/" + destination),
            limit < 0 ? RLIM_INFINITY : rlim_t(limit), true);
        QCOMPARE(mode("locked", 0755), 0);

        if (reason.isEmpty()) {
            QCOMPARE(result, QStringLiteral("<copied>"));
            QCOMPARE(readAll(path("locked/open.png")), mPicture);
            // The same file, written over: its permissions, owner and other names stay.
            struct stat after;
            QCOMPARE(::stat(open.constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(int(after.st_mode & 07777), 0666);
            QCOMPARE(after.st_uid, before.st_uid);
        } else {
            QVERIFY2(result.startsWith("Cannot write \"" + path("locked/" + destination) + "\": "),
                qPrintable(result));
            QVERIFY2(result.contains(reason), qPrintable(result));
            QCOMPARE(readAll(path("locked/closed.png")), QByteArray(6000, 'y'));
        }
        QCOMPARE(readAll(path("tiles/a.png")), mPicture);
        QCOMPARE(QDir(path("locked")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden),
            listing);
    }

    // A FIFO or a device at the destination is refused, not replaced by a plain file.
    void refusesSpecialDestination()
    {
        copyFixture();
        const QByteArray fifo = QFile::encodeName(path("out/pipe.png"));
        QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
        const QStringList before = QDir(path("out")).entryList(QDir::AllEntries | QDir::System);

        const views::CopyResult result = views::copyFileTo(sourcePath(), path("out/pipe.png"));

        QVERIFY(!result.ok);
        QCOMPARE(result.reason,
            QStringLiteral("Cannot write \"%1\": it is not a regular file.")
                .arg(path("out/pipe.png")));
        QCOMPARE(QDir(path("out")).entryList(QDir::AllEntries | QDir::System), before);
        struct stat after;
        QCOMPARE(::lstat(fifo.constData(), &after), 0);
        QVERIFY(S_ISFIFO(after.st_mode));
    }
};

int main(int argc, char *argv[])
{
    // A home of the test's own, set before anything reads it: what the save dialog would keep
    // on disk shows there.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    return fixtures::runTests<TestExport>(argc, argv);
}

#include "tst_export.moc"
