// What the desktop launcher does: read its command line, find a folder that holds a catalogue
// (asking when none is given) and start the viewer there. The viewer's engine leaves an empty
// tarsklevels.db wherever it is started without one, so the launcher never starts it in such a
// folder.
#pragma once

#include <QString>
#include <QStringList>

namespace launch {

inline constexpr char kProgramName[] = "vrellindb-open";

enum class Request
{
    Open,
    Help,
    Version,
    Error
};

struct CommandLine
{
    Request request = Request::Open;
    // Open: the folder or catalogue file given, empty to ask for one.
    QString path;
    // Help and Version: what goes to standard output; Error: to standard error.
    QString text;
    // Qt's own options (-platform NAME, -display NAME, -style NAME...), with their values, as
    // given: the toolkit takes them, in the launcher and in the viewer it starts.
    QStringList toolkitArguments;
};

// arguments[0] is the program name. Works before any application object exists, so --help,
// --version and mistakes need no display. Qt's own options are set aside for the toolkit.
CommandLine parseCommandLine(const QStringList &arguments);

// The message that tells the user why `path` cannot be opened, or an empty text when it is a
// folder holding tarsklevels.db or that file itself, and that file is an SQLite database.
QString problemWith(const QString &path);

// Whether the user has a home the launcher may keep its setting in: HOME set to an absolute
// path. Without one, the toolkit would fall back to the root folder and write /.config there.
bool hasHome();

// Tries `given` first when it is not empty, then asks with the folder dialog until the user
// picks a folder that holds a catalogue (the result, absolute; also remembered as the folder
// the next dialog opens in) or cancels (an empty result). Every refused choice gets a message.
QString chooseCatalogueFolder(const QString &given);

// Starts `viewer` in `folder` without waiting for it, with the toolkit's options given.
bool startViewer(const QString &viewer, const QString &folder, qint64 *pid = nullptr,
    const QStringList &toolkitArguments = {});

} // namespace launch
