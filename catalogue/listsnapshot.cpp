/*
 * Loads the tileset list into memory and prepares it to be filtered and sorted as the engine
 * would. ListScan::start checks the database (UTF-8, ordinary tables, no clashing column, every
 * list statement planned as a plain sort) and prepares the base select. step copies rows in
 * batches, recording each cell's storage class and the numbers in sort columns, and finish hands
 * over the snapshot. indexForSearch then builds the folded name block, and sortedOrder gives a
 * column's row order, keeping scan order among equal values.
 */
#include "catalogue/listsnapshot.h"

#include "base/error.h"
#include "catalogue/planprobes.h"

#include <algorithm>
#include <limits>

using base::Error;

namespace catalogue {

namespace {

// Each row's classes pack two bits per column into a uint16, which six columns fit.
constexpr int kMaxColumns = 6;

ValueClass classOf(int type)
{
    switch (type) {
    case SQLITE_NULL:
        return ValueClass::Null;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return ValueClass::Number;
    case SQLITE_TEXT:
        return ValueClass::Text;
    default:
        return ValueClass::Blob;
    }
}

// Whether every list statement keeps the scan order under its sort, so that a list held in
// memory can repeat it.
bool plainPlans(sqlite3 *db)
{
    // The base select must be the plain scan, and every list statement (with no condition, a
    // search, a mask, or a LIMIT) must be the plain sorted plan.
    if (planOf(db, BASESEL) != scanListPlan())
        return false;
    const Condition search = searchCondition({});
    const Condition mask = maskMatch({});
    for (SortOrder order : kSortOrders) {
        for (const Statement &s : { tilesetStatement(nullptr, order),
                 tilesetStatement(&search, order), tilesetStatement(&mask, order),
                 firstRowsOf(tilesetStatement(nullptr, order), 256) }) {
            if (planOf(db, s.sql) != sortedListPlan())
                return false;
        }
    }
    return true;
}

} // namespace

bool ListSnapshot::like(
    const QByteArray &pattern, std::size_t row, int column, std::string &scratch) const
{
    if (!likeable(row, column))
        return false;
    const QByteArrayView v = upToNul(rows.value(row, column));
    // The value is copied to get a NUL-terminated string for sqlite3_strlike, whose escape
    // argument 0 means no escape character; it returns 0 on a match.
    scratch.assign(v.data(), std::size_t(v.size()));
    return sqlite3_strlike(pattern.constData(), scratch.c_str(), 0) == 0;
}

Number ListSnapshot::numberAt(std::uint32_t row, int column) const
{
    // numbers is ordered by row and then column, because step appends cells in that order, so
    // lower_bound finds a cell in logarithmic time.
    const auto at = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(row, column),
        [](const NumberCell &cell, const std::pair<std::uint32_t, int> &key) {
            return std::make_pair(cell.row, cell.column) < key;
        });
    return at != numbers.end() && at->row == row && at->column == column ? at->value : Number {};
}

std::unique_ptr<ListScan> ListScan::start(sqlite3 *db)
{
    if (rowsOf(db, "pragma encoding") != QByteArrayList { "UTF-8" })
        return nullptr;
    for (const char *table : { "tilesets", "authors" }) {
        // Each name must be an ordinary table that has a rowid, so its entry reads exactly
        // "table:0".
        if (rowsOf(db,
                "select type || ':' || wr from pragma_table_list where schema = 'main' and "
                "name = ?1 collate nocase",
                table)
            != QByteArrayList { "table:0" })
            return nullptr;
        // A column of that name would take the search condition's "authorname" from the list.
        if (rowsOf(db,
                "select count(*) from pragma_table_info(?1) where name = 'authorname' collate "
                "nocase",
                table)
            != QByteArrayList { "0" })
            return nullptr;
    }
    if (!plainPlans(db))
        return nullptr;

    auto scan = std::make_unique<ListScan>();
    auto snapshot = std::make_shared<ListSnapshot>();
    // Whether this engine build never lets LIKE match a blob, recorded for the snapshot's own LIKE
    // checks.
    snapshot->blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, BASESEL, -1, &raw, nullptr);
    // The scan owns the handle before rc is checked, so it is released along with the scan when
    // start throws.
    scan->mScan.reset(raw);
    if (rc != SQLITE_OK)
        throw Error(sqlite3_errmsg(db));
    sqlite3_stmt *stmt = raw;
    const int columns = sqlite3_column_count(stmt);
    if (columns > kMaxColumns)
        return nullptr;
    for (int c = 0; c < columns; ++c)
        snapshot->fieldNames.emplace_back(sqlite3_column_name(stmt, c));
    const auto column = [&snapshot](QByteArrayView name) {
        const auto at = std::find(snapshot->fieldNames.begin(), snapshot->fieldNames.end(), name);
        return at == snapshot->fieldNames.end() ? -1 : int(at - snapshot->fieldNames.begin());
    };
    snapshot->authorColumn = column("authorname");
    snapshot->nameColumn = column("tilesetname");
    snapshot->maskColumn = column("masksum");
    if (snapshot->authorColumn < 0 || snapshot->nameColumn < 0 || snapshot->maskColumn < 0)
        return nullptr;
    scan->mSortsBy.assign(std::size_t(columns), false);
    // Every sort order must name a column of the select; step keeps the numbers of the columns
    // flagged here.
    for (SortOrder order : kSortOrders) {
        const int c = column(sortColumn(order));
        if (c < 0)
            return nullptr;
        snapshot->sortColumns.push_back(c);
        scan->mSortsBy[std::size_t(c)] = true;
    }
    snapshot->rows.reset(columns);
    scan->mBuilding = std::move(snapshot);
    return scan;
}

