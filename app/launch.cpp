/*
 * Turns the launcher's command line into a request, checks a chosen path, and starts the viewer
 * detached in the folder that holds the catalogue. parseCommandLine sets aside the toolkit's own
 * options before QCommandLineParser sees the rest, and needs no application object. problemWith
 * checks a folder or file with stat() and then reads the file's first bytes. Each failure becomes
 * a user message through unreachable or catalogueFileProblem. chooseCatalogueFolder loops on
 * problemWith and the folder dialog, keeping the folder it accepts in QSettings. startViewer then
 * runs the viewer with the toolkit options set aside earlier.
 */
#include "app/launch.h"

#include "vrellindbversion.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace launch {

namespace {

// The only file name accepted, and the one looked up inside a folder.
constexpr char kCatalogueName[] = "tarsklevels.db";
// QSettings key of the folder the next dialog opens in.
constexpr char kLastFolderKey[] = "lastFolder";
constexpr char kDescription[]
    = "Opens a tileset catalogue in the VrellinDB Viewer: starts the viewer in the folder that "
      "holds tarsklevels.db.\nWithout a path, asks for the folder. A folder without a catalogue "
      "is refused; none is ever created.\nQt's own options (-platform NAME, -display NAME, "
      "-style NAME, -reverse...) go to Qt, for the launcher and for the viewer it starts.";

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// The options the toolkit takes out of the command line itself (QGuiApplication, QApplication
// and the X11 platform), with one dash or two; those that take a value take the next argument
// or "=VALUE".
constexpr const char *kToolkitOptionsWithValue[] = { "platform", "platformpluginpath",
    "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
    "geometry", "title", "name", "session", "style", "stylesheet", "qmljsdebugger" };
// Options taking no value; with "=VALUE" attached they are not taken for the toolkit.
constexpr const char *kToolkitFlags[]
    = { "reverse", "sync", "widgetcount", "testability", "nograb", "dograb" };

// How many arguments from `at` on are one toolkit option: 0 for none of its options.
qsizetype toolkitOptionLength(const QStringList &arguments, qsizetype at)
{
    const QString &argument = arguments[at];
    if (!argument.startsWith(QLatin1Char('-')))
        return 0;
    // One or two dashes are stripped, so "-style" and "--style" match alike.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool valueAttached = equals >= 0;
    if (valueAttached)
        name.truncate(equals);
    for (const char *option : kToolkitOptionsWithValue) {
        if (name == QLatin1String(option))
            return valueAttached || at + 1 >= arguments.size() ? 1 : 2;
    }
    for (const char *option : kToolkitFlags) {
        // "-reverse=1" is not a flag; it stays with our options and the parser rejects it.
        if (!valueAttached && name == QLatin1String(option))
            return 1;
    }
    return 0;
}

// Paths the system refuses are often very long; the message keeps both ends.
QString shortened(const QString &text)
{
    constexpr qsizetype kEnd = 120;
    // Up to 241 characters pass unchanged; a 300-character path becomes its first 120, an
    // ellipsis, and its last 120.
    if (text.size() <= 2 * kEnd + 1)
        return text;
    return text.left(kEnd) + QChar(0x2026) + text.right(kEnd);
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a path that stat() refused cannot be used.
QString unreachable(const QString &path, int error, bool folder)
{
    // The folder flag only picks the wording for EACCES; ENOENT always names a folder.
    switch (error) {
    case ENOENT:
        return QStringLiteral("The folder \"%1\" does not exist.").arg(shown(path));
    case ENAMETOOLONG:
        return QStringLiteral("The path is too long (%1 characters): \"%2\".")
            .arg(QString::number(path.size()), shown(shortened(path)));
    case EACCES:
        return QStringLiteral("%1 \"%2\" cannot be read: %3.")
            .arg(folder ? QStringLiteral("The folder") : QStringLiteral("The catalogue"),
                shown(path), systemMessage(error));
    default:
        return QStringLiteral("\"%1\" cannot be opened: %2.")
            .arg(shown(path), systemMessage(error));
    }
}

// What stands between the viewer and the catalogue file itself, which exists: it must be a
// readable, non-empty SQLite database. A viewer started by hand where there is no catalogue
// leaves an empty tarsklevels.db behind, and the engine would take it for an empty database.
QString catalogueFileProblem(const QString &file, const struct stat &status)
{
    // Directories, devices and FIFOs are refused before anything is opened.
    if (!S_ISREG(status.st_mode)) {
        return QStringLiteral("\"%1\" is not a regular file: the catalogue must be an SQLite "
                              "database file.")
            .arg(shown(file));
    }
    // Non-blocking, so that a FIFO put there meanwhile cannot hang the launcher.
    const QByteArray native = QFile::encodeName(file);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return unreachable(file, errno, false);
    // 16 bytes with the terminating NUL, and SQLite's header has a NUL there too, so the
    // comparison covers it.
    static constexpr char kHeader[] = "SQLite format 3";
    char header[sizeof kHeader] = {};
    ssize_t count;
    do {
        count = ::read(fd, header, sizeof header);
    } while (count < 0 && errno == EINTR);
    // Saved before close(), which may overwrite errno.
    const int readError = errno;
    ::close(fd);
    if (count < 0)
        return unreachable(file, readError, false);
    if (count == 0) {
        return QStringLiteral("The catalogue \"%1\" is empty: it holds no tilesets.\n\n"
                              "Choose the folder that holds the catalogue.")
            .arg(shown(file));
    }
    // A file shorter than 16 bytes, or with other leading bytes, is refused.
    if (count < ssize_t(sizeof header) || std::memcmp(header, kHeader, sizeof header) != 0) {
        return QStringLiteral("\"%1\" is not a catalogue: it is not an SQLite database.")
            .arg(shown(file));
    }
    return {};
}

// An option without a value, by its one-letter and its long name.
QCommandLineOption flag(const char *letter, const char *name, const char *description)
{
    return QCommandLineOption({ QString::fromLatin1(letter), QString::fromLatin1(name) },
        QString::fromLatin1(description));
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    const QString program = QString::fromLatin1(kProgramName);
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    const QCommandLineOption helpOption = flag("h", "help", "Show this help.");
    const QCommandLineOption versionOption = flag("v", "version", "Show the version.");
    parser.addOptions({ helpOption, versionOption });
    parser.addPositionalArgument(QStringLiteral("path"),
        QStringLiteral("A catalogue folder, or the tarsklevels.db in it."),
        QStringLiteral("[path]"));

    // For example "vrellindb-open: the path is empty\nTry 'vrellindb-open --help'.\n".
    const auto failure = [&](const QString &message) {
        return CommandLine { Request::Error, {},
            QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, message), {} };
    };
    QStringList ours;
    QStringList toolkit;
    // ["vrellindb-open", "-style", "fusion", "/data"] splits into toolkit ["-style", "fusion"] and
    // ours ["vrellindb-open", "/data"]; index 0, the program name, is never checked.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--")) {
            // "--" and everything after go to our parser, which takes them as positional.
            ours << arguments.mid(i);
            break;
        }
        const qsizetype length = i == 0 ? 0 : toolkitOptionLength(arguments, i);
        if (length == 0) {
            ours << arguments[i];
            continue;
        }
        toolkit << arguments.mid(i, length);
        // Skips the option's value, which the loop's own step would otherwise revisit.
        i += length - 1;
    }
    // Unknown options and the like become an Error with the parser's text.
    if (!parser.parse(ours))
        return failure(parser.errorText());
    if (parser.isSet(helpOption)) {
        // The parser names the program after argv[0] when an application object exists and
        // not at all before: the usage line is always the installed name.
        const QString help = parser.helpText();
        return { Request::Help, {},
            QStringLiteral("Usage: %1 [options] [path]").arg(program)
                + help.mid(help.indexOf(QLatin1Char('\n'))),
            {} };
    }
    if (parser.isSet(versionOption)) {
        return { Request::Version, {},
            QStringLiteral("%1 %2\n").arg(program, QString::fromLatin1(vrellindb::kVersion)), {} };
    }
    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1)
        return failure(QStringLiteral("one path at most, not %1").arg(paths.size()));
    // An explicit "" is refused rather than taken as a request to ask.
    if (!paths.isEmpty() && paths.constFirst().isEmpty())
        return failure(QStringLiteral("the path is empty"));
    // value(0) gives an empty path when none was given, which means ask.
    return { Request::Open, paths.value(0), {}, toolkit };
}

