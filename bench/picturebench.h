// The moves of the viewer over 4-megapixel pictures, with and without decoding ahead.
#pragma once

#include <QTextStream>

namespace picturebench {

// Builds a catalogue of `rows` tilesets with pictures of their own and prints the figures;
// non-zero when the decodes ahead held more than their budget.
int run(QTextStream &out, int rows, int repeats);

} // namespace picturebench
