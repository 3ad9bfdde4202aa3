/*
 * Builds the row source for a tileset listing from a shared snapshot. ListSource walks one
 * precomputed order and hands out rows in batches, filtered by an optional match function.
 * listRows chooses that filter: none for an unconditioned list, the engine's LIKE on each row for
 * a pattern that is not a plain '%T%' or whose T LIKE reads otherwise, and otherwise a TextSearch
 * that tests rows one by one until more than oneByOne have been tested, then marks every match in
 * a bitmap with a single pass.
 */
#include "catalogue/listsearch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace catalogue {

namespace {

class ListSource : public RowSource
{
public:
    using Match = std::function<bool(std::uint32_t)>;
    ListSource(std::shared_ptr<const ListSnapshot> snapshot, SortOrder order, Match match)
        : mSnapshot(std::move(snapshot))
        , mOrder(mSnapshot->orders[std::size_t(order)])
        , mMatch(std::move(match))
    { }
    std::shared_ptr<const CompactRowStore> store() const override
    {
        return std::shared_ptr<const CompactRowStore>(mSnapshot, &mSnapshot->rows);
    }
    const std::vector<QByteArray> &fieldNames() const override { return mSnapshot->fieldNames; }
    const std::vector<std::uint32_t> *allRows() const override
    {
        // An unfiltered source's rows are exactly the whole order; a filtered one has no such
        // list.
        return mMatch ? nullptr : &mOrder;
    }
    bool produce(std::vector<std::uint32_t> &rows, std::size_t wanted) override
    {
        std::size_t added = 0;
        if (!mMatch) {
            // Example: with 1000 rows in the order, mNext at 900 and wanted 256, this copies 100
            // rows.
            const std::size_t take = std::min(wanted, mOrder.size() - mNext);
            rows.insert(rows.end(), mOrder.begin() + std::ptrdiff_t(mNext),
                mOrder.begin() + std::ptrdiff_t(mNext + take));
            mNext += take;
        } else {
            // A batch may test many rows to find wanted matches, and falls short only when the
            // order runs out.
            while (added < wanted && mNext < mOrder.size()) {
                const std::uint32_t row = mOrder[mNext++];
                if (mMatch(row)) {
                    rows.push_back(row);
                    ++added;
                }
            }
        }
        // True while untested rows remain, even if none of them will match.
        return mNext < mOrder.size();
    }

private:
    std::shared_ptr<const ListSnapshot> mSnapshot;
    const std::vector<std::uint32_t> &mOrder;
    Match mMatch;
    std::size_t mNext = 0;
};

void setBit(std::vector<std::uint64_t> &bits, std::size_t row)
{
    bits[row / 64] |= std::uint64_t(1) << (row % 64);
}

bool bitAt(const std::vector<std::uint64_t> &bits, std::size_t row)
{
    return (bits[row / 64] >> (row % 64)) & 1;
}

// A plain text searched for: rows are tested one by one along the order while matches come
// often; past oneByOne rows, one pass over all rows in store order marks the matches, which is
// quicker for a rare text than testing each row where it lies.
struct TextSearch
{
    std::size_t oneByOne = 0;
    std::shared_ptr<const ListSnapshot> s;
    QByteArray pattern;
    QByteArray needle; // folded
    bool names = true; // the author and tileset names, else the masksum
    std::size_t tested = 0;
    std::unique_ptr<std::vector<std::uint64_t>> bits;
    std::string scratch;

    bool rowMatches(std::size_t row)
    {
        if (names) {
            // Names LIKE reads otherwise have no folded text, so both go to the engine's LIKE, and
            // either one matching is enough.
            if (s->odd[row] & ListSnapshot::kNamesOdd)
                return s->like(pattern, row, s->authorColumn, scratch)
                    || s->like(pattern, row, s->nameColumn, scratch);
            const char *from = s->folded.data() + s->foldedStarts[row];
            const std::size_t size = s->foldedStarts[row + 1] - s->foldedStarts[row];
            // A row's folded block holds the author and the name, each followed by a NUL; the
            // needle has no NUL, so a hit cannot span the two.
            return memmem(from, size, needle.constData(), std::size_t(needle.size())) != nullptr;
        }
        const int c = s->maskColumn;
        if (!s->likeable(row, c))
            return false;
        return s->odd[row] & ListSnapshot::kMaskOdd
            ? s->like(pattern, row, c, scratch)
            : containsFolded(upToNul(s->rows.value(row, c)), needle);
    }