QString problemWith(const QString &path)
{
    const QFileInfo info(path);
    // A relative path is resolved against the current directory.
    const QString absolute = info.absoluteFilePath();
    struct stat status;
    // stat() follows symbolic links.
    if (::stat(QFile::encodeName(absolute).constData(), &status) != 0)
        return unreachable(absolute, errno, true);
    if (S_ISDIR(status.st_mode)) {
        const QString file = QDir(absolute).filePath(QLatin1String(kCatalogueName));
        if (::stat(QFile::encodeName(file).constData(), &status) == 0)
            return catalogueFileProblem(file, status);
        // EACCES on the file means the folder cannot be searched, so the folder is named; other
        // errors name the file.
        if (errno != ENOENT)
            return unreachable(errno == EACCES ? absolute : file, errno, true);
        return QStringLiteral("The folder \"%1\" holds no catalogue: there is no %2 in it.\n\n"
                              "Choose the folder that holds %2.")
            .arg(shown(absolute), QLatin1String(kCatalogueName));
    }
    // A file is accepted only under the catalogue's exact name.
    if (info.fileName() != QLatin1String(kCatalogueName)) {
        return QStringLiteral("\"%1\" is not a catalogue: the viewer opens a file named %2.")
            .arg(shown(absolute), QLatin1String(kCatalogueName));
    }
    // Reuses the status from the first stat().
    return catalogueFileProblem(absolute, status);
}

