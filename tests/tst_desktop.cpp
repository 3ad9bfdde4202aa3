// The desktop side: the launcher refuses folders without a catalogue and remembers the last
// folder, the programs' command lines print, exit and leave no file anywhere, and the window's
// icon is the artwork the desktop shows.
#include "app/launch.h"
#include "app/layout/appicon.h"
#include "fixtures.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every file and folder under `root`, relative to it.
QStringList entriesUnder(const QString &root)
{
    QStringList entries;
    // Hidden and System make dot folders such as home/.config and special files such as the FIFO
    // count as well, and NoDotAndDotDot keeps . and .. out, so an empty folder gives an empty
    // list.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    // Sorted because the iterator's order depends on the file system, and the tests compare these
    // lists whole, e.g. against { "home", "work" }.
    entries.sort();
    return entries;
}

// One answer per dialog, in order: a folder for a file dialog (empty: cancel), OK for a
// message box. What each dialog showed is recorded, with the folder each file dialog opened in.
class Script
{
public:
    // Members are built in declaration order, so mFolders and mOpenedIn exist before mAnswerer,
    // whose callback calls answer and uses both lists.
    explicit Script(QStringList folders)
        : mFolders(std::move(folders))
        , mAnswerer([this](QWidget *dialog) { answer(dialog); })
    { }

    // Class names of the dialogs the answerer recorded, in the order they appeared, e.g. a file
    // dialog, a message box and then a file dialog again for one refusal.
    QStringList kinds() const
    {
        QStringList kinds;
        for (const fixtures::SeenDialog &d : mAnswerer.seen())
            kinds << d.className;
        return kinds;
    }
    // Keeps only message box texts, so the file dialogs drop out and the result lines up with the
    // expected messages one for one.
    QStringList messages() const
    {
        QStringList texts;
        for (const fixtures::SeenDialog &d : mAnswerer.seen()) {
            if (d.className == QLatin1String("QMessageBox"))
                texts << d.text;
        }
        return texts;
    }
    // One entry for each file dialog, cancelled ones included, so its length counts the times the
    // launcher asked for a folder.
    const QStringList &openedIn() const { return mOpenedIn; }

private:
    // A dialog that is not a file dialog is closed with OK. A file dialog first records where it
    // opened, then takes the next scripted folder, or is rejected when that entry is empty.
    void answer(QWidget *dialog)
    {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files) {
            fixtures::DialogAnswerer::pressButton(dialog, QMessageBox::Ok);
            return;
        }
        // Recorded before setDirectory moves the dialog, so this is the folder the launcher opened
        // it in, e.g. the home folder on a first run with no setting.
        mOpenedIn << files->directory().absolutePath();
        // Running out of scripted answers counts as cancel, the same as an empty entry.
        const QString folder = mFolders.isEmpty() ? QString() : mFolders.takeFirst();
        if (folder.isEmpty()) {
            files->reject();
            return;
        }
        files->setDirectory(folder);
        static_cast<QDialog *>(files)->accept(); // QFileDialog checks the choice first
    }

    // Answers still to give, taken from the front one per file dialog.
    QStringList mFolders;
    QStringList mOpenedIn;
    // Declared last, so it is constructed after the two lists its callback uses and destroyed
    // before them.
    fixtures::DialogAnswerer mAnswerer;
};

// Whether the process has the file open: the viewer opens its catalogue only once its
// signal handlers are in place.
bool holdsOpen(qint64 pid, const QString &file)
{
    // Canonical because the links under /proc name the resolved path, so a temporary folder
    // reached through a symlink would otherwise never match.
    const QString target = QFileInfo(file).canonicalFilePath();
    // Linux only: one link per open descriptor of the process, read fresh on every call, so
    // repeated polling sees a file opened since the last look.
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files);
    while (fds.hasNext()) {
        if (QFile::symLinkTarget(fds.next()) == target)
            return true;
    }
    // Also false once the process has gone, because its fd folder can then no longer be listed.
    return false;
}

} // namespace

// The cases share the folders made once in initTestCase under mRoot, the temporary root that main
// creates. Cases that need an untouched tree make their own QTemporaryDir.
class TestDesktop : public QObject
{
    Q_OBJECT

public:
    explicit TestDesktop(const QString &root)
        : mRoot(root)
    { }

private:
    // The temporary root from main, whose home and home/.config are the HOME and XDG_CONFIG_HOME
    // for the whole run.
    QDir mRoot;
    QString mHome;
    // Where QSettings keeps the launcher's INI file, which dialogOpensInTheFolderChosenLast reads
    // directly.
    QString mConfig;
    // An empty folder, a folder holding only a text file named levels.db, and a real catalogue
    // folder. The refusal cases check that the first two stay exactly as made here.
    QString mNoCatalogue;
    QString mOtherFiles;
    QString mCatalogue;

