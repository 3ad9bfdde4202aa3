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
};

// arguments[0] is the program name. Works before any application object exists, so --help,
// --version and mistakes need no display.
CommandLine parseCommandLine(const QStringList &arguments);

// The message that tells the user why `path` cannot be opened, or an empty text when it is a
// folder holding tarsklevels.db or that file itself.
QString problemWith(const QString &path);

// Tries `given` first when it is not empty, then asks with the folder dialog until the user
// picks a folder that holds a catalogue (the result, absolute; also remembered as the folder
// the next dialog opens in) or cancels (an empty result). Every refused choice gets a message.
QString chooseCatalogueFolder(const QString &given);

// Starts `viewer` in `folder` without waiting for it.
bool startViewer(const QString &viewer, const QString &folder, qint64 *pid = nullptr);

} // namespace launch
