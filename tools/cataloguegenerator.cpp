/*
 * Builds a VrellinDB catalogue from the command line and reports what was written. run hands the
 * arguments to parseArguments and then calls generate. generate checks the counts and the target
 * path, then writes the sample or the large catalogue into a ".partial" file through
 * CatalogueWriter. The partial file is renamed over the final name only after the writer finishes.
 * Every failure path removes the partial file and its SQLite sidecars and leaves a message, and
 * run turns each outcome into exit code 0, 1 or 2.
 */
#include "cataloguegenerator.h"

#include "cataloguecontent.h"
#include "cataloguewriter.h"
#include "vrellindbversion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace catgen {

namespace {

// Files SQLite may keep beside a database. A stale journal left next to the final name would
// be replayed into the new catalogue the first time the viewer opens it.
constexpr const char *kSidecarSuffixes[] = { "-journal", "-wal", "-shm" };

// A dangling symbolic link is counted as existing too, so a link at the target name still blocks
// writing unless --force is given.
bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Missing files are fine here; the results of QFile::remove are not checked.
void removeWithSidecars(const QString &path)
{
    QFile::remove(path);
    for (const char *suffix : kSidecarSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

QString refusal(const QString &databasePath)
{
    return QStringLiteral("%1 already exists; not overwriting it (use --force to replace it)")
        .arg(QDir::toNativeSeparators(databasePath));
}

// Only an integer from 0 to max is accepted, e.g. "-1", "12x" or max+1 return false and leave
// *value untouched.
bool parseCount(const QString &text, qint64 max, qint64 *value)
{
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    if (!ok || parsed < 0 || parsed > max)
        return false;
    *value = parsed;
    return true;
}

// Flushing after each line keeps output on stdout and stderr in the order it was written when both
// go to one place.
void printLine(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stream, "%s\n", bytes.constData());
    std::fflush(stream);
}

} // namespace

// Both out-parameters may be null; each null one is pointed at a local so the body can write
// unconditionally. The summary is reset first, so a failed call never carries counts from an
// earlier one.
bool generate(const Options &options, Summary *summary, QString *error)
{
    Summary local;
    Summary &result = summary ? *summary : local;
    result = Summary();
    QString ignored;
    QString &message = error ? *error : ignored;

    // An empty outDir means the current folder.
    QDir outDir(options.outDir.isEmpty() ? QStringLiteral(".") : options.outDir);
    const QString databasePath = outDir.filePath(QLatin1String(kDatabaseFileName));
    result.databasePath = databasePath;

    // Checked before any work so a refusal is cheap; it is checked again after writing.
    if (exists(databasePath) && !options.force) {
        message = refusal(databasePath);
        return false;
    }
    // Repeats the range checks from parseArguments for callers that fill Options themselves.
    if (options.tilesets > kMaxTilesets || options.screensPerTileset < 0
        || options.screensPerTileset > kMaxScreensPerTileset) {
        message = QStringLiteral("tileset or screen count out of range");
        return false;
    }
    // mkpath creates outDir and any missing parents, and it succeeds when the folder already
    // exists.
    if (!outDir.mkpath(QStringLiteral("."))) {
        message = QStringLiteral("cannot create the folder %1")
                      .arg(QDir::toNativeSeparators(outDir.path()));
        return false;
    }

    // The catalogue is built under a separate name, so an existing database stays whole until the
    // new one is complete.
    const QString partialPath = databasePath + QStringLiteral(".partial");
    // A partial file left by an earlier run is cleared first, along with its sidecars, so the
    // writer starts empty and no stale journal is replayed into it.
    removeWithSidecars(partialPath);
    try {
        CatalogueWriter writer(partialPath);
        if (options.isLarge())
            writeLargeCatalogue(writer, options.tilesets, options.screensPerTileset, &result);
        else
            writeSampleCatalogue(writer, outDir, &result);
        // finish() sits inside the try, so an error from it is handled like any other write
        // failure and nothing is renamed.
        writer.finish();
    } catch (const support::Error &failure) {
        removeWithSidecars(partialPath);
        message = failure.message();
        return false;
    }

    // Checked again because generating can take a while and the folder is not ours alone.
    if (exists(databasePath) && !options.force) {
        removeWithSidecars(partialPath);
        message = refusal(databasePath);
        return false;
    }
    // The old database's sidecars are removed before the rename so its journal or WAL cannot be
    // applied to the new file.
    for (const char *suffix : kSidecarSuffixes)
        QFile::remove(databasePath + QLatin1String(suffix));
    // rename() replaces the old file in one step, so a reader sees either catalogue, whole.
    std::error_code failure;
    std::filesystem::rename(QFile::encodeName(partialPath).toStdString(),
        QFile::encodeName(databasePath).toStdString(), failure);
    if (failure) {
        // The partial file is dropped so that a failed move leaves no .partial behind.
        removeWithSidecars(partialPath);
        message = QStringLiteral("cannot move the new catalogue to %1: %2")
                      .arg(QDir::toNativeSeparators(databasePath),
                          QString::fromStdString(failure.message()));
        return false;
    }
    return true;
}

// Returns Help or Version with the text to print, Error with the reason, or Run with *options
// filled. *options is written only on Run. Help takes precedence over version, and both take
// precedence over the checks that follow parsing.
ParseResult parseArguments(const QStringList &arguments, Options *options, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a tarsklevels.db catalogue for the VrellinDB Viewer.\n"
                       "Without --tilesets: a small sample with drawn tileset and screen "
                       "pictures.\nWith --tilesets: a large synthetic catalogue without "
                       "pictures, for benchmarks."));
    const QCommandLineOption helpOption(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help."));
    const QCommandLineOption versionOption(
        { QStringLiteral("v"), QStringLiteral("version") }, QStringLiteral("Show the version."));
    const QCommandLineOption outOption(QStringLiteral("out"),
        QStringLiteral("Folder to write into (default: the current folder)."),
        QStringLiteral("dir"));
    const QCommandLineOption tilesetsOption(QStringLiteral("tilesets"),
        QStringLiteral("Write a large synthetic catalogue with <n> tilesets."),
        QStringLiteral("n"));
    const QCommandLineOption screensOption(QStringLiteral("screens-per-tileset"),
        QStringLiteral("Screens per tileset in the large catalogue (default: 0)."),
        QStringLiteral("k"));
    const QCommandLineOption forceOption(
        QStringLiteral("force"), QStringLiteral("Replace an existing tarsklevels.db."));
    // Help and version are plain options, so this function returns a result instead of the parser
    // printing and exiting on its own.
    parser.addOptions(
        { helpOption, versionOption, outOption, tilesetsOption, screensOption, forceOption });

    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return ParseResult::Error;
    }
    if (parser.isSet(helpOption)) {
        *message = parser.helpText();
        return ParseResult::Help;
    }
    if (parser.isSet(versionOption)) {
        *message = QStringLiteral("%1 %2").arg(QLatin1String(kProgramName),
                                               QLatin1String(vrellindb::kVersion));
        return ParseResult::Version;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("unexpected argument: %1")
                       .arg(parser.positionalArguments().constFirst());
        return ParseResult::Error;
    }

    Options parsed;
    if (parser.isSet(outOption)) {
        parsed.outDir = parser.value(outOption);
        if (parsed.outDir.isEmpty()) {
            *message = QStringLiteral("--out needs a folder");
            return ParseResult::Error;
        }
    }
    // --tilesets is parsed before --screens-per-tileset because that check relies on
    // parsed.isLarge().
    if (parser.isSet(tilesetsOption)
        && !parseCount(parser.value(tilesetsOption), kMaxTilesets, &parsed.tilesets)) {
        *message = QStringLiteral("--tilesets needs a whole number from 0 to %1, not \"%2\"")
                       .arg(kMaxTilesets)
                       .arg(parser.value(tilesetsOption));
        return ParseResult::Error;
    }
    if (parser.isSet(screensOption)) {
        if (!parsed.isLarge()) {
            *message = QStringLiteral("--screens-per-tileset only applies with --tilesets");
            return ParseResult::Error;
        }
        if (!parseCount(
                parser.value(screensOption), kMaxScreensPerTileset, &parsed.screensPerTileset)) {
            *message = QStringLiteral(
                "--screens-per-tileset needs a whole number from 0 to %1, not \"%2\"")
                           .arg(kMaxScreensPerTileset)
                           .arg(parser.value(screensOption));
            return ParseResult::Error;
        }
    }
    parsed.force = parser.isSet(forceOption);
    *options = parsed;
    return ParseResult::Run;
}

