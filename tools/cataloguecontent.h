// The two kinds of catalogue the generator writes; both throw support::Error on failure.
#pragma once

#include "cataloguegenerator.h"

#include <QDir>

namespace catgen {

class CatalogueWriter;

// Rows that show every case the viewer handles, plus drawn tileset and screen pictures saved
// under outDir with the relative paths the rows name.
void writeSampleCatalogue(CatalogueWriter &writer, const QDir &outDir, Summary *summary);

// Rows only, generated from a fixed seed; picture paths name files that are never written.
void writeLargeCatalogue(
    CatalogueWriter &writer, qint64 tilesets, qint64 screensPerTileset, Summary *summary);

} // namespace catgen
