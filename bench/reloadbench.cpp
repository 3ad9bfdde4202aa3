// Measures what a user waits for on large catalogues: start-up, a reload per keystroke, colour
// variants and a wheel step, each against the SQLite engine's own time for the same statement
// (prepare, bind, step every row reading every column as text), plus peak memory.
#include "app/errorreport.h"
#include "app/vrellindbunit.h"
#include "tools/cataloguegenerator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWheelEvent>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <vector>

namespace {

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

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

// The floor: the same statement on its own connection, every column of every row read as text.
struct Engine
{
    sqlite3 *db = nullptr;
    explicit Engine(const QString &path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~Engine()
    {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    qint64 run(const QByteArray &sql, const QByteArray &param, const QByteArray &value)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (!param.isEmpty()) {
            const int index = sqlite3_bind_parameter_index(stmt, param.constData());
            sqlite3_bind_text(stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        const int columns = sqlite3_column_count(stmt);
        qint64 rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                sqlite3_column_text(stmt, c);
                sqlite3_column_bytes(stmt, c);
            }
        }
        sqlite3_finalize(stmt);
        return rows;
    }
};

// The search text whose share of the catalogue is nearest the target, judged on a sample of
// rows: candidates are the two- and three-letter runs found in the sample's names.
QByteArray searchTextFor(Engine &engine, double share)
{
    std::vector<QByteArray> names;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(engine.db,
        "select lower(coalesce(authors.name, '') || char(1) || "
        "coalesce(tilesetname, '')) from tilesets left join authors on "
        "tilesets.author_uid = authors.uid limit 20000",
        -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    std::set<QByteArray> candidates;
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
    double bestDistance = 2;
    for (const QByteArray &c : candidates) {
        const auto hits = std::count_if(
            names.begin(), names.end(), [&c](const QByteArray &n) { return n.contains(c); });
        const double distance = std::abs(double(hits) / double(names.size()) - share);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

void wheel(widgets::DBGrid &grid, int steps)
{
    QWidget *viewport = grid.viewport();
    const QPointF pos(10, 10);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, -120 * steps),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

struct Row
{
    QString what;
    double viewerMs;
    double engineMs; // < 0: no engine figure
    qint64 rows;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    app::installErrorReport();

    std::vector<qint64> sizes { 10'000, 100'000, 1'000'000 };
    int repeats = 5;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--sizes") {
            sizes.clear();
            for (const QString &s : args[i + 1].split(','))
                sizes.push_back(s.toLongLong());
        } else if (args[i] == "--repeats") {
            repeats = std::max(1, args[i + 1].toInt());
        }
    }

    // A benchmark must not hang on a dialog: any that opens is counted and closed.
    int dialogs = 0;
    QTimer dialogCloser;
    QObject::connect(&dialogCloser, &QTimer::timeout, [&dialogs] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    dialogCloser.start(20);

    QTextStream out(stdout);
    const long baseRss = statusKb("VmRSS:");
    out << "VrellinDB Viewer reload benchmark: medians of " << repeats
        << " runs, milliseconds; ratio = viewer / engine\n";
    out << "empty process RSS: " << baseRss / 1024.0 << " MiB\n\n";

    for (qint64 size : sizes) {
        QTemporaryDir dir;
        catgen::Options options;
        options.outDir = dir.path();
        options.tilesets = size;
        options.screensPerTileset = 1;
        QString error;
        QElapsedTimer generation;
        generation.start();
        if (!catgen::generate(options, nullptr, &error)) {
            out << "generation failed: " << error << "\n";
            return 1;
        }
        out << "== " << size << " tilesets (generated in " << generation.elapsed() / 1000.0
            << " s, " << QFileInfo(dir.filePath("tarsklevels.db")).size() / (1024.0 * 1024.0)
            << " MiB) ==\n";
        out.flush();

        // Every tileset and screen gets a real picture, so each step decodes as a user's would.
        QImage tileset(384, 192, QImage::Format_RGB32);
        tileset.fill(QColor(0x40, 0x5A, 0x64));
        tileset.save(dir.filePath("tileset.png"));
        QImage screen(1200, 480, QImage::Format_RGB32);
        screen.fill(QColor(0x33, 0x47, 0x4F));
        screen.save(dir.filePath("screen.png"));
        {
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(dir.filePath("tarsklevels.db")).constData(), &db);
            sqlite3_exec(db,
                "update tilesets set filename = 'tileset.png' where filename <> '';"
                "update screens set path = 'screen.png';",
                nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }

        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        auto engineHolder = std::make_unique<Engine>(dir.filePath("tarsklevels.db"));
        Engine &engine = *engineHolder;
        const QByteArray onePercent = searchTextFor(engine, 0.01);
        const QByteArray half = searchTextFor(engine, 0.5);

        std::vector<Row> rows;
        double updatesMs = 0;
        std::vector<double> startup;
        const long rssBeforeWindow = statusKb("VmRSS:");
        long rssAfterWindow = 0;
        std::size_t textBytes = 0;
        std::vector<double> toEnd;
        for (int r = 0; r < repeats; ++r) {
            std::unique_ptr<TVrellinDBForm> form;
            startup.push_back(timeMs([&] { form = std::make_unique<TVrellinDBForm>(); }));
            // Ctrl+End brings the whole list into memory.
            toEnd.push_back(timeMs([&] { form->SQLQuery1.last(); }));
            if (r == 0) {
                rssAfterWindow = statusKb("VmRSS:");
                textBytes = form->SQLQuery1.textBytes();
            }
        }
        rows.push_back({ "start-up (window, whole list, first row)", medianMs(startup), -1, size });
        rows.push_back({ "then Ctrl+End: every row into memory", medianMs(toEnd), -1, size });

        auto formHolder = std::make_unique<TVrellinDBForm>();
        TVrellinDBForm &form = *formHolder;
        form.show();
        QCoreApplication::processEvents();
        const auto reload = [&](const QByteArray &text, bool byName, const QString &label) {
            const QSignalBlocker a(form.RadioButton1), b(form.RadioButton2), c(form.LabeledEdit1);
            form.RadioButton1.setChecked(!byName);
            form.RadioButton2.setChecked(byName);
            form.LabeledEdit1.setText(QString::fromUtf8(text));
            std::vector<double> viewer, floor;
            qint64 matched = 0;
            for (int r = 0; r < repeats; ++r) {
                viewer.push_back(timeMs([&] { form.FilterGridDefault(); }));
                const QByteArray sql = form.SQLQuery1.sql();
                floor.push_back(timeMs([&] {
                    matched = engine.run(
                        sql, text.isEmpty() ? QByteArray() : ":search", "%" + text + "%");
                }));
            }
            rows.push_back({ label, medianMs(viewer), medianMs(floor), matched });
        };
        for (bool byName : { false, true }) {
            const QString order = byName ? "by name" : "by author";
            reload(onePercent, byName,
                QStringLiteral("reload, search \"%1\" (~1%), %2").arg(onePercent, order));
            reload(
                half, byName, QStringLiteral("reload, search \"%1\" (~50%), %2").arg(half, order));
            reload(QByteArray(), byName, QStringLiteral("reload, whole catalogue, %1").arg(order));
        }

        {
            // The list on its own, without a window: the data layer's share of a reload.
            catalogue::Connection connection("SQLite3Connection1");
            catalogue::Transaction transaction("SQLTransaction1");
            catalogue::Query query("SQLQuery1");
            connection.setDatabaseName("tarsklevels.db");
            transaction.setDatabase(&connection);
            query.setTransaction(&transaction);
            query.setSql(QByteArray(BASESEL) + ORDERAUTHOR);
            std::vector<double> viewer, floor;
            qint64 matched = 0;
            for (int r = 0; r < repeats; ++r) {
                query.close();
                viewer.push_back(timeMs([&] { query.open(); }));
                floor.push_back(timeMs([&] { matched = engine.run(query.sql(), {}, {}); }));
            }
            rows.push_back({ "  of which the list alone (no window), by author", medianMs(viewer),
                medianMs(floor), matched });

            std::vector<double> chain;
            for (int r = 0; r < repeats; ++r)
                chain.push_back(
                    timeMs([&] { form.DataSource1DataChange(&form.DataSource1, nullptr); }));
            updatesMs = medianMs(chain);
            rows.push_back(
                { "  of which the first row's updates (pictures, screens)", updatesMs, -1, 1 });
        }

        {
            // Back to the whole catalogue by author, then the first row's colour variants.
            reload(QByteArray(), false, QStringLiteral("reload, whole catalogue, by author"));
            rows.pop_back();
            const QByteArray mask
                = catalogue::normalisedMask(form.SQLQuery1.fieldByName("masksum"));
            std::vector<double> viewer, floor;
            qint64 matched = 0;
            for (int r = 0; r < repeats; ++r) {
                reload(QByteArray(), false, QString());
                rows.pop_back();
                viewer.push_back(timeMs([&] { form.Button1Click(&form.Button1); }));
                const QByteArray sql = form.SQLQuery1.sql();
                floor.push_back(
                    timeMs([&] { matched = engine.run(sql, ":mask", "%" + mask + "%"); }));
            }
            rows.push_back({ "Show Color Variants", medianMs(viewer), medianMs(floor), matched });
        }

        {
            reload(QByteArray(), false, QString());
            rows.pop_back();
            std::vector<double> steps;
            for (int r = 0; r < std::max(repeats, 20); ++r)
                steps.push_back(timeMs([&] { wheel(form.DBGrid1, r % 2 ? -1 : 1); }));
            rows.push_back({ "one wheel step in the tileset list", medianMs(steps), -1, 1 });
        }
        const long peak = statusKb("VmHWM:");

        {
            // The same step when the catalogue indexes screens by tileset (the viewer never
            // writes a catalogue; the benchmark adds the index to its own copy).
            formHolder.reset();
            engineHolder.reset();
            sqlite3 *db = nullptr;
            sqlite3_open("tarsklevels.db", &db);
            sqlite3_exec(db,
                "create index if not exists screens_by_tileset on screens(tileset_uid)", nullptr,
                nullptr, nullptr);
            sqlite3_close(db);
            TVrellinDBForm indexed;
            indexed.show();
            QCoreApplication::processEvents();
            std::vector<double> steps;
            for (int r = 0; r < std::max(repeats, 20); ++r)
                steps.push_back(timeMs([&] { wheel(indexed.DBGrid1, r % 2 ? -1 : 1); }));
            rows.push_back(
                { "one wheel step, screens indexed by tileset", medianMs(steps), -1, 1 });
        }

        // The last column leaves out the first row's updates (its pictures and screens), which
        // every reload runs once whatever the list's size.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg("measure", -52)
                   .arg("rows", 9)
                   .arg("viewer", 10)
                   .arg("engine", 10)
                   .arg("ratio", 7)
                   .arg("list ratio", 11);
        for (const Row &row : rows) {
            out << QStringLiteral("%1 %2 %3 ")
                       .arg(row.what, -52)
                       .arg(row.rows, 9)
                       .arg(row.viewerMs, 10, 'f', 2);
            if (row.engineMs >= 0) {
                out << QStringLiteral("%1 %2")
                           .arg(row.engineMs, 10, 'f', 2)
                           .arg(row.viewerMs / row.engineMs, 7, 'f', 3);
                if (!row.what.startsWith(QLatin1Char(' ')))
                    out << QStringLiteral(" %1").arg(
                        (row.viewerMs - updatesMs) / row.engineMs, 11, 'f', 3);
            }
            out << "\n";
        }
        out << QStringLiteral("memory: text of the rows %1 MiB; window with the whole list adds "
                              "%2 MiB (%3 x the text); peak RSS so far %4 MiB\n\n")
                   .arg(textBytes / 1048576.0, 0, 'f', 1)
                   .arg((rssAfterWindow - rssBeforeWindow) / 1024.0, 0, 'f', 1)
                   .arg(textBytes ? (rssAfterWindow - rssBeforeWindow) * 1024.0 / double(textBytes)
                                  : 0.0,
                       0, 'f', 2)
                   .arg(peak / 1024.0, 0, 'f', 1);
        out.flush();
        QDir::setCurrent(oldCwd);
    }
    out << "dialogs that opened (should be 0): " << dialogs << "\n";
    return dialogs == 0 ? 0 : 1;
}
