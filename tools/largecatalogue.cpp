/*
 * Fills a synthetic catalogue of a requested size: authors first, then tilesets, then screens.
 * Each section has its own fixed-seed Rng, so one section's draws never shift another's, and the
 * same counts always give the same rows. Names are assembled from word and syllable lists and
 * redrawn until their length fits. Tilesets come in runs of colour variants that share a base
 * name, a masksum and usually an author. A small share of rows carries odd data: case-swapped
 * duplicate author names, author uids with no author or none at all, missing filenames, masksums
 * with and without a CRLF ending, and NULL masksums.
 */
#include "cataloguecontent.h"

#include "cataloguewriter.h"
#include "rng.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace catgen {

namespace {

constexpr std::uint64_t kAuthorSeed = 0xA07B0125ULL;
constexpr std::uint64_t kTilesetSeed = 0x711E5E75ULL;
constexpr std::uint64_t kScreenSeed = 0x5C12EE25ULL;
constexpr qint64 kMaxAuthors = 4000;

// N comes from the array type, so a word list can grow without touching its callers.
template <std::size_t N> const char *pick(Rng &rng, const char *const (&words)[N])
{
    return words[rng.below(int(N))];
}

const char *const kSyllables[] = { "ka", "ri", "to", "mi", "sa", "ven", "dor", "el", "an", "tha",
    "lo", "qu", "zen", "bra", "mor", "fi", "ne", "ul", "gar", "is", "yo", "pe", "ra", "shi", "vo",
    "ta", "len", "ix", "om", "ber", "jo", "ka" };
// Whole UTF-8 sequences, so names never end in half a character.
const char *const kAccented[] = { "ø", "é", "ü", "å", "ñ", "ł", "ž", "ö" };
const char *const kHandles[] = { "Pixel", "Tile", "Moth", "Fox", "Byte", "Grim", "Neon", "Iron",
    "Moss", "Star", "Frost", "Ember", "Quill", "Rune" };

const char *const kAdjectives[] = {
    "Mossy",
    "Sunken",
    "Frozen",
    "Crimson",
    "Hidden",
    "Ancient",
    "Broken",
    "Silent",
    "Golden",
    "Shadow",
    "Crystal",
    "Rusty",
    "Verdant",
    "Molten",
    "Misty",
    "Forgotten",
    "Haunted",
    "Glowing",
    "Windswept",
    "Stormy",
    "Twilight",
    "Emerald",
    "Amber",
    "Iron",
    "Copper",
    "Velvet",
    "Hollow",
    "Lonely",
    "Royal",
    "Wild",
    "Crème",
    "Ørne",
    "Žalia",
    "Ščedro",
    "Fjörd",
};
const char *const kNouns[] = {
    "Ruins",
    "Caves",
    "Keep",
    "Mill",
    "Harbour",
    "Forest",
    "Tundra",
    "Swamp",
    "Foundry",
    "Garden",
    "Shore",
    "Bridge",
    "Outpost",
    "Dungeon",
    "Meadows",
    "Hall",
    "Tower",
    "Citadel",
    "Mines",
    "Temple",
    "Marsh",
    "Canyon",
    "Grotto",
    "Fortress",
    "Village",
    "Peaks",
    "Sewers",
    "Vault",
    "Depths",
    "Rooftops",
    "Labyrinth",
    "Docks",
};
const char *const kOwners[] = { "Kid's", "Miner's", "Giant's", "Witch's", "Baker's", "King's" };
const char *const kVariants[] = { " (Night)", " (Autumn)", " (Winter)", " - Blue", " - Red",
    " (Dusk)", " Alt", " (Retro)", " – Mint" };
const char *const kScreenWords[] = { "Entrance", "Boss Room", "Secret", "Upper Floor", "Cellar",
    "Bridge", "Finale", "Start", "Shortcut", "Vault" };

constexpr char kHexDigits[] = "0123456789abcdef";

// Two 64-bit draws, written four bits at a time from the low end, give 32 lowercase hex digits,
// the length of an MD5 hex digest.
void appendHex(std::string &out, Rng &rng)
{
    for (int half = 0; half < 2; ++half) {
        std::uint64_t bits = rng.next();
        for (int i = 0; i < 16; ++i, bits >>= 4)
            out += kHexDigits[bits & 0xf];
    }
}

void appendNumber(std::string &out, qint64 value, int width)
{
    char buffer[32];
    // %0*lld pads with zeros to width: width 7 turns 42 into 0000042, and width 1 leaves it
    // unpadded. Any qint64 fits the buffer, so the returned length is what was printed.
    const int length = std::snprintf(buffer, sizeof buffer, "%0*lld", width, (long long)value);
    out.append(buffer, std::size_t(length));
}

// The pieces of a name in order: text as it is, a word list one word drawn from it.
void appendPiece(std::string &out, Rng &, char text)
{
    out += text;
}
void appendPiece(std::string &out, Rng &, const char *text)
{
    out += text;
}
template <std::size_t N>
void appendPiece(std::string &out, Rng &rng, const char *const (&words)[N])
{
    out += pick(rng, words);
}
// The fold runs left to right, so the words are drawn in the order they are written.
template <typename... Pieces> void compose(std::string &out, Rng &rng, const Pieces &...pieces)
{
    (appendPiece(out, rng, pieces), ...);
}

void appendCapitalised(std::string &out, const char *syllable)
{
    // Upper-cases a lowercase ASCII first letter by offset, so "dor" becomes "Dor"; every entry in
    // kSyllables starts with one.
    out += char(syllable[0] - 'a' + 'A');
    out += syllable + 1;
}

// Characters rather than bytes, so accented names get the same length limits as plain ones.
int utf8Length(const std::string &text)
{
    int length = 0;
    for (char c : text)
        length += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return length;
}

// Given names with surnames, gamer handles, or lowercase handles with digits, occasionally
// with a non-ASCII letter.
void makeAuthorCandidate(std::string &out, Rng &rng)
{
    out.clear();
    switch (rng.below(3)) {
    case 0: {
        appendCapitalised(out, pick(rng, kSyllables));
        for (int i = rng.range(1, 2); i > 0; --i)
            out += pick(rng, kSyllables);
        out += ' ';
        appendCapitalised(out, pick(rng, kSyllables));
        for (int i = rng.range(1, 3); i > 0; --i)
            out += rng.chance(8) ? pick(rng, kAccented) : pick(rng, kSyllables);
        break;
    }
    case 1:
        out += pick(rng, kHandles);
        out += pick(rng, kHandles);
        if (rng.chance(40))
            appendNumber(out, rng.range(1, 99), 1);
        break;
    default:
        for (int i = rng.range(3, 5); i > 0; --i)
            out += pick(rng, kSyllables);
        out += '_';
        // Width 2 pads only single digits: 7 becomes 07, and 1234 stays 1234.
        appendNumber(out, rng.range(1, 9999), 2);
        break;
    }
}

// 8 to 20 characters, like the handles seen in real catalogues.
void makeAuthorName(std::string &out, Rng &rng)
{
    // A rejected candidate has still consumed draws, so every redraw shifts all the names that
    // follow.
    do
        makeAuthorCandidate(out, rng);
    while (utf8Length(out) < 8 || utf8Length(out) > 20);
}

void makeBaseCandidate(std::string &out, Rng &rng)
{
    out.clear();
    // Cases 0 to 4 each come up one time in ten; the other half of the draws give two adjectives
    // and a noun.
    switch (rng.below(10)) {
    case 0:
        compose(out, rng, "The ", kAdjectives, ' ', kNouns);
        break;
    case 1:
        compose(out, rng, kOwners, ' ', kNouns);
        break;
    case 2:
        compose(out, rng, "The \"", kAdjectives, "\" ", kNouns);
        break;
    case 3:
        compose(out, rng, kAdjectives, ' ', kNouns, " of ", kNouns);
        break;
    case 4:
        // A number from 2 to 12 sits between the noun and the adjective, as in "Mines 7 Silent".
        compose(out, rng, kNouns, ' ');
        appendNumber(out, rng.range(2, 12), 1);
        compose(out, rng, ' ', kAdjectives);
        break;
    default:
        compose(out, rng, kAdjectives, ' ', kAdjectives, ' ', kNouns);
        break;
    }
}

// 10 to 21 characters, leaving room for a variant suffix within about 30.
void makeBaseName(std::string &out, Rng &rng)
{
    do
        makeBaseCandidate(out, rng);
    while (utf8Length(out) < 10 || utf8Length(out) > 21);
}

// Colour variants are runs of consecutive uids sharing a masksum: half are alone, the rest
// have up to five siblings, mostly by the same author.
struct VariantGroup
{
    // Rows still to be written in the current group; zero makes the next row start a new group.
    int remaining = 0;
    // Position of the next row in its group; member 0 keeps the bare base name.
    int member = 0;
    std::string masksum;
    std::string baseName;
    qint64 authorUid = 0;
    // When set, odd members store the masksum without CRLF and even members keep it.
    bool mixedEndings = false;
};

int groupSize(Rng &rng)
{
    // Half the groups are single, a quarter are pairs, 15% are triples and the last 10% hold 4 to
    // 6 tilesets: a roll of 80 gives 3.
    const int roll = rng.below(100);
    if (roll < 50)
        return 1;
    if (roll < 75)
        return 2;
    if (roll < 90)
        return 3;
    return rng.range(4, 6);
}

// One author per 250 tilesets plus ten, capped at kMaxAuthors: 1000 tilesets give 14 authors, a
// million would give 4010 and are capped to 4000, and zero gives none.
qint64 authorCount(qint64 tilesets)
{
    return tilesets == 0 ? 0 : std::min(kMaxAuthors, tilesets / 250 + 10);
}

// The minimum of two draws favours low uids, so a few authors are prolific and most are not.
qint64 pickAuthor(Rng &rng, qint64 authors)
{
    // The two draws sit in separate statements so their order is fixed; with 100 authors, draws 73
    // and 12 give uid 13.
    const auto first = qint64(rng.below64(std::uint64_t(authors)));
    const auto second = qint64(rng.below64(std::uint64_t(authors)));
    return 1 + std::min(first, second);
}

} // namespace

