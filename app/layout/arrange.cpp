#include "app/layout/arrange.h"

#include "widgets/labelededit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace layout {

QWidget &control(const QWidget &window, const char *name)
{
    auto *found
        = window.findChild<QWidget *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (!found)
        throw std::logic_error(std::string("the window has no control \"") + name + '"');
    return *found;
}

namespace {

// The controls whose size follows the font: the edit boxes take their height from it, the radio
// buttons, "Sort:" and the caption labels their size from their text.
void placeFontSized(QWidget &window, qreal dpi)
{
    const auto s = [dpi](int length) { return scaled(length, dpi); };
    for (const Placement &p : kPlacements) {
        QWidget &c = control(window, p.name);
        if (p.sizing == Sizing::FontHeight) {
            c.setGeometry(s(p.left), s(p.top), s(p.width), c.sizeHint().height());
            if (auto *edit = qobject_cast<widgets::LabeledEdit *>(&c))
                edit->placeLabel();
        } else if (p.sizing == Sizing::Text) {
            c.setGeometry(QRect(QPoint(s(p.left), s(p.top)), c.sizeHint()));
        }
    }
}

// Whether any two of the window's visible controls share a pixel.
bool controlsOverlap(const QWidget &window)
{
    std::vector<QRect> rects;
    for (const QWidget *c : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!c->isWindow() && c->isVisibleTo(&window))
            rects.push_back(c->geometry());
    }
    return anyOverlap(rects);
}

} // namespace

qreal screenDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

std::vector<widgets::GridColumn> gridColumns(std::span<const Column> table, qreal dpi)
{
    std::vector<widgets::GridColumn> columns;
    for (const Column &c : table)
        columns.push_back({ c.field, c.width < 0 ? -1 : scaled(c.width, dpi) });
    return columns;
}

void arrange(QWidget &window, qreal dpi)
{
    const auto s = [dpi](int length) { return scaled(length, dpi); };
    window.resize(s(kClientSize.width()), s(kClientSize.height()));
    for (const Placement &p : kPlacements) {
        if (p.sizing == Sizing::Fixed)
            control(window, p.name).setGeometry(s(p.left), s(p.top), s(p.width), s(p.height));
    }
    // The slots between the controls were measured with Arial's metrics. Where the installed
    // fonts set the self-sized texts wider, the window's font shrinks until they fit.
    // The last font tried is the one chosen, so the window is left in it and placed for it.
    fittingFont(windowFont(), [&window, dpi](const QFont &font) {
        window.setFont(font);
        placeFontSized(window, dpi);
        return !controlsOverlap(window);
    });
}

void centreOnScreen(QWidget &window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

} // namespace layout