    void passOverAll()
    {
        const std::size_t rows = s->rows.rowCount();
        bits = std::make_unique<std::vector<std::uint64_t>>((rows + 63) / 64, 0);
        if (!names) {
            for (std::size_t row = 0; row < rows; ++row) {
                if (rowMatches(row))
                    setBit(*bits, row);
            }
            return;
        }
        // One memmem over the folded names; the rows LIKE reads otherwise ask the engine.
        const char *block = s->folded.data();
        const std::size_t size = s->folded.size();
        const auto &starts = s->foldedStarts;
        std::size_t at = 0;
        std::size_t row = 0;
        while (at < size) {
            const void *hit
                = memmem(block + at, size - at, needle.constData(), std::size_t(needle.size()));
            if (!hit)
                break;
            const std::size_t offset = std::size_t(static_cast<const char *>(hit) - block);
            int steps = 0;
            // Hits come at rising offsets, so row only moves forward: at most seven single steps,
            // then a binary search over the remaining starts.
            while (starts[row + 1] <= offset && ++steps < 8)
                ++row;
            if (starts[row + 1] <= offset)
                row = std::size_t(std::upper_bound(starts.begin() + std::ptrdiff_t(row),
                                      starts.end(), std::uint32_t(offset))
                    - starts.begin() - 1);
            setBit(*bits, row);
            // Searching resumes at the next row's start, so a row with several hits is marked
            // once.
            at = starts[row + 1];
        }
        // Odd rows hold only NULs in the block, so they are tested separately with the engine's
        // LIKE.
        for (std::uint32_t odd : s->oddNameRows) {
            if (rowMatches(odd))
                setBit(*bits, odd);
        }
    }

    bool operator()(std::uint32_t row)
    {
        // The bitmap is built once, on the call that takes the tested count past oneByOne (with 0,
        // the first call), and every later answer is a bit lookup.
        if (!bits && ++tested > oneByOne)
            passOverAll();
        return bits ? bitAt(*bits, row) : rowMatches(row);
    }
};

} // namespace

std::unique_ptr<RowSource> listRows(
    std::shared_ptr<const ListSnapshot> s, const TilesetListing &listing, std::size_t oneByOne)
{
    if (!listing.condition)
        return std::make_unique<ListSource>(s, listing.order, ListSource::Match());

    const bool names = *listing.condition == Condition::Kind::SearchText;
    const QByteArray &pattern = listing.pattern;
    QByteArrayView needle;
    // An empty needle from "%%", or a needle LIKE reads otherwise, falls back to the engine as
    // well.
    if (!plainContainsPattern(pattern, &needle) || needle.isEmpty()
        || !likeReadsAsWritten(needle)) {
        // Wildcards, or characters LIKE reads otherwise: the engine's own LIKE on each row, as
        // the list needs them.
        std::vector<int> columns;
        if (names)
            columns = { s->authorColumn, s->nameColumn };
        else
            columns = { s->maskColumn };
        auto scratch = std::make_shared<std::string>();
        return std::make_unique<ListSource>(
            s, listing.order, [s, pattern, columns, scratch](std::uint32_t row) {
                for (int c : columns) {
                    if (s->like(pattern, row, c, *scratch))
                        return true;
                }
                return false;
            });
    }

    // Held by shared_ptr so that every copy of the lambda shares one counter, bitmap and scratch
    // buffer.
    auto search = std::make_shared<TextSearch>();
    search->s = s;
    search->pattern = pattern;
    // The needle is folded once here; the names were folded when the snapshot was indexed.
    for (char c : needle)
        search->needle += foldAscii(c);
    search->names = names;
    search->oneByOne = oneByOne;
    return std::make_unique<ListSource>(
        s, listing.order, [search](std::uint32_t row) { return (*search)(row); });
}

} // namespace catalogue