void writeLargeCatalogue(
    CatalogueWriter &writer, qint64 tilesets, qint64 screensPerTileset, Summary *summary)
{
    const qint64 authors = authorCount(tilesets);
    {
        Rng rng(kAuthorSeed);
        std::string name;
        std::string previous;
        for (qint64 uid = 1; uid <= authors; ++uid) {
            makeAuthorName(name, rng);
            // Every so often a name that differs from the previous one only in letter case.
            if (uid % 50 == 0) {
                name = previous;
                for (char &c : name)
                    if (c >= 'A' && c <= 'Z')
                        c = char(c - 'A' + 'a');
                    else if (c >= 'a' && c <= 'z')
                        c = char(c - 'a' + 'A');
            }
            writer.addAuthor(uid, name);
            previous = name;
        }
        summary->authors = authors;
    }

    {
        Rng rng(kTilesetSeed);
        VariantGroup group;
        std::string name;
        std::string filename;
        std::string checksum;
        std::string masksum;
        for (qint64 uid = 1; uid <= tilesets; ++uid) {
            // A new group draws its size, masksum, base name, author and ending mix in this order;
            // reordering these draws changes every later row.
            if (group.remaining == 0) {
                group.remaining = groupSize(rng);
                group.member = 0;
                group.masksum.clear();
                appendHex(group.masksum, rng);
                makeBaseName(group.baseName, rng);
                group.authorUid = authors > 0 ? pickAuthor(rng, authors) : 1;
                group.mixedEndings = rng.chance(3);
            }
            --group.remaining;
            const int member = group.member++;

            name = group.baseName;
            if (member > 0)
                name += pick(rng, kVariants);

            std::optional<qint64> authorUid = group.authorUid;
            // Members after the first switch to a freshly picked author 30% of the time.
            if (member > 0 && rng.chance(30))
                authorUid = pickAuthor(rng, authors);
            // About half a percent of rows point past the last author (with 14 authors, uids 15 to
            // 1014), and one in a thousand of the rest gets no author.
            if (rng.chancePerMille(5))
                authorUid = authors + 1 + rng.below(1000); // refers to no author
            else if (rng.chancePerMille(1))
                authorUid.reset();

            filename.clear();
            // One row in a hundred gets no filename; the rest are numbered by uid, as in
            // tilesets/t0000042.png, and are 92% PNG, 5% GIF and 3% BMP.
            if (!rng.chance(1)) {
                filename = "tilesets/t";
                appendNumber(filename, uid, 7);
                const int format = rng.below(100);
                filename += format < 92 ? ".png" : format < 97 ? ".gif" : ".bmp";
            }

            checksum.clear();
            appendHex(checksum, rng);

            masksum = group.masksum;
            // With mixedEndings, members 1, 3 and 5 get the bare masksum; every other row ends in
            // CRLF.
            const bool bare = group.mixedEndings ? member % 2 == 1 : false;
            if (!bare)
                masksum += "\r\n";
            // This draw is made for every row, so later draws do not depend on its outcome.
            const bool nullMask = rng.chancePerMille(1);

            writer.addTileset(
                uid, authorUid, name, filename, checksum, nullMask ? Text::null() : Text(masksum));
        }
        summary->tilesets = tilesets;
    }

    {
        Rng rng(kScreenSeed);
        std::string name;
        std::string path;
        for (qint64 uid = 1; uid <= tilesets; ++uid) {
            // Every tileset gets exactly screensPerTileset screens numbered from 1, including
            // tilesets without a filename.
            for (qint64 n = 1; n <= screensPerTileset; ++n) {
                name.clear();
                // 60% are named like "Level 3-7", from the screen number and a random suffix; the
                // rest take a word, 10% of them followed by a quoted "Hard".
                if (rng.chance(60)) {
                    name = "Level ";
                    appendNumber(name, n, 1);
                    name += '-';
                    appendNumber(name, rng.range(1, 9), 1);
                } else {
                    name = pick(rng, kScreenWords);
                    if (rng.chance(10))
                        name += " \"Hard\"";
                }
                // The zero-padded tileset uid and the screen number make each path unique, as in
                // screens/s0000042-3.png; 85% end in .png.
                path = "screens/s";
                appendNumber(path, uid, 7);
                path += '-';
                appendNumber(path, n, 1);
                path += rng.chance(85) ? ".png" : ".jpg";
                writer.addScreen(uid, name, path);
            }
        }
        // At the caps of 100,000,000 tilesets and 1,000 screens this is 10^11, well inside qint64.
        summary->screens = tilesets * screensPerTileset;
    }
}

} // namespace catgen
