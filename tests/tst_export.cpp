// "Save as..." on the tileset preview: the proposed name, the byte-for-byte copy, and what the
// user is told when nothing could be saved.
#include "fixtures.h"

#include "app/errorreport.h"
#include "app/vrellindbunit.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include <unistd.h>

using fixtures::DialogAnswerer;

namespace {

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

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mDir;

    QString path(const QString &name) const { return mDir->filePath(name); }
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
    void initTestCase() { app::installErrorReport(); }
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
};

int main(int argc, char **argv)
{
    // As the viewer's own entry does: the window scales itself from the screen's DPI.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // A native file dialog cannot be driven by the test.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    TestExport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_export.moc"
