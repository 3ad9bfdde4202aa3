// Moves over a catalogue whose every row has its own 4-megapixel tileset picture and screen
// picture: a move once the neighbours are decoded ahead, a move without decoding ahead, and a
// held Down key at 30 repeats a second.
#include "bench/picturebench.h"

#include "app/vrellindbunit.h"
#include "support/database.h"
#include "tools/cataloguegenerator.h"
#include "views/pictureloader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace picturebench {

namespace {

constexpr QSize kTilesetSize(2048, 2048);
constexpr QSize kScreenSize(2560, 1600);
// Different pictures so that no two neighbours hold the same bytes; each row still has files of
// its own.
constexpr int kDistinctPictures = 4;

double medianOf(std::vector<double> samples)
{
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double timeMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return msSince(timer);
}

// A tile sheet's look: tiles of a few colours, each with fine detail, so that the PNG decoder
// works as on a real sheet (a flat colour would inflate many times faster).
QImage sheet(QSize size, int variant)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int tile = (x / 32) * 7 + (y / 32) * 13 + variant * 5;
            const int detail = ((x * 3) ^ (y * 5)) & 15;
            line[x] = qRgb((tile * 37 + detail) & 255, (tile * 91 + detail * 2) & 255,
                (tile * 53 + (x + y) % 8) & 255);
        }
    }
    return image;
}

void copyBytes(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

void repaint(TVrellinDBForm &form)
{
    form.DBGrid1.viewport()->repaint();
    form.DBGrid2.viewport()->repaint();
    form.imTileset.repaint();
    form.Image1.repaint();
}

void wheel(QWidget *viewport, int steps)
{
    const QPointF pos(10, 10);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, -120 * steps),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &event);
}

// Lets the viewer idle until the decodes ahead have ended (or the time is up).
bool settle(TVrellinDBForm &form, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    // The first idle moment asks for the neighbours; wait for it before asking whether all
    // decodes have ended.
    QCoreApplication::processEvents();
    QThread::msleep(5);
    QCoreApplication::processEvents();
    while (!form.picturesAhead().settled() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return form.picturesAhead().settled();
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

struct HeldKey
{
    int moves = 0;
    double movesPerSecond = 0;
    double meanLagMs = 0;
    double maxLagMs = 0;
    double endLagMs = 0; // how far behind the last key the last move ended
    int ahead = 0; // pictures shown from a decode ahead
};

// Down presses due every 1000/rate ms, each handled as soon as the previous one is done and its
// time has come, as queued key repeats are; between them the viewer is idle and its decodes ahead
// run. The lag of a move is from its key's due time to the end of its repaint.
HeldKey holdDown(TVrellinDBForm &form, int presses, double rate)
{
    HeldKey result;
    const double interval = 1000.0 / rate;
    const int aheadBefore = form.picturesAhead().loadsAhead();
    std::vector<double> lags;
    QElapsedTimer clock;
    clock.start();
    double lastDone = 0;
    for (int i = 0; i < presses; ++i) {
        const double due = i * interval;
        while (msSince(clock) < due) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (msSince(clock) < due - 1)
                QThread::usleep(200);
        }
        QTest::keyClick(&form.DBGrid1, Qt::Key_Down);
        repaint(form);
        lastDone = msSince(clock);
        lags.push_back(lastDone - due);
        // Events that came meanwhile (the decodes' results) are handled before the next key.
        QCoreApplication::processEvents();
    }
    result.moves = presses;
    result.movesPerSecond = presses / (lastDone / 1000.0);
    result.meanLagMs = std::accumulate(lags.begin(), lags.end(), 0.0) / double(lags.size());
    result.maxLagMs = *std::max_element(lags.begin(), lags.end());
    result.endLagMs = lags.back();
    result.ahead = form.picturesAhead().loadsAhead() - aheadBefore;
    return result;
}

} // namespace