    // Absolute path under the root. The name may contain slashes, e.g. "empty/tarsklevels.db".
    QString path(const QString &name) const { return mRoot.filePath(name); }

private slots:
    void initTestCase()
    {
        mHome = path(QStringLiteral("home"));
        mConfig = path(QStringLiteral("home/.config"));
        // Checks that main's HOME reached Qt, so nothing below can touch the real home folder.
        QCOMPARE(QDir::homePath(), mHome);
        // These two names decide where QSettings() writes. With main's XDG_CONFIG_HOME that is
        // home/.config/vrellindb/vrellindb-open.conf, the path later cases read and filter out.
        QCoreApplication::setOrganizationName(QStringLiteral("vrellindb"));
        QCoreApplication::setApplicationName(QStringLiteral("vrellindb-open"));

        mNoCatalogue = path(QStringLiteral("no catalogue"));
        mOtherFiles = path(QStringLiteral("other files"));
        mCatalogue = path(QStringLiteral("catalogue"));
        for (const QString &dir : { mNoCatalogue, mOtherFiles, mCatalogue })
            QVERIFY(QDir().mkpath(dir));
        // A file by another name, so the folder holds something and still has no tarsklevels.db.
        QFile notes(QDir(mOtherFiles).filePath(QStringLiteral("levels.db")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a catalogue");
        notes.close();
        // A database built from the shared schema is what the cases below treat as a working
        // catalogue.
        fixtures::execSql(
            QDir(mCatalogue).filePath(QStringLiteral("tarsklevels.db")), fixtures::kSchema);

        // Folders whose tarsklevels.db is no catalogue: empty (as a viewer started by hand
        // leaves it), text, a FIFO; and a catalogue in a folder the user may not read.
        for (const char *name : { "empty", "text", "fifo", "locked" })
            QVERIFY(mRoot.mkpath(QString::fromLatin1(name)));
        // Zero bytes, opened for writing and closed at once.
        QFile empty(path(QStringLiteral("empty/tarsklevels.db")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QFile text(path(QStringLiteral("text/tarsklevels.db")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("author,tileset\nAnn,First\n");
        text.close();
        // mkfifo returns 0 on success. Opening a FIFO for reading blocks until something writes to
        // it, so this file must be turned away by its type rather than read.
        QCOMPARE(
            ::mkfifo(
                QFile::encodeName(path(QStringLiteral("fifo/tarsklevels.db"))).constData(), 0644),
            0);
        // A real catalogue. Only the givenPath row that needs it takes away this folder's
        // permissions, and only for the duration of that one call.
        fixtures::execSql(path(QStringLiteral("locked/tarsklevels.db")), fixtures::kSchema);
    }

    void parsesTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        // The version macro is a string literal joined at compile time, so the expected line ends
        // in a newline just like the printed one.
        const QString version = QStringLiteral("vrellindb-open " VRELLINDB_EXPECTED_VERSION "\n");
        // No argument at all is not an error: it is Open with an empty path, which leads to the
        // folder dialog.
        QTest::newRow("nothing: ask") << QStringList() << int(launch::Request::Open) << ""
                                      << "";
        QTest::newRow("a folder") << QStringList { "/some/where" } << int(launch::Request::Open)
                                  << "/some/where"
                                  << "";
        QTest::newRow("--help") << QStringList { "--help" } << int(launch::Request::Help) << ""
                                << "Usage: vrellindb-open [options] [path]";
        QTest::newRow("-h") << QStringList { "-h" } << int(launch::Request::Help) << ""
                            << "Usage: vrellindb-open [options] [path]";
        QTest::newRow("--version")
            << QStringList { "--version" } << int(launch::Request::Version) << "" << version;
        QTest::newRow("-v") << QStringList { "-v" } << int(launch::Request::Version) << ""
                            << version;
        // The unknown option is quoted without its dashes and is followed by a line pointing to
        // --help.
        QTest::newRow("unknown option")
            << QStringList { "--bogus" } << int(launch::Request::Error) << ""
            << "vrellindb-open: Unknown option 'bogus'.\n"
               "Try 'vrellindb-open --help'.\n";
        // Two plain words are two paths, and the message gives their count.
        QTest::newRow("two paths") << QStringList { "a", "b" } << int(launch::Request::Error) << ""
                                   << "vrellindb-open: one path at most, not 2\n"
                                      "Try 'vrellindb-open --help'.\n";
        // An empty string given explicitly differs from no argument: the first row opens, while
        // this one is an error.
        QTest::newRow("empty path") << QStringList { "" } << int(launch::Request::Error) << ""
                                    << "vrellindb-open: the path is empty\n"
                                       "Try 'vrellindb-open --help'.\n";
    }
    void parsesTheCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QString, path);
        QFETCH(QString, text);
        // The program name goes first because the parser, like argv, takes element 0 as the
        // program.
        const launch::CommandLine line
            = launch::parseCommandLine(QStringList { "vrellindb-open" } + arguments);
        QCOMPARE(int(line.request), request);
        QCOMPARE(line.path, path);
        // Help text is long, so only its start is pinned. Every other request must match its text
        // exactly, and an empty expected text means nothing is printed.
        if (line.request == launch::Request::Help)
            QVERIFY2(line.text.startsWith(text), qPrintable(line.text));
        else
            QCOMPARE(line.text, text);
    }

    // Qt's own options go to the toolkit whatever their place: the launcher's parser never sees
    // them.
    void setsAsideToolkitOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("toolkit");
        // An option that takes a value carries that value along into toolkitArguments, in the
        // order given.
        QTest::newRow("-platform offscreen")
            << QStringList { "-platform", "offscreen" } << int(launch::Request::Open) << ""
            << QStringList { "-platform", "offscreen" };
        // The double-dash form with = is recognized as well.
        QTest::newRow("--platform=offscreen and a folder")
            << QStringList { "--platform=offscreen", "/some/where" } << int(launch::Request::Open)
            << "/some/where" << QStringList { "--platform=offscreen" };
        // A path between toolkit options still lands in path. The options keep their relative
        // order with the folder taken out.
        QTest::newRow("a folder between -display and -reverse")
            << QStringList { "-display", ":1", "/some/where", "-reverse" }
            << int(launch::Request::Open) << "/some/where"
            << QStringList { "-display", ":1", "-reverse" };
        // For Help the row expects no toolkit arguments at all, so -style fusion is not kept.
        QTest::newRow("-style fusion with --help")
            << QStringList { "-style", "fusion", "--help" } << int(launch::Request::Help) << ""
            << QStringList();
        // After -- every word is a path, even one spelled like a toolkit option.
        QTest::newRow("after --, a path")
            << QStringList { "--", "-platform" } << int(launch::Request::Open) << "-platform"
            << QStringList();
        // Only the toolkit's own spellings are set aside, so -p is reported as unknown rather than
        // passed on.
        QTest::newRow("an unknown one-letter option stays ours")
            << QStringList { "-p" } << int(launch::Request::Error) << "" << QStringList();
    }
    void setsAsideToolkitOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, request);
        QFETCH(QString, path);
        QFETCH(QStringList, toolkit);
        const launch::CommandLine line
            = launch::parseCommandLine(QStringList { "vrellindb-open" } + arguments);
        // On a mismatch the parser's text is printed, which is where any error message for the row
        // would be.
        QVERIFY2(int(line.request) == request, qPrintable(line.text));
        QCOMPARE(line.path, path);
        QCOMPARE(line.toolkitArguments, toolkit);
    }