// Exit code 0 means help, version or success, 2 means bad arguments, and 1 means generation
// failed.
int run(const QStringList &arguments)
{
    Options options;
    QString message;
    switch (parseArguments(arguments, &options, &message)) {
    case ParseResult::Help:
    case ParseResult::Version:
        // The text is trimmed so the newline from printLine is the only one at the end.
        printLine(stdout, message.trimmed());
        return 0;
    case ParseResult::Error:
        // %1 is used twice, giving e.g. "prog: unexpected argument: x" followed by "Try 'prog
        // --help'.".
        printLine(stderr, QStringLiteral("%1: %2\nTry '%1 --help'.").arg(kProgramName, message));
        return 2;
    case ParseResult::Run:
        break;
    }

    Summary summary;
    if (!generate(options, &summary, &message)) {
        printLine(stderr, QStringLiteral("%1: %2").arg(kProgramName, message));
        return 1;
    }
    QString line = QStringLiteral("%1: wrote %2 (%3 authors, %4 tilesets, %5 screens")
                       .arg(kProgramName, QDir::toNativeSeparators(summary.databasePath))
                       .arg(summary.authors)
                       .arg(summary.tilesets)
                       .arg(summary.screens);
    // Pictures are mentioned only when some were written, and the large catalogue writes none.
    if (summary.pictures > 0)
        line += QStringLiteral(", %1 pictures").arg(summary.pictures);
    printLine(stdout, line + QLatin1Char(')'));
    return 0;
}

} // namespace catgen
