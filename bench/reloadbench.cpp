// Measures what a user waits for on large catalogues: each gesture from its key, click or wheel
// event to the grids' repaint, next to the SQLite engine's own floor for the same work measured in
// the same run, plus start-up and memory.
#include "app/application.h"
#include "app/vrellindbunit.h"
#include "bench/picturebench.h"
#include "catalogue/statements.h"
#include "support/database.h"
#include "tools/cataloguegenerator.h"
#include "views/pictureloader.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

// Sorts its own copy and takes the middle sample, or the mean of the two middle ones when the
// count is even: {3, 1, 2} gives 2 and {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5. It needs at least one
// sample. Where every run of a measure can be dropped, the caller checks for an empty vector
// first.
double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Milliseconds of wall time for one call, read at nanosecond resolution. Only what the call does
// synchronously is counted, which is why the gestures below send their events directly and repaint
// before returning.
double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Reads one field of the process's own status file in kB, or -1 when the file cannot be read or
// has no such line. For the line "VmRSS:    51234 kB" and the key "VmRSS:", the rest after the key
// is trimmed to "51234 kB" and split at the space, and its first word gives 51234.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The floor: the engine alone on its own connection, reading every column as text. Every engine
// call is checked, so a figure is never the time of a failure.
struct Engine
{
    // A read-only connection of the benchmark's own, separate from the one the window opens, so
    // engine figures come from SQLite alone.
    support::Database db;
    explicit Engine(const QString &path)
        : db(path, support::Database::Access::ReadOnly)
    {
        // Every statement the Engine runs afterwards reads inside this one transaction, which the
        // destructor ends with a rollback since nothing is written.
        db.execute("BEGIN");
    }
    ~Engine()
    {
        // Calls the engine directly and only logs a failed rollback, so nothing escapes the
        // destructor.
        if (sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
            qWarning("cannot end the engine's read: %s", sqlite3_errmsg(db.handle()));
    }
    // Prepares, binds and steps up to `limit` rows (all when negative); returns the rows read.
    qint64 run(const QByteArray &sql, const catalogue::StatementParams &params, qint64 limit = -1)
    {
        // Each call prepares afresh, so a timed run includes preparing and binding; every
        // parameter is bound as text by its name.
        const catalogue::StatementHandle stmt = db.prepare(sql);
        for (const auto &[name, value] : params)
            db.bindText(stmt.get(), name, value);
        const int columns = sqlite3_column_count(stmt.get());
        qint64 rows = 0;
        // A negative limit reads to the last row. Limit 256 stops after 256 rows even on a
        // million-row statement, and limit 1 gives the time to the first row alone.
        while ((limit < 0 || rows < limit) && db.step(stmt.get())) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                // Each column is fetched as text with its length, so a row costs its conversion to
                // text and not only the step; the values themselves are discarded.
                sqlite3_column_text(stmt.get(), c);
                sqlite3_column_bytes(stmt.get(), c);
            }
        }
        return rows;
    }
};