bool ListScan::step(int wanted)
{
    ListSnapshot &s = *mBuilding;
    sqlite3_stmt *stmt = mScan.get();
    const int columns = s.rows.columnCount();
    // At most wanted rows per call; false means the scan ended and its statement was released.
    for (int n = 0; n < wanted; ++n) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) {
            mScan.reset();
            return false;
        }
        if (rc != SQLITE_ROW)
            throw Error("scan failed");
        const std::size_t row = s.rows.rowCount();
        if (row >= std::numeric_limits<std::uint32_t>::max())
            throw Error("too many rows");
        std::uint16_t classes = 0;
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(stmt, c);
            // Example: Text, Text and Number in columns 0 to 2 pack as 2 | 2<<2 | 1<<4 = 0x1A.
            classes |= std::uint16_t(int(classOf(type)) << (2 * c));
            // Numbers are kept apart only where a list sorts by them.
            if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && mSortsBy[std::size_t(c)]) {
                Number number;
                number.isInteger = type == SQLITE_INTEGER;
                number.integer = sqlite3_column_int64(stmt, c);
                number.real = sqlite3_column_double(stmt, c);
                s.numbers.push_back({ std::uint32_t(row), c, number });
            }
            // Every value, numbers included, is stored in text form; NULL stores an empty value.
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            const std::size_t size = text ? std::size_t(sqlite3_column_bytes(stmt, c)) : 0;
            if (s.rows.textBytes() + size >= std::numeric_limits<std::uint32_t>::max() / 2)
                throw Error("too much text");
            s.rows.appendValue(text ? text : "", size);
        }
        s.classes.push_back(classes);
    }
    return true;
}

std::shared_ptr<ListSnapshot> ListScan::finish()
{
    mScan.reset();
    ListSnapshot &s = *mBuilding;
    // Trims the finished snapshot to its size and hands it off, leaving mBuilding empty.
    s.rows.shrink();
    s.classes.shrink_to_fit();
    s.numbers.shrink_to_fit();
    return std::move(mBuilding);
}

namespace {

// Whether LIKE reads the value byte for byte; plain ASCII, the usual case, needs one pass.
bool readsAsWritten(QByteArrayView v)
{
    // The OR of all bytes stays below 0x80 only for pure ASCII, which needs no further check.
    unsigned char any = 0;
    for (char c : v)
        any |= static_cast<unsigned char>(c);
    return any < 0x80 || likeReadsAsWritten(v);
}

} // namespace

void indexForSearch(ListSnapshot &s, const std::function<void()> &pause)
{
    const std::size_t rows = s.rows.rowCount();
    // One more start than rows, so row r's text spans foldedStarts[r] up to foldedStarts[r+1].
    s.odd.assign(rows, 0);
    s.foldedStarts.resize(rows + 1);
    s.foldedStarts[0] = 0;
    std::size_t bytes = 0;
    // This first pass sizes the block: both names whole plus a NUL after each, an upper bound
    // because values are cut at NULs and odd rows shrink.
    for (std::size_t row = 0; row < rows; ++row)
        bytes += std::size_t(s.rows.value(row, s.authorColumn).size())
            + std::size_t(s.rows.value(row, s.nameColumn).size()) + 2;
    s.folded.resize(bytes);
    char *out = s.folded.data();
    std::size_t at = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        // pause runs every 65536 rows: at row 65535, 131071, and so on.
        if ((row & 0xFFFF) == 0xFFFF)
            pause();
        const std::size_t start = at;
        bool namesOdd = false;
        for (int c : { s.authorColumn, s.nameColumn }) {
            if (s.likeable(row, c)) {
                const QByteArrayView v = upToNul(s.rows.value(row, c));
                if (!readsAsWritten(v))
                    namesOdd = true;
                for (char ch : v)
                    out[at++] = foldAscii(ch);
            }
            // The NUL separates author from name even when a cell is not likeable.
            out[at++] = '\0';
        }
        // A row with either name read otherwise is rewound to two NULs and listed separately, so
        // the block search never finds it and LIKE decides.
        if (namesOdd) {
            s.odd[row] |= ListSnapshot::kNamesOdd;
            s.oddNameRows.push_back(std::uint32_t(row));
            at = start;
            out[at++] = '\0';
            out[at++] = '\0';
        }
        if (s.likeable(row, s.maskColumn)
            && !readsAsWritten(upToNul(s.rows.value(row, s.maskColumn))))
            s.odd[row] |= ListSnapshot::kMaskOdd;
        // Example: with both cells likeable, author "Ann" and name "Tiles" in row 0 give
        // "ann\0tiles\0", so foldedStarts[1] is 10.
        s.foldedStarts[row + 1] = std::uint32_t(at);
    }
    s.folded.resize(at);
    s.folded.shrink_to_fit();
}

