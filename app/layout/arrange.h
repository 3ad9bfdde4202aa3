// Applies the layout table to the window at the screen's DPI: places the controls, sizes the
// grids' columns, shrinks the window's font until the self-sized texts fit, and centres the
// window on the screen.
#pragma once

#include "app/layout/formlayout.h"
#include "widgets/dbgrid.h"

#include <QtGlobal>

#include <span>
#include <vector>

class QWidget;

namespace layout {

// The primary screen's logical DPI; 96 without a screen.
qreal screenDpi();

// The window's control of that name; one the window lacks throws std::logic_error.
QWidget &control(const QWidget &window, const char *name);

// A grid's columns from the table, their widths at the DPI.
std::vector<widgets::GridColumn> gridColumns(std::span<const Column> table, qreal dpi);

// Sizes the window and places every control of the table, found among the window's children
// by its name; a control the table names that the window lacks throws std::logic_error. The
// window's font shrinks until no two controls overlap.
void arrange(QWidget &window, qreal dpi);

// Centres the window's frame on the primary screen's available area.
void centreOnScreen(QWidget &window);

} // namespace layout