// The search text whose share of the catalogue is nearest the target, judged on a sample of
// rows: candidates are the two- and three-letter runs found in the sample's names.
QByteArray searchTextFor(Engine &engine, double share)
{
    // The sample holds up to 20000 rows, each the lower-cased author name and tileset name joined
    // by char(1). Missing names become empty strings. The separator keeps a run from spanning the
    // end of one name and the start of the other, since only runs of a to z become candidates.
    std::vector<QByteArray> names;
    const catalogue::StatementHandle stmt
        = engine.db.prepare("select lower(coalesce(authors.name, '') || char(1) || "
                            "coalesce(tilesetname, '')) from tilesets left join authors on "
                            "tilesets.author_uid = authors.uid limit 20000");
    while (engine.db.step(stmt.get()))
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0)));
    std::set<QByteArray> candidates;
    // Candidates come from the first 200 sampled names only. Every two- and three-letter window
    // made wholly of a to z is kept, and the set drops duplicates and orders them alphabetically.
    // For "ab cd" the two-letter windows "ab" and "cd" survive while "b " and " c" are rejected,
    // and no three-letter window survives.
    for (std::size_t i = 0; i < std::min<std::size_t>(names.size(), 200); ++i) {
        const QByteArray &n = names[i];
        for (int len : { 2, 3 }) {
            for (qsizetype p = 0; p + len <= n.size(); ++p) {
                const QByteArray run = n.mid(p, len);
                if (std::all_of(
                        run.begin(), run.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                    candidates.insert(run);
            }
        }
    }
    QByteArray best;
    // Shares and the target both lie between 0 and 1, so the first candidate always beats a
    // starting distance of 2. With no candidates at all, the result is an empty search text.
    double bestDistance = 2;
    for (const QByteArray &c : candidates) {
        const auto hits = std::count_if(
            names.begin(), names.end(), [&c](const QByteArray &n) { return n.contains(c); });
        // Each candidate's share is counted over the whole sample: a run found in 300 of 20000
        // names has share 0.015, which is 0.005 from a 1% target. The strict comparison keeps the
        // alphabetically first of equally near candidates.
        const double distance = std::abs(double(hits) / double(names.size()) - share);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

// One wheel notch per step: an angle delta of -120 × steps, so 1 scrolls toward later rows and -1
// back. Sending the event delivers it synchronously, so the grid's reaction lies inside the
// caller's timing.
void wheel(QWidget *viewport, int steps)
{
    const QPointF pos(10, 10);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, -120 * steps),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// The grids painted as the screen would show them after the gesture.
void repaint(TVrellinDBForm &form)
{
    // Calling repaint rather than update paints each widget before returning, so a timed gesture
    // ends only once the grids and both pictures are drawn.
    form.DBGrid1.viewport()->repaint();
    form.DBGrid2.viewport()->repaint();
    form.imTileset.repaint();
    form.Image1.repaint();
}

// One line of the results table; viewerMs divided by engineMs gives the ratio column.
struct Row
{
    QString what;
    double viewerMs;
    double engineMs; // < 0: no engine figure
    qint64 rows;
    double plainMs = -1; // the same gesture with the plain statements answering
};

class PaintWatcher : public QObject
{
public:
    // Set by the first paint event that reaches the watched object and never reset, so each
    // watcher serves one window.
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Returning false lets the paint go on to the widget; the watcher only observes.
        return false;
    }
};

// A new window, returned once its first paint has happened: the moment the build beside it starts.
std::unique_ptr<TVrellinDBForm> windowAfterFirstPaint()
{
    PaintWatcher watcher;
    auto form = std::make_unique<TVrellinDBForm>();
    // The filter goes on before show() so the first paint cannot be missed. The watcher lives on
    // this function's stack, hence its removal before the window is returned.
    form->DBGrid1.viewport()->installEventFilter(&watcher);
    form->show();
    while (!watcher.painted)
        QCoreApplication::processEvents();
    form->DBGrid1.viewport()->removeEventFilter(&watcher);
    return form;
}

} // namespace

int main(int argc, char **argv)
{
    app::Application::disableToolkitScaling();
    // Without a chosen platform the benchmark draws offscreen, so it runs without a display; a
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app::Application application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times each gesture of the viewer, from its event to the repaint, on generated "
        "catalogues, next to the SQLite engine's floor for the same work."));
    parser.addHelpOption();
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
        QStringLiteral("Comma-separated catalogue sizes in tilesets (default "
                       "10000,100000,1000000)."),
        QStringLiteral("list"), QStringLiteral("10000,100000,1000000"));
    const QCommandLineOption repeatsOption(QStringLiteral("repeats"),
        QStringLiteral("Runs per measure; the median is shown (default 5)."), QStringLiteral("n"),
        QStringLiteral("5"));
    const QCommandLineOption engineOption(QStringLiteral("engine-only"),
        QStringLiteral("Internal: times one statement (all rows) on the catalogue in this "
                       "process alone and prints milliseconds: <catalogue> <sql> [<param> "
                       "<value>]."),
        QStringLiteral("catalogue"));
    const QCommandLineOption picturesOption(QStringLiteral("picture-rows"),
        QStringLiteral("Tilesets of the catalogue with 4-megapixel pictures of their own, "
                       "measured after the others; 0 leaves it out (default 90)."),
        QStringLiteral("n"), QStringLiteral("90"));
    parser.addOption(sizesOption);
    parser.addOption(repeatsOption);
    parser.addOption(picturesOption);
    parser.addOption(engineOption);
    parser.addPositionalArgument(
        QStringLiteral("statement"), QStringLiteral("With --engine-only."));
    parser.process(application);
    // Internal mode used by the in-process versus own-process comparison further down. This
    // process then only opens the catalogue and times the statement over all its rows for the
    // given number of repeats, at least one. It prints the median for the parent to read from its
    // output.
    if (parser.isSet(engineOption)) {
        const QStringList a = parser.positionalArguments();
        Engine engine(parser.value(engineOption));
        catalogue::StatementParams params;
        // The positional arguments are the statement, then optionally one parameter name and its
        // value; a statement without the pair runs unbound.
        if (a.size() >= 3)
            params.push_back({ a[1].toUtf8(), a[2].toUtf8() });
        std::vector<double> runs;
        for (int r = 0; r < std::max(1, parser.value(repeatsOption).toInt()); ++r)
            runs.push_back(timeMs([&] { engine.run(a.value(0).toUtf8(), params); }));
        QTextStream(stdout) << medianMs(runs) << "\n";
        return 0;
    }
    std::vector<qint64> sizes;
    // Each comma-separated entry becomes a size: "10000,100000" gives two catalogues, measured one
    // after the other in that order.
    for (const QString &s : parser.value(sizesOption).split(QLatin1Char(',')))
        sizes.push_back(s.toLongLong());
    const int repeats = std::max(1, parser.value(repeatsOption).toInt());

    // A benchmark must not hang on a dialog: any that opens is counted and closed.
    int dialogs = 0;
    // Every 20 ms the timer closes whatever modal widget is active and counts it. The count is
    // printed at the end, and any dialog makes the exit status 1.
    QTimer dialogCloser;
    QObject::connect(&dialogCloser, &QTimer::timeout, [&dialogs] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    dialogCloser.start(20);

    QTextStream out(stdout);
    out << "VrellinDB Viewer benchmark: medians of " << repeats
        << " runs, milliseconds from the event to the repaint of the grids and pictures\n"
           "engine = SQLite alone on its own connection in this process: for a reload its time "
           "to the first 256 rows of the same statement, for a move one screens statement\n\n";

    // Each size gets its own temporary directory, removed at the end of its iteration, holding a
    // generated catalogue with one screen per tileset.
    for (qint64 size : sizes) {
        QTemporaryDir dir;
        catgen::Options options;
        options.outDir = dir.path();
        options.tilesets = size;
        options.screensPerTileset = 1;
        QString error;
        if (!catgen::generate(options, nullptr, &error)) {
            out << "generation failed: " << error << "\n";
            return 1;
        }
        out << "== " << size << " tilesets ("
            << QFileInfo(dir.filePath("tarsklevels.db")).size() / (1024.0 * 1024.0) << " MiB) ==\n";
        out.flush();

        // Every tileset and screen gets a real picture, so each step decodes as a user's would.
        QImage tileset(384, 192, QImage::Format_RGB32);
        // Two small flat-coloured pictures are written once and every row's path is pointed at
        // them. The paths are relative, so the working directory is switched to the catalogue's
        // directory for this size and restored at the end of it.
        tileset.fill(QColor(0x40, 0x5A, 0x64));
        tileset.save(dir.filePath("tileset.png"));
        QImage screen(1200, 480, QImage::Format_RGB32);
        screen.fill(QColor(0x33, 0x47, 0x4F));
        screen.save(dir.filePath("screen.png"));
        // Only tilesets that already name a file are redirected, so rows with an empty filename
        // still have no tileset picture; every screen row gets the screen picture.
        support::execute(dir.filePath("tarsklevels.db"),
            "update tilesets set filename = 'tileset.png' where filename <> '';"
            "update screens set path = 'screen.png';");

        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Engine engine(dir.filePath("tarsklevels.db"));
        // Search texts matched by about 1% and about 50% of the sampled rows. They are chosen once
        // per size and reused by the window gestures, the floors and the build-time section.
        const QByteArray onePercent = searchTextFor(engine, 0.01);
        const QByteArray half = searchTextFor(engine, 0.5);
        std::vector<Row> rows;

        const QByteArray startSql = catalogue::firstTilesetStatement().sql;
        std::vector<double> startup, constructed, floorLimit, floorFirst, floorStart;
        QByteArray firstUid;
        {
            // The first row of the start-up statement is read from its second column. That value
            // is what screensStatement takes for the start-up floor.
            const catalogue::StatementHandle first = engine.db.prepare(startSql + " limit 1");
            if (engine.db.step(first.get()))
                firstUid = QByteArray(
                    reinterpret_cast<const char *>(sqlite3_column_text(first.get(), 1)));
        }
        // Each repeat builds and destroys a window, timed from one clock started before
        // construction. constructed is the time to the end of the constructor, and startup the
        // time until the grid's viewport receives its first paint.
        for (int r = 0; r < repeats; ++r) {
            PaintWatcher watcher;
            std::unique_ptr<TVrellinDBForm> form;
            QElapsedTimer started;
            started.start();
            form = std::make_unique<TVrellinDBForm>();
            constructed.push_back(double(started.nsecsElapsed()) / 1e6);
            form->DBGrid1.viewport()->installEventFilter(&watcher);
            form->show();
            while (!watcher.painted)
                QCoreApplication::processEvents();
            startup.push_back(double(started.nsecsElapsed()) / 1e6);
            form.reset();
            // Three floors for start-up, all on the Engine's connection: the first 256 rows of the
            // start-up statement, its first row alone through the run limit, and the 256 rows plus
            // the first row's screens statement.
            floorLimit.push_back(timeMs([&] { engine.run(startSql + " limit 256", {}); }));
            floorFirst.push_back(timeMs([&] { engine.run(startSql, {}, 1); }));
            // What start-up needs of the engine: the first screenful and the first row's screens.
            floorStart.push_back(timeMs([&] {
                engine.run(startSql + " limit 256", {});
                engine.run(catalogue::kScreensSelect, catalogue::screensStatement(firstUid).params);
            }));
        }
        // The three start-up lines share the viewer figure and differ only in the floor set
        // against it; the construction line has no floor.
        rows.push_back({ "start-up to rows on screen  [engine: LIMIT 256 + screens stmt]",
            medianMs(startup), medianMs(floorStart), catalogue::kFirstRows });
        rows.push_back({ "start-up to rows on screen  [engine: LIMIT 256]", medianMs(startup),
            medianMs(floorLimit), catalogue::kFirstRows });
        rows.push_back({ "start-up to rows on screen  [engine: plain, 1st row]", medianMs(startup),
            medianMs(floorFirst), 1 });
        rows.push_back({ "  of which the window's construction (first row's updates in it)",
            medianMs(constructed), -1, 1 });
        {
            // The start-up list on its own, without the window and its first row's screens.
            std::vector<double> list;
            for (int r = 0; r < repeats; ++r) {
                // A fresh connection, transaction, query and lists object each repeat, with the
                // catalogue opened by its relative name in the current directory. Only open() is
                // timed, so the wiring's cost stays out.
                catalogue::Connection connection("SQLite3Connection1");
                catalogue::Transaction transaction("SQLTransaction1");
                catalogue::Query query("SQLQuery1");
                catalogue::TilesetLists lists(&transaction);
                connection.setDatabaseName("tarsklevels.db");
                transaction.setDatabase(&connection);
                query.setTransaction(&transaction);
                query.setAccelerator(&lists);
                query.setStatement(catalogue::firstTilesetStatement());
                list.push_back(timeMs([&] { query.open(); }));
            }
            rows.push_back({ "  of which the list alone, no window  [engine: LIMIT 256]",
                medianMs(list), medianMs(floorLimit), catalogue::kFirstRows });
        }

        // The floor of the build: the engine alone reading every tileset row once, and sorting
        // them by each order (both sorted statements to their last row); every screen read once.
        std::vector<double> floorScan, floorSorts, floorScreens;
        // The build floors: BASESEL read to its last row, every sort order's whole statement with
        // no condition, and a scan of every screen row.
        for (int r = 0; r < repeats; ++r) {
            floorScan.push_back(timeMs([&] { engine.run(BASESEL, {}); }));
            floorSorts.push_back(timeMs([&] {
                for (catalogue::SortOrder order : catalogue::kSortOrders)
                    engine.run(catalogue::tilesetStatement(nullptr, order).sql, {});
            }));
            floorScreens.push_back(
                timeMs([&] { engine.run("select tileset_uid, screen_name, path from screens", {}); }));
        }
        // A window shown, then timed from its first paint until both lists and the screens copy
        // are ready; meanwhile a 1 ms timer on the window's thread finds its longest wait.
        struct Build
        {
            double listsMs = -1;
            double screensMs = -1;
            double longestGapMs = 0;
            bool ready = false;
        };
        // The window goes into the caller's holder so that it outlives the lambda. The lambda
        // returns once both structures are ready or given up. A given-up structure still ends the
        // wait with its time, but ready then stays false.
        const auto buildOnce = [&](std::unique_ptr<TVrellinDBForm> &holder) {
            Build b;
            holder = windowAfterFirstPaint();
            TVrellinDBForm &f = *holder;
            QElapsedTimer since;
            since.start();
            QEventLoop loop;
            QTimer tick;
            qint64 last = 0;
            // The tick measures how late each 1 ms timeout arrives: with ticks at 1.0, 2.1 and 9.3
            // ms, the longest gap is 7.2 ms, a stretch when the window's thread handled no events.
            // Each structure's time is taken at the first tick that sees it ready or given up, so
            // it is late by at most the gap in which it finished.
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = since.nsecsElapsed();
                b.longestGapMs = std::max(b.longestGapMs, double(now - last) / 1e6);
                last = now;
                if (b.listsMs < 0 && (f.TilesetLists1.ready() || f.TilesetLists1.givenUp()))
                    b.listsMs = double(now) / 1e6;
                if (b.screensMs < 0 && (f.ScreensCopy1.ready() || f.ScreensCopy1.givenUp()))
                    b.screensMs = double(now) / 1e6;
                if (b.listsMs >= 0 && b.screensMs >= 0)
                    loop.quit();
            });
            tick.start(1);
            loop.exec();
            // Only both structures truly ready count as ready; one given up makes the report say
            // GIVEN UP.
            b.ready = f.TilesetLists1.ready() && f.ScreensCopy1.ready();
            return b;
        };
        std::vector<double> readyLists, readyScreens, gaps;
        std::unique_ptr<TVrellinDBForm> formHolder;
        bool allReady = true;
        for (int r = 0; r < repeats; ++r) {
            const Build b = buildOnce(formHolder);
            readyLists.push_back(b.listsMs);
            readyScreens.push_back(b.screensMs);
            gaps.push_back(b.longestGapMs);
            allReady = allReady && b.ready;
            formHolder.reset();
        }
        // The build's figure is the later of the two medians, set against the read-and-sort floor:
        // lists at 900 ms, the screens copy at 600 ms and a floor of 450 ms print 2.00.
        const double readyMs = std::max(medianMs(readyLists), medianMs(readyScreens));
        out << QStringLiteral("ready after the first paint: lists %1 ms, screens copy %2 ms (%3)\n"
                              "  floor, the engine alone: every tileset row read once %4 ms; "
                              "read and sorted by each order %5 ms; every screen read once %6 ms\n"
                              "  ready / read-and-sort floor: %7 x\n"
                              "  the window's thread kept longest from its events while building: "
                              "%8 ms (median of the runs' longest; worst run %9 ms)\n")
                   .arg(medianMs(readyLists), 0, 'f', 0)
                   .arg(medianMs(readyScreens), 0, 'f', 0)
                   .arg(allReady ? "ready" : "GIVEN UP")
                   .arg(medianMs(floorScan), 0, 'f', 0)
                   .arg(medianMs(floorSorts), 0, 'f', 0)
                   .arg(medianMs(floorScreens), 0, 'f', 0)
                   .arg(readyMs / medianMs(floorSorts), 0, 'f', 2)
                   .arg(medianMs(gaps), 0, 'f', 1)
                   .arg(*std::max_element(gaps.begin(), gaps.end()), 0, 'f', 1);
        {
            // Closing during the build: the window's destruction, the build's stop included.
            for (int waitMs : { 100, 600, 1100 }) {
                // For each delay, windows are destroyed that long after their first paint. A run
                // whose lists were already ready is marked -1 and dropped, so only destructions
                // during a build are counted, and -1 is printed when there was none.
                std::vector<double> closing;
                for (int r = 0; r < repeats; ++r) {
                    auto f = windowAfterFirstPaint();
                    QTest::qWait(waitMs);
                    const bool building = !f->TilesetLists1.ready();
                    closing.push_back(timeMs([&] { f.reset(); }));
                    if (!building)
                        closing.back() = -1;
                }
                // The exact comparison with -1.0 finds only the markers, since a timed destruction
                // is never negative.
                std::erase(closing, -1.0);
                out << QStringLiteral("window destroyed %1 ms into the build: %2 ms (%3 of %4 "
                                      "runs still building)\n")
                           .arg(waitMs)
                           .arg(closing.empty() ? -1.0 : medianMs(closing), 0, 'f', 1)
                           .arg(closing.size())
                           .arg(repeats);
            }
        }
        out.flush();

        // The builds stopped above let go of their rows as their threads notice the stop.
        QTest::qWait(2000);
        // Measured after the two-second wait so that rows still held by the stopped builds are not
        // in the baseline. Its difference from the reading after Ctrl+End is what the one window
        // and its whole list add.
        const long rssBefore = statusKb("VmRSS:");
        // This window serves every gesture below until it is destroyed after the table is printed.
        buildOnce(formHolder);
        TVrellinDBForm &form = *formHolder;

        // The statement's own parameters, as the window bound them.
        const auto floorFor = [&](const catalogue::StatementParams &params) {
            // Read when the floor is taken, after the gesture, so the engine runs the statement
            // the window just ran. It reads to the first 256 rows, with the parameters the caller
            // rebuilds from the same input.
            const QByteArray sql = form.SQLQuery1.sql();
            return timeMs([&] { engine.run(sql, params, 256); });
        };
        const auto searchParams = [](const QByteArray &text) {
            // An empty text stands for no search, so the statement then has no parameters to bind.
            return text.isEmpty() ? catalogue::StatementParams()
                                  : catalogue::searchCondition(text).params;
        };

        // Every gesture once more with the plain statements answering, as before the lists.
        const auto plainToo = [&](const std::function<double()> &gesture) {
            // With both accelerators removed, the queries answer through their plain statements.
            // The accelerators are put back afterwards: the lists for the tileset query and the
            // screens copy for the screens query.
            form.SQLQuery1.setAccelerator(nullptr);
            form.SQLQuery2.setAccelerator(nullptr);
            const double ms = gesture();
            form.SQLQuery1.setAccelerator(&form.TilesetLists1);
            form.SQLQuery2.setAccelerator(&form.ScreensCopy1);
            return ms;
        };
        // A keystroke: the box holds all but the last letter, the key adds it.
        const auto keystroke = [&](const QByteArray &text, bool byName, const QString &label) {
            // Both radio buttons are set each time, since they decide which order the keystroke's
            // statement uses.
            form.RadioButton2.setChecked(byName);
            form.RadioButton1.setChecked(!byName);
            std::vector<double> viewer, floor, plain;
            const auto gesture = [&] {
                {
                    // Filling the box with its signals blocked leaves the window to react to
                    // nothing but the timed key: for "abcd" the box holds "abc" and the key adds
                    // "d".
                    const QSignalBlocker blocker(form.LabeledEdit1);
                    form.LabeledEdit1.setText(QString::fromUtf8(text.chopped(1)));
                }
                return timeMs([&] {
                    QTest::keyClick(&form.LabeledEdit1, text.back());
                    repaint(form);
                });
            };
            for (int r = 0; r < repeats; ++r) {
                viewer.push_back(gesture());
                floor.push_back(floorFor(searchParams(text)));
                plain.push_back(plainToo(gesture));
            }
            // The rows column is the whole search statement's row count, from one more engine run
            // without a limit.
            rows.push_back({ label, medianMs(viewer), medianMs(floor),
                engine.run(form.SQLQuery1.sql(), searchParams(text)), medianMs(plain) });
        };
        for (bool byName : { false, true }) {
            const QString order = byName ? "by name" : "by author";
            keystroke(onePercent, byName,
                QStringLiteral("search keystroke \"%1\" (~1%), %2").arg(onePercent, order));
            keystroke(half, byName,
                QStringLiteral("search keystroke \"%1\" (~50%), %2").arg(half, order));
            keystroke(
                "zqxj", byName, QStringLiteral("search keystroke \"zqxj\" (none), %1").arg(order));
            // The wildcard search replaces the 1% text's second letter with an underscore, so
            // "abc" becomes "a_c".
            keystroke(onePercent.left(1) + "_" + onePercent.mid(2), byName,
                QStringLiteral("search keystroke \"%1\" (wildcard), %2")
                    .arg(onePercent.left(1) + "_" + onePercent.mid(2), order));
        }

        // Clear, then the sort switch both ways, on the whole catalogue.
        {
            std::vector<double> viewer, floor, plain;
            const auto gesture = [&] {
                {
                    const QSignalBlocker blocker(form.LabeledEdit1);
                    // Each run refills the box silently, so the timed click on Button3 has a
                    // search to clear and the whole catalogue to reload.
                    form.LabeledEdit1.setText(QString::fromUtf8(onePercent));
                }
                return timeMs([&] {
                    QTest::mouseClick(&form.Button3, Qt::LeftButton);
                    repaint(form);
                });
            };
            for (int r = 0; r < repeats; ++r) {
                viewer.push_back(gesture());
                floor.push_back(floorFor({}));
                plain.push_back(plainToo(gesture));
            }
            rows.push_back({ "Clear", medianMs(viewer), medianMs(floor), size, medianMs(plain) });
        }
        for (bool byName : { true, false }) {
            std::vector<double> viewer, floor, plain;
            const auto gesture = [&] {
                QRadioButton &from = byName ? form.RadioButton1 : form.RadioButton2;
                QRadioButton &to = byName ? form.RadioButton2 : form.RadioButton1;
                {
                    // Both buttons are blocked because checking one unchecks the other, and either
                    // toggle could start a reload; only the timed click on the target button may
                    // react.
                    const QSignalBlocker a(form.RadioButton1), b(form.RadioButton2);
                    from.setChecked(true);
                }
                return timeMs([&] {
                    QTest::mouseClick(&to, Qt::LeftButton);
                    repaint(form);
                });
            };
            for (int r = 0; r < repeats; ++r) {
                viewer.push_back(gesture());
                floor.push_back(floorFor({}));
                plain.push_back(plainToo(gesture));
            }
            rows.push_back({ byName ? "sort switch to name" : "sort switch to author",
                medianMs(viewer), medianMs(floor), size, medianMs(plain) });
        }
        {
            std::vector<double> viewer, floor, plain;
            qint64 matched = 0;
            // The mask comes from the row that is current before any of these clicks and stays the
            // same for every run.
            const QByteArray mask
                = catalogue::normalisedMask(form.SQLQuery1.fieldByName("masksum"));
            const auto gesture = [&] {
                // The untimed click on Button3 first returns the list to the whole catalogue, so
                // each run starts the same way.
                QTest::mouseClick(&form.Button3, Qt::LeftButton);
                return timeMs([&] {
                    QTest::mouseClick(&form.Button1, Qt::LeftButton);
                    repaint(form);
                });
            };
            for (int r = 0; r < repeats; ++r) {
                viewer.push_back(gesture());
                // matched keeps the last run's whole row count for the table.
                const catalogue::StatementParams params = catalogue::maskMatch(mask).params;
                floor.push_back(floorFor(params));
                matched = engine.run(form.SQLQuery1.sql(), params);
                plain.push_back(plainToo(gesture));
            }
            QTest::mouseClick(&form.Button3, Qt::LeftButton);
            rows.push_back({ "Show Color Variants", medianMs(viewer), medianMs(floor), matched,
                medianMs(plain) });
        }

        {
            // A move: the screens statement once, and the two pictures' decode on their own.
            const QByteArray uid = form.SQLQuery1.fieldByName("tilesetuid");
            std::vector<double> screensFloor, decode;
            for (int r = 0; r < std::max(repeats, 5); ++r) {
                screensFloor.push_back(timeMs([&] {
                    engine.run(catalogue::kScreensSelect, catalogue::screensStatement(uid).params);
                }));
                decode.push_back(timeMs([&] {
                    views::loadPicture("tileset.png");
                    views::loadPicture("screen.png");
                }));
            }
            std::vector<double> wheelSteps, arrows, plainWheel, plainArrows;
            // At least 20 wheel steps and arrow keys are timed. Direction alternates run by run,
            // with odd runs going up, so the grid stays around the same rows. The plain statements
            // are timed only in the first repeats runs: with 5 repeats, that is 20 viewer samples
            // against 5 plain ones.
            for (int r = 0; r < std::max(repeats, 20); ++r) {
                const auto wheelStep = [&] {
                    return timeMs([&] {
                        wheel(form.DBGrid1.viewport(), r % 2 ? -1 : 1);
                        repaint(form);
                    });
                };
                const auto arrow = [&] {
                    return timeMs([&] {
                        QTest::keyClick(&form.DBGrid1, r % 2 ? Qt::Key_Up : Qt::Key_Down);
                        repaint(form);
                    });
                };
                wheelSteps.push_back(wheelStep());
                arrows.push_back(arrow());
                if (r < repeats) {
                    plainWheel.push_back(plainToo(wheelStep));
                    plainArrows.push_back(plainToo(arrow));
                }
            }
            const double decodeMs = medianMs(decode);
            rows.push_back({ "one wheel step  [engine: screens statement]", medianMs(wheelSteps),
                medianMs(screensFloor), 1, medianMs(plainWheel) });
            rows.push_back({ "one arrow key   [engine: screens statement]", medianMs(arrows),
                medianMs(screensFloor), 1, medianMs(plainArrows) });
            rows.push_back({ "  the two pictures' decode alone", decodeMs, -1, 2 });
        }

        {
            // The same statement in this process and in a process of its own.
            const catalogue::Condition c = catalogue::searchCondition(onePercent);
            // The engine times the whole search statement three ways. It runs once in this
            // process, once in a child running this same program with --engine-only, and once more
            // in this process while the window holds its plain statement open.
            const QByteArray sql = catalogue::tilesetStatement(&c, catalogue::SortOrder::ByAuthor).sql;
            std::vector<double> here;
            for (int r = 0; r < repeats; ++r)
                here.push_back(timeMs([&] { engine.run(sql, c.params); }));
            QProcess alone;
            alone.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--engine-only"), dir.filePath("tarsklevels.db"),
                    QStringLiteral("--repeats"), QString::number(repeats), QString::fromUtf8(sql),
                    QString::fromUtf8(c.params.front().first),
                    QString::fromUtf8(c.params.front().second) });
            // There is no timeout, so all the child's repeats run before its median is read;
            // output that is not a number reads as 0.
            alone.waitForFinished(-1);
            const double aloneMs = alone.readAllStandardOutput().trimmed().toDouble();
            // What the viewer's plain statements did to it: a sorted statement left open after
            // its first rows keeps its sorted runs in memory and in temporary files meanwhile.
            form.SQLQuery1.setAccelerator(nullptr);
            // FilterGridDefault runs once with the accelerator removed and again after it is
            // restored, so the engine's third figure is taken between the two.
            form.FilterGridDefault();
            std::vector<double> beside;
            for (int r = 0; r < repeats; ++r)
                beside.push_back(timeMs([&] { engine.run(sql, c.params); }));
            form.SQLQuery1.setAccelerator(&form.TilesetLists1);
            form.FilterGridDefault();
            out << QStringLiteral("engine, whole search statement \"%1\": %2 ms in this process, "
                                  "%3 ms in a process of its own, %4 ms in this process while the "
                                  "viewer holds a plain sorted statement open\n")
                       .arg(QString::fromUtf8(onePercent))
                       .arg(medianMs(here), 0, 'f', 1)
                       .arg(aloneMs, 0, 'f', 1)
                       .arg(medianMs(beside), 0, 'f', 1);
        }
        {
            // The lists from memory against the engine's own whole statements, row for row.
            QStringList verdicts;
            const catalogue::Condition search = catalogue::searchCondition(onePercent);
            for (catalogue::SortOrder order : catalogue::kSortOrders) {
                for (const catalogue::Condition *condition :
                    { static_cast<const catalogue::Condition *>(nullptr), &search }) {
                    catalogue::Query &q = form.SQLQuery1;
                    // Each sort order, with no condition and with the 1% search, is reopened on
                    // the window's query with all its rows fetched. The engine's own run of the
                    // same SQL is stepped beside it.
                    q.close();
                    q.setStatement(catalogue::tilesetStatement(condition, order));
                    q.open();
                    // Recorded before fetchAll, so the verdict says whether the opened query
                    // answered from memory or through its plain statement.
                    const bool memory = q.fromMemory();
                    q.fetchAll();
                    const catalogue::StatementHandle stmt = engine.db.prepare(q.sql());
                    if (condition) {
                        const auto &[name, value] = condition->params.front();
                        engine.db.bindText(stmt.get(), name, value);
                    }
                    int row = 0;
                    bool same = true;
                    while (same && engine.db.step(stmt.get())) {
                        for (int c = 0; same && c < sqlite3_column_count(stmt.get()); ++c) {
                            const auto *text = reinterpret_cast<const char *>(
                                sqlite3_column_text(stmt.get(), c));
                            // A row matches when every column's engine text equals the query's
                            // value, with a null counting as empty text. An engine row past the
                            // query's last one fails at once.
                            same = row < q.recordCount()
                                && q.value(row, c)
                                    == QByteArrayView(text ? text : "",
                                        text ? sqlite3_column_bytes(stmt.get(), c) : 0);
                        }
                        ++row;
                    }
                    // An engine that stops early is caught by the count: 120 engine rows against
                    // 121 in the query give DIFFERENT.
                    same = same && row == q.recordCount();
                    verdicts << QStringLiteral("%1%2: %3 rows %4")
                                    .arg(QString::fromLatin1(catalogue::sortColumn(order)),
                                        condition ? QStringLiteral(" searching \"%1\"")
                                                        .arg(QString::fromUtf8(onePercent))
                                                  : QString())
                                    .arg(row)
                                    .arg(same ? (memory ? "identical (from memory)"
                                                        : "identical (plain statement)")
                                              : "DIFFERENT");
                }
            }
            out << "lists against the engine's whole statements: " << verdicts.join("; ") << "\n";
            QTest::mouseClick(&form.Button3, Qt::LeftButton);
        }
        std::vector<double> toEnd;
        // A single timed sample: once Ctrl+End has reached the last row, every row is already
        // loaded, so a repeat would time something else.
        toEnd.push_back(timeMs([&] {
            QTest::keyClick(&form.DBGrid1, Qt::Key_End, Qt::ControlModifier);
            repaint(form);
        }));
        rows.push_back(
            { "Ctrl+End: every row into memory", toEnd.front(), -1, form.SQLQuery1.recordCount() });
        const long rssAfter = statusKb("VmRSS:");
        const std::size_t textBytes = form.SQLQuery1.textBytes();

        // Negative field widths left-align the label, and every cell's width matches the header's
        // so the columns line up.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg("measure", -56)
                   .arg("rows", 9)
                   .arg("viewer", 10)
                   .arg("engine", 10)
                   .arg("ratio", 7)
                   .arg("plain stmts", 12);
        for (const Row &row : rows) {
            out << QStringLiteral("%1 %2 %3 ")
                       .arg(row.what, -56)
                       .arg(row.rows, 9)
                       .arg(row.viewerMs, 10, 'f', 2);
            // Without an engine figure, the engine and ratio cells are padded with 18 spaces: the
            // 10-wide figure, a space and the 7-wide ratio.
            if (row.engineMs >= 0)
                out << QStringLiteral("%1 %2")
                           .arg(row.engineMs, 10, 'f', 2)
                           .arg(row.viewerMs / row.engineMs, 7, 'f', 3);
            else
                out << QString(18, QLatin1Char(' '));
            if (row.plainMs >= 0)
                out << QStringLiteral(" %1").arg(row.plainMs, 12, 'f', 2);
            out << "\n";
        }
        // Resident growth is in kB, so the ratio converts it to bytes: 51200 kB added over 25 MiB
        // of text prints 50.0 MiB and 2.00. A text of zero bytes prints 0.
        out << QStringLiteral("memory: text of the rows %1 MiB; the window with its structures "
                              "and the whole list adds %2 MiB (%3 x the text)\n\n")
                   .arg(double(textBytes) / 1048576.0, 0, 'f', 1)
                   .arg(double(rssAfter - rssBefore) / 1024.0, 0, 'f', 1)
                   .arg(textBytes ? double(rssAfter - rssBefore) * 1024.0 / double(textBytes) : 0.0,
                       0, 'f', 2);
        out.flush();
        formHolder.reset();

        {
            // Every gesture while the lists are still being built: a window shown, the gesture
            // right after its first paint (the build's start), and the figure kept only when the
            // lists were still not ready once it had answered. The floor is the engine alone on
            // its own connection, measured once the window is gone.
            struct During
            {
                // A gesture for the build-time section. prepare runs untimed on the new window,
                // and act is the timed part. move marks the gestures whose floor is one screens
                // statement rather than a reload.
                QString label;
                std::function<void(TVrellinDBForm &)> prepare;
                std::function<void(TVrellinDBForm &)> act;
                bool move = false;
            };
            // A typing gesture: the box is prefilled silently with all but the last letter, and
            // the last letter is typed as the timed act.
            const auto typing = [&](const QByteArray &text, const QString &what) {
                return During { QStringLiteral("search keystroke \"%1\" (%2), by author")
                                    .arg(QString::fromUtf8(text), what),
                    [text](TVrellinDBForm &f) {
                        const QSignalBlocker blocker(f.LabeledEdit1);
                        f.LabeledEdit1.setText(QString::fromUtf8(text.chopped(1)));
                    },
                    [text](TVrellinDBForm &f) { QTest::keyClick(&f.LabeledEdit1, text.back()); } };
            };
            const std::vector<During> gestures {
                typing(onePercent, "~1%"),
                typing(half, "~50%"),
                typing("zqxj", "none"),
                typing(onePercent.left(1) + "_" + onePercent.mid(2), "wildcard"),
                { "Clear",
                    [&](TVrellinDBForm &f) {
                        const QSignalBlocker blocker(f.LabeledEdit1);
                        f.LabeledEdit1.setText(QString::fromUtf8(onePercent));
                    },
                    [](TVrellinDBForm &f) { QTest::mouseClick(&f.Button3, Qt::LeftButton); } },
                { "sort switch to name", [](TVrellinDBForm &) {},
                    [](TVrellinDBForm &f) { QTest::mouseClick(&f.RadioButton2, Qt::LeftButton); } },
                { "Show Color Variants", [](TVrellinDBForm &) {},
                    [](TVrellinDBForm &f) { QTest::mouseClick(&f.Button1, Qt::LeftButton); } },
                { "one wheel step  [engine: screens statement]", [](TVrellinDBForm &) {},
                    [](TVrellinDBForm &f) { wheel(f.DBGrid1.viewport(), 1); }, true },
                { "one arrow key   [engine: screens statement]", [](TVrellinDBForm &) {},
                    [](TVrellinDBForm &f) { QTest::keyClick(&f.DBGrid1, Qt::Key_Down); }, true },
            };
            out << "gestures while the lists are being built (each in a new window, right after "
                   "its first paint):\n";
            out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                       .arg("measure", -56)
                       .arg("viewer", 10)
                       .arg("engine", 10)
                       .arg("ratio", 7)
                       .arg("+screens", 10)
                       .arg("ratio", 7);
            double longestWait = 0;
            for (const During &g : gestures) {
                // A reload also runs the new first row's screens statement, which the engine
                // answers by a scan until the screens copy is ready: its floor is shown with it.
                std::vector<double> viewer, floor, withScreens;
                int building = 0;
                for (int r = 0; r < repeats; ++r) {
                    auto f = windowAfterFirstPaint();
                    // Preparing after the first paint means the build has already started when the
                    // prefilled box and the timed act reach the window.
                    g.prepare(*f);
                    // The mask is read before the act, from the row the new window shows first, as
                    // the floor for Show Color Variants needs it.
                    const QByteArray mask
                        = catalogue::normalisedMask(f->SQLQuery1.fieldByName("masksum"));
                    const double ms = timeMs([&] {
                        g.act(*f);
                        repaint(*f);
                    });
                    // Checked once the act has answered: a run counts only if the lists were still
                    // not ready at that point.
                    const bool stillBuilding = !f->TilesetLists1.ready();
                    longestWait = std::max(longestWait,
                        std::chrono::duration<double, std::milli>(
                            f->SQLite3Connection1.turns()->longestWindowWait())
                            .count());
                    f->SnapshotBuild1.stop();
                    QByteArray sql = f->SQLQuery1.sql();
                    catalogue::StatementParams params;
                    // The current row's uid is read before first() moves the cursor. A move's
                    // floor uses the row it moved to, while a reload's extra screens figure uses
                    // the first row.
                    const QByteArray currentUid = f->SQLQuery1.fieldByName("tilesetuid");
                    f->SQLQuery1.first();
                    const QByteArray firstUid = f->SQLQuery1.fieldByName("tilesetuid");
                    // A move's floor is the screens statement for the row moved to. A reload keeps
                    // the window's SQL and rebuilds its parameters from the box text or the mask,
                    // whichever placeholder the SQL holds; any other SQL runs unbound.
                    if (g.move) {
                        sql = catalogue::kScreensSelect;
                        params = catalogue::screensStatement(currentUid).params;
                    } else if (sql.contains(":search")) {
                        params = catalogue::searchCondition(f->LabeledEdit1.text().toUtf8()).params;
                    } else if (sql.contains(":mask")) {
                        params = catalogue::maskMatch(mask).params;
                    }
                    f.reset();
                    if (!stillBuilding)
                        continue;
                    ++building;
                    viewer.push_back(ms);
                    // Reloads are floored at their first 256 rows and moves at the whole screens
                    // statement. A reload's second figure adds the screens statement of its new
                    // first row, while a move's equals its first.
                    floor.push_back(timeMs([&] { engine.run(sql, params, g.move ? -1 : 256); }));
                    withScreens.push_back(floor.back()
                        + (g.move ? 0.0 : timeMs([&] {
                              engine.run(catalogue::kScreensSelect,
                                  catalogue::screensStatement(firstUid).params);
                          })));
                }
                // A gesture with no run during the build prints its label and a note instead of
                // figures, which also keeps the medians away from empty vectors.
                if (viewer.empty()) {
                    out << QStringLiteral("%1 (lists ready before it answered in every run)\n")
                               .arg(g.label, -56);
                    continue;
                }
                out << QStringLiteral("%1 %2 %3 %4 %5 %6  (%7 of %8 runs during the build)\n")
                           .arg(g.label, -56)
                           .arg(medianMs(viewer), 10, 'f', 2)
                           .arg(medianMs(floor), 10, 'f', 2)
                           .arg(medianMs(viewer) / medianMs(floor), 7, 'f', 3)
                           .arg(medianMs(withScreens), 10, 'f', 2)
                           .arg(medianMs(viewer) / medianMs(withScreens), 7, 'f', 3)
                           .arg(building)
                           .arg(repeats);
                out.flush();
            }
            out << QStringLiteral("the window's longest wait for a step of the build to end, over "
                                  "all these gestures: %1 ms\n\n")
                       .arg(longestWait, 0, 'f', 2);
        }
        QDir::setCurrent(oldCwd);
    }
    int pictures = 0;
    // The picture benchmark runs only for a positive row count, after all sizes, with the working
    // directory already restored.
    if (const int pictureRows = parser.value(picturesOption).toInt(); pictureRows > 0)
        pictures = picturebench::run(out, pictureRows, repeats);
    out << "dialogs that opened (should be 0): " << dialogs << "\n";
    // Any dialog, or a picture benchmark whose decodes ahead held more than their budget, makes
    // the exit status 1.
    return dialogs == 0 && pictures == 0 ? 0 : 1;
}