namespace {

// A value's first 32 bytes as four big-endian numbers, in the order the full comparison gives:
// for text ASCII-folded and cut at the first NUL (where the engine's NOCASE stops comparing),
// for a blob as they are. Keys that differ order their rows; equal keys of two values that fit
// whole in them (no NUL, at most 32 bytes) are equal values; other equal keys ask the full
// comparison. Most names fit whole.
constexpr int kKeyWords = 4;
struct SortKey
{
    std::uint64_t words[kKeyWords] = {};
    std::uint32_t row = 0;
    ValueClass valueClass = ValueClass::Null;
    // whole stays true for nulls, which all compare equal.
    bool whole = true;
};

SortKey sortKey(const ListSnapshot &s, std::uint32_t row, int column)
{
    SortKey key;
    key.row = row;
    key.valueClass = s.classAt(row, column);
    if (key.valueClass == ValueClass::Null)
        return key;
    if (key.valueClass == ValueClass::Number) {
        // Numbers leave every word zero and are never whole, so ties among them always reach
        // compareNumbers.
        key.whole = false;
        return key;
    }
    const QByteArrayView v = s.rows.value(row, column);
    const bool text = key.valueClass == ValueClass::Text;
    unsigned char bytes[8 * kKeyWords] = {};
    bool cut = false;
    for (qsizetype i = 0; i < std::min<qsizetype>(v.size(), 8 * kKeyWords); ++i) {
        // Text stops at its first NUL and leaves the rest zero; a blob keeps its NUL bytes.
        if (v[i] == '\0')
            cut = true;
        if (cut && text)
            break;
        bytes[i] = static_cast<unsigned char>(text ? foldAscii(v[i]) : v[i]);
    }
    for (int w = 0; w < kKeyWords; ++w) {
        // Bytes are packed big-endian, so comparing words as integers orders them as comparing the
        // bytes would.
        for (int i = 0; i < 8; ++i)
            key.words[w] = (key.words[w] << 8) | bytes[8 * w + i];
    }
    // Example: "Tiles" is whole; a 40-byte name, or one holding a NUL, is not, so a tie on its key
    // goes to compareNocase.
    key.whole = !cut && v.size() <= 8 * kKeyWords && !v.contains('\0');
    return key;
}

} // namespace

std::vector<std::uint32_t> sortedOrder(
    const ListSnapshot &s, int column, const std::function<void()> &pause)
{
    const std::size_t rows = s.rows.rowCount();
    std::vector<SortKey> keys(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        if ((row & 0xFFFF) == 0xFFFF)
            pause();
        // Keys are built up front so that most comparisons look only at four words.
        keys[row] = sortKey(s, std::uint32_t(row), column);
    }
    std::uint32_t compared = 0;
    // stable_sort keeps rows with equal values in row order, which is the scan order the plain
    // plans keep under their sort.
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey &a, const SortKey &b) {
        if ((++compared & 0x3FFF) == 0)
            pause();
        if (a.valueClass != b.valueClass)
            return a.valueClass < b.valueClass;
        for (int w = 0; w < kKeyWords; ++w) {
            if (a.words[w] != b.words[w])
                return a.words[w] < b.words[w];
        }
        // Equal words on two whole keys mean equal values, so neither comes first.
        if (a.whole && b.whole)
            return false;
        switch (a.valueClass) {
        case ValueClass::Null:
            return false;
        case ValueClass::Number:
            return compareNumbers(s.numberAt(a.row, column), s.numberAt(b.row, column)) < 0;
        case ValueClass::Text:
            return compareNocase(s.rows.value(a.row, column), s.rows.value(b.row, column)) < 0;
        case ValueClass::Blob:
            return compareBinary(s.rows.value(a.row, column), s.rows.value(b.row, column)) < 0;
        }
        return false;
    });
    std::vector<std::uint32_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i)
        order[i] = keys[i].row;
    return order;
}

} // namespace catalogue
