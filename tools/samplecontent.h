// The sample catalogue's rows, read from the JSON the generator embeds; a broken file throws.
#pragma once

#include "tileart.h"

#include <QByteArray>
#include <QtGlobal>

#include <string>
#include <vector>

namespace catgen {

enum class MaskEnding
{
    CrLf,
    Bare,
    Null
};

struct SampleScreen
{
    std::string name;
    std::string path;
};

struct SampleTileset
{
    qint64 uid = 0;
    qint64 authorUid = 0;
    std::string name;
    std::string filename; // empty: the tileset has no picture
    int design = 0; // colour variants of one design share it and differ in theme only
    Theme theme {};
    MaskEnding ending = MaskEnding::CrLf;
    std::vector<SampleScreen> screens;
};

struct SampleAuthor
{
    qint64 uid = 0;
    std::string name;
};

struct SampleContent
{
    std::vector<SampleAuthor> authors;
    std::vector<SampleTileset> tilesets;
};

// Reads the whole document before anything is written, so a broken one never yields half a
// catalogue; throws support::Error naming the first bad field.
SampleContent parseSampleContent(const QByteArray &json);

// The rows built into the generator.
SampleContent builtInSampleContent();

} // namespace catgen