bool hasHome()
{
    const QByteArray home = qgetenv("HOME");
    // Unset, empty or relative HOME gives false.
    return home.startsWith('/');
}

QString chooseCatalogueFolder(const QString &given)
{
    QSettings settings;
    QString start = settings.value(QLatin1String(kLastFolderKey)).toString();
    // Falls back to the home folder when the remembered one is missing or no longer a folder.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();

    // The given path is tried once; after a refusal it is cleared and the dialog asks.
    QString candidate = given;
    for (;;) {
        if (candidate.isEmpty()) {
            candidate = QFileDialog::getExistingDirectory(
                nullptr, QStringLiteral("Open a catalogue folder"), start);
            // Cancelling the dialog gives an empty result.
            if (candidate.isEmpty())
                return {};
        }
        const QString problem = problemWith(candidate);
        const QFileInfo info(candidate);
        if (problem.isEmpty()) {
            const QString folder
                = info.isDir() ? info.absoluteFilePath() : info.absoluteDir().absolutePath();
            settings.setValue(QLatin1String(kLastFolderKey), folder);
            return folder;
        }
        QMessageBox::warning(nullptr, QStringLiteral("VrellinDB Viewer"), problem);
        // The next dialog opens where the refused choice was, usually next to the right one.
        if (info.isDir())
            start = info.absoluteFilePath();
        else if (info.absoluteDir().exists())
            start = info.absoluteDir().absolutePath();
        candidate.clear();
    }
}

bool startViewer(
    const QString &viewer, const QString &folder, qint64 *pid, const QStringList &toolkitArguments)
{
    QProcess process;
    process.setProgram(viewer);
    // The toolkit options are the viewer's only arguments.
    process.setArguments(toolkitArguments);
    process.setWorkingDirectory(folder);
    // The child is not tied to this QProcess, which is destroyed on return; false when it cannot
    // be started, and pid is filled only when not null.
    return process.startDetached(pid);
}

} // namespace launch
