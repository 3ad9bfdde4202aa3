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

namespace launch {

namespace {

constexpr char kCatalogueName[] = "tarsklevels.db";
constexpr char kLastFolderKey[] = "lastFolder";
constexpr char kDescription[]
    = "Opens a tileset catalogue in the VrellinDB Viewer: starts the viewer in the folder that "
      "holds tarsklevels.db.\nWithout a path, asks for the folder. A folder without a catalogue "
      "is refused; none is ever created.";

// An option without a value, by its one-letter and its long name.
QCommandLineOption flag(const char *letter, const char *name, const char *description)
{
    return QCommandLineOption({ QString::fromLatin1(letter), QString::fromLatin1(name) },
        QString::fromLatin1(description));
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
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

    const auto failure = [&](const QString &message) {
        return CommandLine { Request::Error, {},
            QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(program, message) };
    };
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    if (parser.isSet(helpOption)) {
        // The parser names the program after argv[0] when an application object exists and
        // not at all before: the usage line is always the installed name.
        const QString help = parser.helpText();
        return { Request::Help, {},
            QStringLiteral("Usage: %1 [options] [path]").arg(program)
                + help.mid(help.indexOf(QLatin1Char('\n'))) };
    }
    if (parser.isSet(versionOption)) {
        return { Request::Version, {},
            QStringLiteral("%1 %2\n").arg(program, QString::fromLatin1(vrellindb::kVersion)) };
    }
    const QStringList paths = parser.positionalArguments();
    if (paths.size() > 1)
        return failure(QStringLiteral("one path at most, not %1").arg(paths.size()));
    if (!paths.isEmpty() && paths.constFirst().isEmpty())
        return failure(QStringLiteral("the path is empty"));
    return { Request::Open, paths.value(0), {} };
}

QString problemWith(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        if (QFileInfo(QDir(info.absoluteFilePath()).filePath(QLatin1String(kCatalogueName)))
                .isFile()) {
            return {};
        }
        return QStringLiteral("The folder \"%1\" holds no catalogue: there is no %2 in it.\n\n"
                              "Choose the folder that holds %2.")
            .arg(shown(info.absoluteFilePath()), QLatin1String(kCatalogueName));
    }
    if (info.isFile()) {
        if (info.fileName() == QLatin1String(kCatalogueName))
            return {};
        return QStringLiteral("\"%1\" is not a catalogue: the viewer opens a file named %2.")
            .arg(shown(info.absoluteFilePath()), QLatin1String(kCatalogueName));
    }
    return QStringLiteral("The folder \"%1\" does not exist.").arg(shown(info.absoluteFilePath()));
}

QString chooseCatalogueFolder(const QString &given)
{
    QSettings settings;
    QString start = settings.value(QLatin1String(kLastFolderKey)).toString();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();

    QString candidate = given;
    for (;;) {
        if (candidate.isEmpty()) {
            candidate = QFileDialog::getExistingDirectory(
                nullptr, QStringLiteral("Open a catalogue folder"), start);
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

bool startViewer(const QString &viewer, const QString &folder, qint64 *pid)
{
    QProcess process;
    process.setProgram(viewer);
    process.setWorkingDirectory(folder);
    return process.startDetached(pid);
}

} // namespace launch