    // Run as a user would, with no display at all: none of these needs one, and none writes a
    // file in the working folder, the home folder or anywhere under them.
    void programsPrintAndLeaveNoFile_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString open = QStringLiteral(VRELLINDB_OPEN_PROGRAM);
        const QString catgen = QStringLiteral(VRELLINDB_CATGEN_PROGRAM);
        // out and err are prefixes of what the program prints. An empty one means that stream must
        // stay empty.
        QTest::newRow("open --help")
            << open << QStringList { "--help" } << 0 << "Usage: vrellindb-open [options] [path]"
            << "";
        QTest::newRow("open --version") << open << QStringList { "--version" } << 0
                                        << "vrellindb-open " VRELLINDB_EXPECTED_VERSION "\n"
                                        << "";
        // A toolkit option placed before --version does not stop the version from printing or
        // change the exit code.
        QTest::newRow("open -platform offscreen --version")
            << open << QStringList { "-platform", "offscreen", "--version" } << 0
            << "vrellindb-open " VRELLINDB_EXPECTED_VERSION "\n"
            << "";
        // This row pins the whole help text word for word, as a prefix of stdout.
        QTest::newRow("open --help names Qt's options")
            << open << QStringList { "--help" } << 0
            << "Usage: vrellindb-open [options] [path]\nOpens a tileset catalogue in the "
               "VrellinDB Viewer: starts the viewer in the folder that holds tarsklevels.db.\n"
               "Without a path, asks for the folder. A folder without a catalogue is refused; "
               "none is ever created.\nQt's own options (-platform NAME, -display NAME, -style "
               "NAME, -reverse...) go to Qt, for the launcher and for the viewer it starts.\n"
            << "";
        // Errors exit with 2 and print only to stderr, leaving stdout empty.
        QTest::newRow("open --bogus") << open << QStringList { "--bogus" } << 2 << ""
                                      << "vrellindb-open: Unknown option 'bogus'.";
        QTest::newRow("open two paths") << open << QStringList { ".", ".." } << 2 << ""
                                        << "vrellindb-open: one path at most, not 2";
        QTest::newRow("catgen --help") << catgen << QStringList { "--help" } << 0 << "Usage: "
                                       << "";
        QTest::newRow("catgen --version") << catgen << QStringList { "--version" } << 0
                                          << "vrellindb-catgen " VRELLINDB_EXPECTED_VERSION "\n"
                                          << "";
        // --out with --version prints the version. The final check on the scratch folder shows
        // that nothing named made was created in the working folder.
        QTest::newRow("catgen --version with --out")
            << catgen << QStringList { "--out", "made", "--version" } << 0
            << "vrellindb-catgen " VRELLINDB_EXPECTED_VERSION "\n"
            << "";
        QTest::newRow("catgen --bogus") << catgen << QStringList { "--bogus" } << 2 << ""
                                        << "vrellindb-catgen: Unknown option 'bogus'.";
    }
    void programsPrintAndLeaveNoFile()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // A fresh temporary folder for each row, so no row sees what another one wrote.
        QTemporaryDir scratch;
        const QDir root(scratch.path());
        QVERIFY(root.mkpath(QStringLiteral("home")) && root.mkpath(QStringLiteral("work")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        // The XDG variables are removed so every default location falls under the scratch HOME,
        // where the final check can see it. The display variables are removed so no display can be
        // reached.
        for (const char *name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                 "XDG_STATE_HOME", "DISPLAY", "WAYLAND_DISPLAY" }) {
            env.remove(QString::fromLatin1(name));
        }
        // A program that opened a window would fail here rather than pass unseen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.filePath(QStringLiteral("work")));
        process.start(program, arguments);
        // The 30 s bound makes a program that waits for input or a display fail the row instead of
        // hanging the run.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
        // The exit code is compared with stderr shown, since that is where the reason for a wrong
        // code would be printed.
        QVERIFY2(process.exitCode() == exitCode, qPrintable(stdErr));
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
        QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
        // The check is recursive: nothing may exist afterwards but the two folders made above,
        // with no file in work, none in home and no config folder.
        QCOMPARE(entriesUnder(scratch.path()), QStringList({ "home", "work" }));
    }

    // A folder without a catalogue is refused with a message and the dialog comes back, open
    // where the refused choice was; nothing is written in the refused folder.
    void refusedFolderGetsAMessageAndTheDialogAgain()
    {
        // Clearing the setting gives the first dialog its default start, the home folder, which is
        // the first entry expected from openedIn.
        QSettings().clear();
        QString chosen;
        // Three answers: two folders that are refused, then the catalogue folder.
        Script script({ mNoCatalogue, mOtherFiles, mCatalogue });
        chosen = launch::chooseCatalogueFolder(QString());
        QCOMPARE(chosen, mCatalogue);
        // Each refusal shows one message box before the next file dialog. The third choice is
        // accepted, so no third message appears.
        QCOMPARE(script.kinds(),
            QStringList(
                { "QFileDialog", "QMessageBox", "QFileDialog", "QMessageBox", "QFileDialog" }));
        QCOMPARE(script.messages(),
            QStringList({ QStringLiteral("The folder \"%1\" holds no catalogue: there is no "
                                         "tarsklevels.db in it.\n\nChoose the folder that "
                                         "holds tarsklevels.db.")
                              .arg(mNoCatalogue),
                QStringLiteral("The folder \"%1\" holds no catalogue: there is no "
                               "tarsklevels.db in it.\n\nChoose the folder that "
                               "holds tarsklevels.db.")
                    .arg(mOtherFiles) }));
        // The second and third dialogs open in the folder that was just refused, not in the home
        // folder.
        QCOMPARE(script.openedIn(), QStringList({ mHome, mNoCatalogue, mOtherFiles }));
        // The refused folders are unchanged: mNoCatalogue stays empty and mOtherFiles keeps only
        // its file, so no tarsklevels.db was created in either.
        QCOMPARE(entriesUnder(mNoCatalogue), QStringList());
        QCOMPARE(entriesUnder(mOtherFiles), QStringList({ "levels.db" }));
    }

    // The folder dialog opens in the folder opened last, also in a later run (the setting is
    // on disk); a cancelled dialog changes nothing.
    void dialogOpensInTheFolderChosenLast()
    {
        // clear followed by sync empties the file on disk too, so the first run starts with no
        // remembered folder.
        QSettings().clear();
        QSettings().sync();
        {
            // This block ends the Script, so its answerer is gone before the next Script makes its
            // own.
            Script script({ mCatalogue });
            QCOMPARE(launch::chooseCatalogueFolder(QString()), mCatalogue);
            QCOMPARE(script.openedIn(), QStringList({ mHome }));
        }
        // sync flushes the launcher's write. Reading the INI file by its path then checks the file
        // on disk and the key name lastFolder.
        QSettings().sync();
        QSettings onDisk(QDir(mConfig).filePath(QStringLiteral("vrellindb/vrellindb-open.conf")),
            QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("lastFolder")).toString(), mCatalogue);
        // Two runs whose dialog is cancelled: both open in the catalogue folder, showing that a
        // cancel left the remembered folder as it was.
        for (int run = 0; run < 2; ++run) {
            Script script({ QString() });
            QCOMPARE(launch::chooseCatalogueFolder(QString()), QString());
            QCOMPARE(script.openedIn(), QStringList({ mCatalogue }));
        }
    }

    // A path on the command line: a catalogue folder or the catalogue itself opens at once;
    // anything else gets its message, then the dialog (cancelled here).
    void givenPath_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("unreadable"); // the folder "locked" may not be read meanwhile
        // path() gives absolute paths, and every message quotes the full path of the offending
        // file or folder.
        const QString empty = path("empty/tarsklevels.db");
        const QString text = path("text/tarsklevels.db");
        const QString fifo = path("fifo/tarsklevels.db");
        const QString emptyMessage = QStringLiteral(
            "The catalogue \"%1\" is empty: it holds no tilesets.\n\nChoose the folder that holds "
            "the catalogue.");
        const QString textMessage
            = QStringLiteral("\"%1\" is not a catalogue: it is not an SQLite database.");
        const QString fifoMessage = QStringLiteral(
            "\"%1\" is not a regular file: the catalogue must be an SQLite database file.");
        // Each faulty file is given two ways, by its folder and by its own name, and the same
        // message naming the file is expected either way.
        QTest::newRow("empty catalogue, by its folder")
            << path("empty") << "" << emptyMessage.arg(empty) << false;
        QTest::newRow("empty catalogue, by its name")
            << empty << "" << emptyMessage.arg(empty) << false;
        QTest::newRow("text named tarsklevels.db, by its folder")
            << path("text") << "" << textMessage.arg(text) << false;
        QTest::newRow("text named tarsklevels.db, by its name")
            << text << "" << textMessage.arg(text) << false;
        QTest::newRow("FIFO named tarsklevels.db, by its folder")
            << path("fifo") << "" << fifoMessage.arg(fifo) << false;
        QTest::newRow("FIFO named tarsklevels.db, by its name")
            << fifo << "" << fifoMessage.arg(fifo) << false;
        // The reason expected is the system's text for EACCES in the local encoding, so it follows
        // the machine's language.
        QTest::newRow("catalogue in a folder that cannot be read")
            << path("locked") << ""
            << QStringLiteral("The folder \"%1\" cannot be read: %2.")
                   .arg(path("locked"), QString::fromLocal8Bit(std::strerror(EACCES)))
            << true;
        // 4,282 characters: past the system's limit for a whole path, each name within it.
        QString tooLong = mRoot.path();
        // Each 'd' name plus its slash adds 101 characters, until one more would pass 4282 - 101.
        // The 'e' name then pads to exactly 4282. E.g. a 20-character root gets 42 'd' names (4262
        // characters), then a slash and 19 'e's.
        while (tooLong.size() < 4282 - 101)
            tooLong += QLatin1Char('/') + QString(100, QLatin1Char('d'));
        tooLong += QLatin1Char('/') + QString(4282 - 1 - tooLong.size(), QLatin1Char('e'));
        QCOMPARE(tooLong.size(), 4282);
        // The message quotes 120 characters from each end joined by an ellipsis (U+2026), so a
        // huge path does not fill the message box.
        QTest::newRow("a path of 4,282 characters")
            << tooLong << ""
            << QStringLiteral("The path is too long (4282 characters): \"%1\".")
                   .arg(tooLong.left(120) + QChar(0x2026) + tooLong.right(120))
            << false;
        // A catalogue folder and the catalogue file both open the folder at once, with no dialog
        // and no message.
        QTest::newRow("catalogue folder") << mCatalogue << mCatalogue << "" << false;
        QTest::newRow("catalogue file")
            << mCatalogue + "/tarsklevels.db" << mCatalogue << "" << false;
        QTest::newRow("folder without catalogue")
            << mNoCatalogue << ""
            << QStringLiteral("The folder \"%1\" holds no catalogue: there is no tarsklevels.db "
                              "in it.\n\nChoose the folder that holds tarsklevels.db.")
                   .arg(mNoCatalogue)
            << false;
        QTest::newRow("missing folder")
            << path("missing") << ""
            << QStringLiteral("The folder \"%1\" does not exist.").arg(path("missing")) << false;
        // A file by another name is refused because of its name, whatever it holds.
        QTest::newRow("another file")
            << mOtherFiles + "/levels.db"
            << ""
            << QStringLiteral("\"%1/levels.db\" is not a catalogue: the viewer opens a file "
                              "named tarsklevels.db.")
                   .arg(mOtherFiles)
            << false;
    }
    void givenPath()
    {
        QFETCH(QString, given);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        QFETCH(bool, unreadable);
        // A snapshot of the whole root taken before any chmod, to be compared with the tree
        // afterwards.
        const QStringList before = entriesUnder(mRoot.path());
        // One empty answer: every row with a message ends in a cancelled dialog, so
        // chooseCatalogueFolder returns an empty string.
        Script script({ QString() });
        {
            // Root reads any folder: the launcher then runs as an ordinary user (nobody).
            const QByteArray locked = QFile::encodeName(path("locked"));
            const QByteArray root = QFile::encodeName(mRoot.path());
            bool dropped = false;
            // Only for the unreadable row. locked loses every permission bit, and the root is
            // opened to 0755 so another user can reach locked at all.
            if (unreadable) {
                QCOMPARE(::chmod(locked.constData(), 0), 0);
                QCOMPARE(::chmod(root.constData(), 0755), 0);
                // Permission bits do not stop root, so when running as root the effective user is
                // switched. As an ordinary user, chmod 0 is already enough. Switching back works
                // because the real and saved user stay root.
                dropped = ::geteuid() == 0 && ::seteuid(65534) == 0;
            }
            const QString chosen = launch::chooseCatalogueFolder(given);
            // The user is switched back before the chmods, because the files belong to the test's
            // own user and another user may not change their modes.
            if (dropped)
                QCOMPARE(::seteuid(0), 0);
            if (unreadable) {
                QCOMPARE(::chmod(locked.constData(), 0755), 0);
                // 0700 is the mode the temporary root had before the row, so the later rows see
                // the tree as it was.
                QCOMPARE(::chmod(root.constData(), 0700), 0);
            }
            // Compared only after permissions are restored, so a failure cannot leave locked
            // unreadable for the rows that follow.
            QCOMPARE(chosen, opened);
        }
        if (message.isEmpty()) {
            QCOMPARE(script.kinds(), QStringList());
        } else {
            QCOMPARE(script.kinds(), QStringList({ "QMessageBox", "QFileDialog" }));
            QCOMPARE(script.messages(), QStringList({ message }));
        }
        // An earlier case or row may already have created these files, so they are removed from
        // both lists before comparing.
        QStringList after = entriesUnder(mRoot.path());
        // Only the launcher's own setting and Qt's file-dialog state may appear, in the home.
        after.removeAll(QStringLiteral("home/.config/vrellindb"));
        after.removeAll(QStringLiteral("home/.config/vrellindb/vrellindb-open.conf"));
        after.removeAll(QStringLiteral("home/.config/QtProject.conf"));
        QStringList expected = before;
        expected.removeAll(QStringLiteral("home/.config/vrellindb"));
        expected.removeAll(QStringLiteral("home/.config/vrellindb/vrellindb-open.conf"));
        expected.removeAll(QStringLiteral("home/.config/QtProject.conf"));
        QCOMPARE(after, expected);
    }

    // The real viewer starts in the chosen folder, with Qt's options given to the launcher.
    void viewerStartsInTheChosenFolder()
    {
        qint64 pid = 0;
        const QStringList toolkit { "-platform", "offscreen" };
        // Starts the real viewer binary with the toolkit options and reports its process id
        // through pid.
        QVERIFY(launch::startViewer(
            QStringLiteral(VRELLINDB_VIEWER_PROGRAM), mCatalogue, &pid, toolkit));
        QVERIFY(pid > 0);
        // Read from /proc while the viewer is still running, since its entries can no longer be
        // read once it is killed.
        const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        // cmdline holds each argument followed by a NUL byte, the last one included.
        const QByteArray arguments = commandLine.readAll();
        ::kill(pid_t(pid), SIGKILL);
        // Compared canonically because /proc gives the resolved path of the working folder.
        QCOMPARE(cwd, QFileInfo(mCatalogue).canonicalFilePath());
        // Only the program and the toolkit options are passed. The folder arrives as the working
        // folder, not as an argument.
        QCOMPARE(arguments,
            QByteArray(VRELLINDB_VIEWER_PROGRAM) + '\0' + "-platform" + '\0' + "offscreen" + '\0');
        // A program that does not exist makes startViewer return false, here called without the
        // pid and toolkit arguments.
        QVERIFY(!launch::startViewer(path("no such viewer"), mCatalogue));
    }

    // Without HOME the launcher still opens a catalogue, and writes nothing: the toolkit would
    // otherwise keep its setting and the file dialog's state in /.config. The launcher runs
    // from a copy beside a stand-in viewer that notes where it was started and with what.
    void launcherWithoutHomeWritesNothing()
    {
        QTemporaryDir scratch;
        const QDir root(scratch.path());
        QVERIFY(root.mkpath(QStringLiteral("catalogue")) && root.mkpath(QStringLiteral("work"))
            && root.mkpath(QStringLiteral("bin")));
        const QString folder = root.filePath(QStringLiteral("catalogue"));
        // One tileset row, so the catalogue is not refused as empty.
        fixtures::execSql(QDir(folder).filePath(QStringLiteral("tarsklevels.db")),
            QByteArray(fixtures::kSchema)
                + "insert into tilesets values (1, 1, 'T', '', 'c', 'm');");
        // The launcher copy sits in bin next to the script named vrellindb written below, and that
        // script is what the copy starts as the viewer.
        const QString launcherCopy = root.filePath(QStringLiteral("bin/vrellindb-open"));
        QVERIFY(QFile::copy(QStringLiteral(VRELLINDB_OPEN_PROGRAM), launcherCopy));
        const QString notes = root.filePath(QStringLiteral("bin/started"));
        QFile viewer(root.filePath(QStringLiteral("bin/vrellindb")));
        QVERIFY(viewer.open(QIODevice::WriteOnly));
        // The script writes its working folder and arguments to started.tmp, then renames it to
        // started. The note thus appears only when complete, and the wait below never reads half
        // of it.
        viewer.write("#!/bin/sh\nbin=$(dirname \"$0\")\n"
                     "{ pwd; echo \"$@\"; } > \"$bin/started.tmp\" && mv \"$bin/started.tmp\" "
                     "\"$bin/started\"\n");
        viewer.close();
        // Executable for the owner only, which is enough for the launcher running as the same
        // user.
        QVERIFY(viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // With HOME unset, the toolkit's config paths fall at /.config, and these three paths
        // there are watched.
        const QStringList watched { QStringLiteral("/.config/vrellindb"),
            QStringLiteral("/.config/vrellindb/vrellindb-open.conf"),
            QStringLiteral("/.config/QtProject.conf") };
        // Records each watched path's modification time, or absent, so a write shows up even where
        // the file already existed before the run.
        const auto state = [&] {
            QStringList seen;
            for (const QString &file : watched) {
                const QFileInfo info(file);
                seen << file + QLatin1Char(' ')
                        + (info.exists() ? info.lastModified().toString(Qt::ISODateWithMs)
                                         : QStringLiteral("absent"));
            }
            return seen;
        };
        const QStringList before = state();
        const QStringList scratchBefore = entriesUnder(scratch.path());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing HOME and every XDG base variable leaves Qt no folder of the user's to write to.
        for (const char *name :
            { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" }) {
            env.remove(QString::fromLatin1(name));
        }
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.setWorkingDirectory(root.filePath(QStringLiteral("work")));
        // The folder is given on the command line, so no dialog is needed under the offscreen
        // platform.
        launcher.start(
            launcherCopy, { QStringLiteral("-platform"), QStringLiteral("offscreen"), folder });
        QVERIFY(launcher.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(launcher.readAllStandardError());
        QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
        QVERIFY2(launcher.exitCode() == 0, qPrintable(errors));
        // The launcher has exited by now, but the viewer it started may not have written its note
        // yet, so the test waits up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(notes), 10000);
        QFile started(notes);
        QVERIFY(started.open(QIODevice::ReadOnly));
        // The working folder first, then the arguments joined by spaces: only the toolkit options
        // reach the viewer, while the folder is its working folder.
        QCOMPARE(QString::fromLocal8Bit(started.readAll()),
            QFileInfo(folder).canonicalFilePath() + QStringLiteral("\n-platform offscreen\n"));
        // No watched file appeared or changed.
        QCOMPARE(state(), before);
        // The note is the only new entry anywhere in the scratch folder, since started.tmp was
        // renamed away.
        QStringList scratchAfter = scratchBefore + QStringList { "bin/started" };
        scratchAfter.sort();
        QCOMPARE(entriesUnder(scratch.path()), scratchAfter);
    }

    // The viewer's stop signals: a signal the shell set aside stays set aside (nohup, a
    // background job); a repeated one ends a viewer stuck in a long statement at once, with the
    // signal's own action; a closing terminal's two quick SIGHUPs close the window normally.
    void viewerSignals_data()
    {
        QTest::addColumn<int>("ignored"); // set to SIG_IGN when the viewer starts, 0: none
        QTest::addColumn<bool>("busy"); // the catalogue's first statement runs for minutes
        QTest::addColumn<QList<int>>("sent"); // in order; a pause longer than the repeat time
                                              // between two when busy, none otherwise
        QTest::addColumn<bool>("runsOn"); // still running afterwards (then SIGTERM ends it)
        QTest::addColumn<int>("killedBy"); // 0: ends normally with status 0
        QTest::newRow("nohup: SIGHUP stays ignored")
            << int(SIGHUP) << false << QList<int> { SIGHUP } << true << 0;
        QTest::newRow("background job: SIGINT stays ignored")
            << int(SIGINT) << false << QList<int> { SIGINT } << true << 0;
        QTest::newRow("SIGHUP ignored, SIGINT still closes")
            << int(SIGHUP) << false << QList<int> { SIGINT } << false << 0;
        QTest::newRow("two quick SIGHUPs of a closing terminal")
            << 0 << false << QList<int> { SIGHUP, SIGHUP } << false << 0;
        QTest::newRow("busy: second SIGTERM ends it")
            << 0 << true << QList<int> { SIGTERM, SIGTERM } << false << int(SIGTERM);
        QTest::newRow("busy: second SIGINT ends it")
            << 0 << true << QList<int> { SIGINT, SIGINT } << false << int(SIGINT);
        // A different second signal also counts as a repeat: the viewer ends with the second
        // signal's default action, so QProcess reports a crash with code SIGTERM.
        QTest::newRow("busy: SIGHUP then SIGTERM ends it")
            << 0 << true << QList<int> { SIGHUP, SIGTERM } << false << int(SIGTERM);
        // Both SIGINTs are ignored, so the viewer runs on. The test's two SIGTERMs, 1.5 s apart,
        // then end it as killed by SIGTERM, because the first one only asks a busy viewer to stop.
        QTest::newRow("busy: SIGINT ignored, two SIGINTs leave it")
            << int(SIGINT) << true << QList<int> { SIGINT, SIGINT } << true << int(SIGTERM);
    }
    void viewerSignals()
    {
        QFETCH(int, ignored);
        QFETCH(bool, busy);
        QFETCH(QList<int>, sent);
        QFETCH(bool, runsOn);
        QFETCH(int, killedBy);
        QTemporaryDir folder;
        const QString db = QDir(folder.path()).filePath(QStringLiteral("tarsklevels.db"));
        if (busy) {
            // The tilesets view counts upward recursively to a huge bound, so the first query over
            // it keeps the viewer busy far longer than the test waits.
            fixtures::execSql(db,
                "create table authors(uid integer primary key, name text);"
                "create table screens(tileset_uid integer, screen_name text, path text);"
                "create view tilesets as with recursive n(x) as (select 1 union all "
                "select x + 1 from n where x < 4000000000) select x as uid, 1 as author_uid, "
                "'t' || x as tilesetname, '' as filename, '' as checksum, '' as masksum from n;");
        } else {
            fixtures::execSql(db,
                QByteArray(fixtures::kSchema)
                    + "insert into tilesets values (1, 1, 'First', '', 'c', 'm');");
        }
        QProcess viewer;
        viewer.setWorkingDirectory(folder.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        viewer.setProcessEnvironment(env);
        if (ignored) {
            // The modifier runs in the child between fork and exec, and an ignored disposition
            // survives exec, just as it does under nohup or in a background job.
            viewer.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
        }
        viewer.start(QStringLiteral(VRELLINDB_VIEWER_PROGRAM), {});
        QVERIFY(viewer.waitForStarted());
        const qint64 pid = viewer.processId();
        // The signals wait for the open descriptor rather than a fixed delay. A signal sent before
        // the handlers are installed would meet its default action instead.
        QTRY_VERIFY_WITH_TIMEOUT(holdsOpen(pid, db), 30000);
        for (qsizetype i = 0; i < sent.size(); ++i) {
            // Busy rows pause 1.5 s between signals. The other rows send them back to back, as a
            // closing terminal does with its two SIGHUPs.
            if (busy && i > 0)
                QTest::qWait(1500);
            QCOMPARE(::kill(pid_t(pid), sent[i]), 0);
        }
        if (runsOn) {
            // The viewer must still be alive 1.5 s later. Then comes SIGTERM, repeated after
            // another 1.5 s when busy, since one SIGTERM alone only asks a busy viewer to stop.
            QVERIFY(!viewer.waitForFinished(1500));
            QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
            if (busy) {
                QTest::qWait(1500);
                QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
            }
        }
        // A viewer that overruns 30 s is killed so no process outlives the test, and the row
        // fails.
        if (!viewer.waitForFinished(30000)) {
            viewer.kill();
            QFAIL("the viewer did not end");
        }
        // QProcess reports a death by signal as CrashExit, with the signal number as the exit
        // code.
        if (killedBy) {
            QCOMPARE(viewer.exitStatus(), QProcess::CrashExit);
            QCOMPARE(viewer.exitCode(), killedBy);
        } else {
            QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
            QCOMPARE(viewer.exitCode(), 0);
        }
    }

    // The window shows, at every size, the PNG that was rendered from the SVG for the desktop.
    void windowIconIsTheRenderedArtwork_data()
    {
        QTest::addColumn<int>("size");
        // One row for each size in layout::kIconSizes, named like "48 px".
        for (int size : layout::kIconSizes)
            QTest::addRow("%d px", size) << size;
    }
    void windowIconIsTheRenderedArtwork()
    {
        QFETCH(int, size);
        const QImage rendered(
            QStringLiteral(VRELLINDB_ICON_DIR "/%1x%1/apps/vrellindb.png").arg(size));
        // A missing PNG loads as a null image of size 0x0 and fails here, before the icon is
        // compared.
        QCOMPARE(rendered.size(), QSize(size, size));
        const QIcon icon = layout::appIcon();
        // The icon must carry that exact size, not scale a different one to fit.
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        // A device pixel ratio of 1.0 gives a pixmap of exactly size pixels on each side, matching
        // the PNG.
        const QImage shown = icon.pixmap(QSize(size, size), 1.0).toImage();
        // A pixmap keeps premultiplied pixels: compare in that form.
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
            rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // Opaque artwork in the middle: the sheet, not a blank or transparent square.
        QCOMPARE(qAlpha(rendered.pixel(size / 2, size / 2)), 255);
    }
};

int main(int argc, char *argv[])
{
    // The launcher's setting goes to a home of the test's own, set before anything reads it.
    QTemporaryDir root;
    // Exits with 1, running no test, if the temporary root or its config folder cannot be made.
    if (!root.isValid() || !QDir(root.path()).mkpath(QStringLiteral("home/.config")))
        return 1;
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    // XDG_CONFIG_HOME is set explicitly, so a value inherited from the calling environment cannot
    // send QSettings elsewhere.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("home/.config"))));
    // root outlives every case and is removed when main returns, taking every folder the cases
    // made with it.
    return fixtures::runTests<TestDesktop>(argc, argv, root.path());
}

#include "tst_desktop.moc"
