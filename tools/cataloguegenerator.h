// Builds tarsklevels.db catalogues for trying out and benchmarking the viewer: a small sample
// with drawn pictures, or a large synthetic one without pictures.
#pragma once

#include <QString>
#include <QStringList>

namespace catgen {

inline constexpr char kDatabaseFileName[] = "tarsklevels.db";
inline constexpr char kProgramName[] = "vrellindb-catgen";

// Caps that keep uids and row counts far from any integer limit and runs within reason.
inline constexpr qint64 kMaxTilesets = 100'000'000;
inline constexpr qint64 kMaxScreensPerTileset = 1'000;

struct Options
{
    QString outDir = QStringLiteral(".");
    // Negative means the sample catalogue with pictures; zero or more, a large synthetic one.
    qint64 tilesets = -1;
    qint64 screensPerTileset = 0;
    bool force = false;

    bool isLarge() const { return tilesets >= 0; }
};

struct Summary
{
    QString databasePath;
    qint64 authors = 0;
    qint64 tilesets = 0;
    qint64 screens = 0;
    qint64 pictures = 0;
};

// Writes the catalogue (and for the sample its pictures) into options.outDir. Refuses, before
// touching anything, when the database already exists and force is not set. The database is
// built under a temporary name and renamed at the end, so a failed run never leaves a partial
// catalogue behind under the real name.
bool generate(const Options &options, Summary *summary, QString *error);

enum class ParseResult
{
    Run,
    Help,
    Version,
    Error
};

// arguments[0] is the program name, as in QCoreApplication::arguments().
ParseResult parseArguments(const QStringList &arguments, Options *options, QString *message);

// The whole command line: parses, generates, reports on stdout or stderr, and returns the
// process exit code (0 success, 1 failure, 2 bad usage).
int run(const QStringList &arguments);

} // namespace catgen
