// Every tileset row of the viewer's snapshot, read once and sorted by each order as the engine
// sorts them. The rows are read beside the window on its own connection, inside its one read
// transaction; the two orders are sorted in parallel, on rows nothing changes any more.
#pragma once

#include "catalogue/likerules.h"
#include "catalogue/rowstore.h"
#include "catalogue/sqlite.h"
#include "catalogue/statements.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace catalogue {

struct ListSnapshot
{
    std::vector<QByteArray> fieldNames;
    CompactRowStore rows;
    // Per row, two bits per column (its ValueClass).
    std::vector<std::uint16_t> classes;
    // Per row, whether LIKE reads its names (bit 0) or its masksum (bit 1) otherwise than byte
    // for byte; filled by indexForSearch, with the folded names.
    std::vector<std::uint8_t> odd;
    struct NumberCell
    {
        std::uint32_t row;
        int column;
        Number value;
    };
    std::vector<NumberCell> numbers;
    // The author and tileset names of each row, ASCII-folded, each followed by a NUL.
    std::string folded;
    std::vector<std::uint32_t> foldedStarts;
    std::vector<std::uint32_t> oddNameRows;
    // Per sort order: its column, then every row's position in that order.
    std::vector<int> sortColumns;
    std::vector<std::vector<std::uint32_t>> orders;
    int authorColumn = -1;
    int nameColumn = -1;
    int maskColumn = -1;
    bool blobsNeverMatch = true;

    static constexpr std::uint8_t kNamesOdd = 1;
    static constexpr std::uint8_t kMaskOdd = 2;

    ValueClass classAt(std::size_t row, int column) const
    {
        return ValueClass((classes[row] >> (2 * column)) & 3);
    }
    // Whether LIKE looks at this value at all: NULL never matches, nor (here) a BLOB.
    bool likeable(std::size_t row, int column) const
    {
        const ValueClass c = classAt(row, column);
        return c == ValueClass::Number || c == ValueClass::Text
            || (c == ValueClass::Blob && !blobsNeverMatch);
    }
    // The engine's own LIKE, for patterns with wildcards and for texts it reads otherwise than
    // byte for byte.
    bool like(const QByteArray &pattern, std::size_t row, int column, std::string &scratch) const;
    Number numberAt(std::uint32_t row, int column) const;
};

// Stops a sort that is no longer wanted.
struct BuildStopped
{ };

// Reads the rows a batch at a time; each batch runs in one build turn on the connection.
class ListScan
{
public:
    // Whether this catalogue's lists can be answered from memory; prepares the read when they
    // can, else null. Throws base::Error when the engine fails.
    static std::unique_ptr<ListScan> start(sqlite3 *db);
    // Reads up to `rows` further rows; false once every row is read.
    bool step(int rows);
    // The rows read, ready to be sorted.
    std::shared_ptr<ListSnapshot> finish();

private:
    StatementHandle mScan;
    std::shared_ptr<ListSnapshot> mBuilding;
    std::vector<bool> mSortsBy;
};

// The folded names and the odd flags a search needs; apart from the read, so that it runs beside
// the sorts. `pause` is called now and then; it may throw BuildStopped.
void indexForSearch(ListSnapshot &s, const std::function<void()> &pause);

// Every row's position in the order of `column`. `pause` is called now and then; it may throw
// BuildStopped.
std::vector<std::uint32_t> sortedOrder(
    const ListSnapshot &s, int column, const std::function<void()> &pause);

} // namespace catalogue
