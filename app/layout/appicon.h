// The application icon, from the same artwork the desktop shows: the PNGs rendered from
// vrellindb.svg at build time.
#pragma once

#include <QIcon>

namespace layout {

inline constexpr int kIconSizes[] = { 16, 32, 48, 64, 128, 256 };

QIcon appIcon();

} // namespace layout