int run(QTextStream &out, int rows, int repeats)
{
    QTemporaryDir dir;
    catgen::Options options;
    options.outDir = dir.path();
    options.tilesets = rows;
    options.screensPerTileset = 1;
    QString error;
    if (!catgen::generate(options, nullptr, &error)) {
        out << "generation failed: " << error << "\n";
        return 1;
    }
    out << "== " << rows << " tilesets, each with its own " << kTilesetSize.width() << " x "
        << kTilesetSize.height() << " tileset and " << kScreenSize.width() << " x "
        << kScreenSize.height() << " screen PNG ==\n";
    out.flush();
    QByteArray tilesets[kDistinctPictures], screens[kDistinctPictures];
    for (int v = 0; v < kDistinctPictures; ++v) {
        QBuffer buffer(&tilesets[v]);
        buffer.open(QIODevice::WriteOnly);
        sheet(kTilesetSize, v).save(&buffer, "png");
        QBuffer screenBuffer(&screens[v]);
        screenBuffer.open(QIODevice::WriteOnly);
        sheet(kScreenSize, v + kDistinctPictures).save(&screenBuffer, "png");
    }
    QDir(dir.path()).mkdir(QStringLiteral("pictures"));
    for (int row = 1; row <= rows; ++row) {
        copyBytes(tilesets[row % kDistinctPictures],
            dir.filePath(QStringLiteral("pictures/t%1.png").arg(row)));
        copyBytes(screens[row % kDistinctPictures],
            dir.filePath(QStringLiteral("pictures/s%1.png").arg(row)));
    }
    support::execute(dir.filePath("tarsklevels.db"),
        "update tilesets set filename = 'pictures/t' || (1 + (rowid - 1) % "
            + QByteArray::number(rows)
            + ") || '.png';"
              "update screens set path = 'pictures/s' || (1 + (rowid - 1) % "
            + QByteArray::number(rows) + ") || '.png';");

    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    std::vector<double> decodes;
    for (int r = 0; r < repeats; ++r)
        decodes.push_back(timeMs([] {
            views::loadPicture("pictures/t1.png");
            views::loadPicture("pictures/s1.png");
        }));

    int status = 0;
    {
        TVrellinDBForm form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            out << "the window was not shown\n";
        form.DBGrid1.setFocus();
        // The screens copy is built after the first paint; until then the first screens of the
        // next tilesets are not looked up.
        QElapsedTimer built;
        built.start();
        while (
            !form.ScreensCopy1.ready() && !form.ScreensCopy1.givenUp() && built.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        views::DecodeAhead &ahead = form.picturesAhead();

        std::vector<double> readyMoves, readyWheels, coldMoves, coldWheels;
        int readyAhead = 0;
        qint64 mostHeld = 0;
        const int samples = std::max(repeats, 7);
        for (int r = 0; r < samples; ++r) {
            settle(form);
            mostHeld = std::max(mostHeld, ahead.heldBytes());
            const int before = ahead.loadsAhead();
            readyMoves.push_back(timeMs([&] {
                QTest::keyClick(&form.DBGrid1, Qt::Key_Down);
                repaint(form);
            }));
            readyAhead += ahead.loadsAhead() - before;
            settle(form);
            readyWheels.push_back(timeMs([&] {
                wheel(form.DBGrid1.viewport(), 1);
                repaint(form);
            }));
        }
        ahead.setEnabled(false);
        for (int r = 0; r < samples; ++r) {
            QCoreApplication::processEvents();
            coldMoves.push_back(timeMs([&] {
                QTest::keyClick(&form.DBGrid1, Qt::Key_Down);
                repaint(form);
            }));
            coldWheels.push_back(timeMs([&] {
                wheel(form.DBGrid1.viewport(), 1);
                repaint(form);
            }));
        }

        const int presses = std::min(60, rows - 2);
        QTest::keyClick(&form.DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        const HeldKey without = holdDown(form, presses, 30);
        ahead.setEnabled(true);
        QTest::keyClick(&form.DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        settle(form);
        const HeldKey with = holdDown(form, presses, 30);
        mostHeld = std::max(mostHeld, ahead.heldBytes());

        out << QStringLiteral("%1 %2\n").arg("measure", -64).arg("ms", 9);
        const auto line = [&out](const QString &what, double ms) {
            out << QStringLiteral("%1 %2\n").arg(what, -64).arg(ms, 9, 'f', 2);
        };
        line(QStringLiteral("decode of one row's two pictures, read from disk"), medianOf(decodes));
        line(QStringLiteral("arrow key, neighbours decoded ahead  [target 3 ms]"),
            medianOf(readyMoves));
        line(QStringLiteral("wheel step, neighbours decoded ahead"), medianOf(readyWheels));
        line(QStringLiteral("arrow key, nothing decoded ahead"), medianOf(coldMoves));
        line(QStringLiteral("wheel step, nothing decoded ahead"), medianOf(coldWheels));
        out << QStringLiteral("  pictures shown from a decode ahead in the ready moves: %1 of %2\n")
                   .arg(readyAhead)
                   .arg(2 * samples);
        for (const auto &[label, held] : { std::pair { "with decoding ahead", with },
                 std::pair { "without decoding ahead", without } }) {
            out << QStringLiteral("held Down at 30/s, %1  [target 30 moves/s]: %2 moves, %3 "
                                  "moves/s, lag behind the key mean %4 ms, max %5 ms, at the end "
                                  "%6 ms; %7 pictures from a decode ahead\n")
                       .arg(QString::fromLatin1(label))
                       .arg(held.moves)
                       .arg(held.movesPerSecond, 0, 'f', 1)
                       .arg(held.meanLagMs, 0, 'f', 1)
                       .arg(held.maxLagMs, 0, 'f', 1)
                       .arg(held.endLagMs, 0, 'f', 1)
                       .arg(held.ahead);
        }
        out << QStringLiteral("memory held by the decodes ahead: at most %1 MiB seen (budget %2 "
                              "MiB); load average %3\n\n")
                   .arg(double(mostHeld) / 1048576.0, 0, 'f', 1)
                   .arg(double(ahead.budget()) / 1048576.0, 0, 'f', 0)
                   .arg(loadAverage());
        if (mostHeld > ahead.budget())
            status = 1;
    }
    QDir::setCurrent(oldCwd);
    return status;
}

} // namespace picturebench
