#include "catalogue/tilesetlists.h"

#include "base/error.h"
#include "catalogue/likerules.h"
#include "catalogue/statements.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <string>

using base::Error;

namespace catalogue {

namespace {

constexpr int kMaxColumns = 6;
constexpr int kNamesOddBit = 14;
constexpr int kMaskOddBit = 15;
const QByteArray kSearchParam = ":search";

struct NumberCell
{
    std::uint32_t row;
    int column;
    Number value;
};

std::vector<QByteArray> planOf(sqlite3 *db, const QByteArray &sql)
{
    std::vector<QByteArray> lines;
    const QByteArray explain = "explain query plan " + sql;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, explain.constData(), int(explain.size()), &raw, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(raw);
        return { QByteArray("(fails)") };
    }
    StatementHandle stmt(raw);
    while (sqlite3_step(raw) == SQLITE_ROW)
        lines.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(raw, 3)));
    return lines;
}

QByteArray textOf(sqlite3 *db, const char *sql, const QByteArray &bound = {})
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return "(fails)";
    }
    StatementHandle stmt(raw);
    if (!bound.isNull())
        sqlite3_bind_text(raw, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    QByteArray result;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        result += reinterpret_cast<const char *>(sqlite3_column_text(raw, 0));
        result += '|';
    }
    return result;
}

// The plan every list statement must have: tilesets scanned in rowid order, each author found
// by rowid, the sort done apart.
std::vector<QByteArray> sortedPlan()
{
    return { "SCAN tilesets", "SEARCH authors USING INTEGER PRIMARY KEY (rowid=?) LEFT-JOIN",
        "USE TEMP B-TREE FOR ORDER BY" };
}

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

} // namespace

struct TilesetLists::Snapshot
{
    std::vector<QByteArray> fieldNames;
    CompactRowStore rows;
    // Per row, two bits per column (its ValueClass), and the two "not plain UTF-8" flags.
    std::vector<std::uint16_t> classes;
    std::vector<NumberCell> numbers;
    // The author and tileset names of each row, ASCII-folded, each followed by a NUL.
    std::string folded;
    std::vector<std::uint32_t> foldedStarts;
    std::vector<std::uint32_t> oddNameRows;
    std::vector<std::vector<std::uint32_t>> orders;
    int authorColumn = -1;
    int nameColumn = -1;
    int maskColumn = -1;
    bool blobsNeverMatch = true;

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
    // The engine's own LIKE, for patterns with wildcards and for texts that are not plain UTF-8.
    bool like(const QByteArray &pattern, std::size_t row, int column, std::string &scratch) const
    {
        if (!likeable(row, column))
            return false;
        const QByteArrayView v = upToNul(rows.value(row, column));
        scratch.assign(v.data(), std::size_t(v.size()));
        return sqlite3_strlike(pattern.constData(), scratch.c_str(), 0) == 0;
    }
    Number numberAt(std::uint32_t row, int column) const
    {
        const auto at
            = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(row, column),
                [](const NumberCell &cell, const std::pair<std::uint32_t, int> &key) {
                    return std::make_pair(cell.row, cell.column) < key;
                });
        return at != numbers.end() && at->row == row && at->column == column ? at->value
                                                                             : Number {};
    }
};

namespace {

// The engine's sorter keeps rows with equal keys in the order they reached it (its in-memory
// merge and its merge of spilled runs both take the earlier record on a tie; a LIMIT keeps a
// sequence number beside the key), and a WHERE clause that uses no index keeps the scan order.
// So every list is the scan order, stably sorted by the key, restricted to the matching rows;
// the differential test checks this against the engine, spilled runs and ties included.
std::vector<std::uint32_t> sortedOrder(const TilesetLists::Snapshot &s, int column)
{
    std::vector<std::uint32_t> order(s.rows.rowCount());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&s, column](std::uint32_t a, std::uint32_t b) {
        const ValueClass ca = s.classAt(a, column);
        const ValueClass cb = s.classAt(b, column);
        if (ca != cb)
            return ca < cb;
        switch (ca) {
        case ValueClass::Null:
            return false;
        case ValueClass::Number:
            return compareNumbers(s.numberAt(a, column), s.numberAt(b, column)) < 0;
        case ValueClass::Text:
            return compareNocase(s.rows.value(a, column), s.rows.value(b, column)) < 0;
        case ValueClass::Blob:
            return compareBinary(s.rows.value(a, column), s.rows.value(b, column)) < 0;
        }
        return false;
    });
    return order;
}

class ListSource : public RowSource
{
public:
    using Match = std::function<bool(std::uint32_t)>;
    ListSource(std::shared_ptr<const TilesetLists::Snapshot> snapshot, int order, Match match)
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
        return mMatch ? nullptr : &mOrder;
    }
    bool produce(std::vector<std::uint32_t> &rows, std::size_t wanted) override
    {
        std::size_t added = 0;
        if (!mMatch) {
            const std::size_t take = std::min(wanted, mOrder.size() - mNext);
            rows.insert(rows.end(), mOrder.begin() + std::ptrdiff_t(mNext),
                mOrder.begin() + std::ptrdiff_t(mNext + take));
            mNext += take;
        } else {
            while (added < wanted && mNext < mOrder.size()) {
                const std::uint32_t row = mOrder[mNext++];
                if (mMatch(row)) {
                    rows.push_back(row);
                    ++added;
                }
            }
        }
        return mNext < mOrder.size();
    }

private:
    std::shared_ptr<const TilesetLists::Snapshot> mSnapshot;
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
    std::shared_ptr<const TilesetLists::Snapshot> s;
    QByteArray pattern;
    QByteArray needle; // folded
    bool names = true; // the author and tileset names, else the masksum
    std::size_t tested = 0;
    std::unique_ptr<std::vector<std::uint64_t>> bits;
    std::string scratch;

    bool rowMatches(std::size_t row)
    {
        if (names) {
            if ((s->classes[row] >> kNamesOddBit) & 1)
                return s->like(pattern, row, s->authorColumn, scratch)
                    || s->like(pattern, row, s->nameColumn, scratch);
            const char *from = s->folded.data() + s->foldedStarts[row];
            const std::size_t size = s->foldedStarts[row + 1] - s->foldedStarts[row];
            return memmem(from, size, needle.constData(), std::size_t(needle.size())) != nullptr;
        }
        const int c = s->maskColumn;
        if (!s->likeable(row, c))
            return false;
        return (s->classes[row] >> kMaskOddBit) & 1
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
        // One memmem over the folded names; the rows that are not plain UTF-8 ask the engine.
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
            while (starts[row + 1] <= offset && ++steps < 8)
                ++row;
            if (starts[row + 1] <= offset)
                row = std::size_t(std::upper_bound(starts.begin() + std::ptrdiff_t(row),
                                      starts.end(), std::uint32_t(offset))
                    - starts.begin() - 1);
            setBit(*bits, row);
            at = starts[row + 1];
        }
        for (std::uint32_t odd : s->oddNameRows) {
            if (rowMatches(odd))
                setBit(*bits, odd);
        }
    }

    bool operator()(std::uint32_t row)
    {
        if (!bits && ++tested > oneByOne)
            passOverAll();
        return bits ? bitAt(*bits, row) : rowMatches(row);
    }
};

} // namespace

TilesetLists::TilesetLists(
    Transaction *transaction, QByteArray base, std::vector<QByteArray> orders, std::size_t oneByOne)
    : mTransaction(transaction)
    , mBase(std::move(base))
    , mOrders(std::move(orders))
    , mOneByOne(oneByOne)
{ }

TilesetLists::~TilesetLists()
{
    if (mSorting.valid())
        mSorting.wait();
}

bool TilesetLists::plainPlans()
{
    if (mPlansKnown >= 0)
        return mPlansKnown == 1;
    mPlansKnown = 0;
    Connection &connection = mTransaction->start();
    sqlite3 *db = connection.handle();
    const std::vector<QByteArray> sorted = sortedPlan();
    const std::vector<QByteArray> scan(sorted.begin(), sorted.end() - 1);
    if (planOf(db, mBase) != scan)
        return false;
    const Condition search = searchCondition({});
    const Condition mask = maskMatch({});
    if (search.where != "authorname like :search or tilesetname like :search"
        || mask.where != "masksum like :mask")
        return false;
    for (const QByteArray &order : mOrders) {
        for (const QByteArray &sql : { mBase + order, tilesetStatement(mBase, &search, order).sql,
                 tilesetStatement(mBase, &mask, order).sql,
                 mBase + order + " limit " + QByteArray::number(kFirstRows) }) {
            if (planOf(db, sql) != sorted)
                return false;
        }
    }
    mPlansKnown = 1;
    return true;
}

QByteArray TilesetLists::firstRowsStatement(const QByteArray &sql)
{
    if (mPlansKnown == 0)
        return {};
    QByteArray condition;
    if (orderIndex(sql, &condition) < 0)
        return {};
    const QByteArray limited = sql + " limit " + QByteArray::number(kFirstRows);
    if (mPlansKnown > 0)
        return limited;
    // Only this statement's plan is asked here, so that start-up pays for one look. A plan
    // cannot change within the run's one snapshot, so each statement is asked once.
    auto known = mFirstRowsSorted.find(limited);
    if (known == mFirstRowsSorted.end()) {
        try {
            const bool sorted = planOf(mTransaction->start().handle(), limited) == sortedPlan();
            known = mFirstRowsSorted.emplace(limited, sorted).first;
        } catch (const Error &) {
            return {};
        }
    }
    return known->second ? limited : QByteArray();
}

int TilesetLists::orderIndex(const QByteArray &sql, QByteArray *condition) const
{
    for (std::size_t i = 0; i < mOrders.size(); ++i) {
        const QByteArray &order = mOrders[i];
        if (sql == mBase + order || sql == mBase + ' ' + order) {
            *condition = {};
            return int(i);
        }
        for (const Condition &c : { searchCondition({}), maskMatch({}) }) {
            if (sql == tilesetStatement(mBase, &c, order).sql) {
                *condition = c.params.front().first;
                return int(i);
            }
        }
    }
    return -1;
}

bool TilesetLists::check()
{
    Connection &connection = mTransaction->start();
    sqlite3 *db = connection.handle();
    if (textOf(db, "pragma encoding") != "UTF-8|")
        return false;
    for (const char *table : { "tilesets", "authors" }) {
        if (textOf(db,
                "select type || ':' || wr from pragma_table_list where schema = 'main' and "
                "name = ?1 collate nocase",
                table)
            != "table:0|")
            return false;
        // A column of that name would take the search condition's "authorname" from the list.
        if (textOf(db,
                "select count(*) from pragma_table_info(?1) where name = 'authorname' collate "
                "nocase",
                table)
            != "0|")
            return false;
    }
    if (!plainPlans())
        return false;

    auto snapshot = std::make_shared<Snapshot>();
    snapshot->blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    std::vector<int> sortColumns;
    mScan = connection.prepare(mBase);
    const int columns = sqlite3_column_count(mScan.get());
    if (columns > kMaxColumns)
        return false;
    for (int c = 0; c < columns; ++c)
        snapshot->fieldNames.emplace_back(sqlite3_column_name(mScan.get(), c));
    const auto column = [&snapshot](QByteArrayView name) {
        const auto at = std::find(snapshot->fieldNames.begin(), snapshot->fieldNames.end(), name);
        return at == snapshot->fieldNames.end() ? -1 : int(at - snapshot->fieldNames.begin());
    };
    snapshot->authorColumn = column("authorname");
    snapshot->nameColumn = column("tilesetname");
    snapshot->maskColumn = column("masksum");
    if (snapshot->authorColumn < 0 || snapshot->nameColumn < 0 || snapshot->maskColumn < 0)
        return false;
    const QByteArray prefix = " order by ";
    const QByteArray suffix = " collate nocase asc";
    for (const QByteArray &order : mOrders) {
        if (!order.startsWith(prefix) || !order.endsWith(suffix))
            return false;
        const int c
            = column(order.mid(prefix.size(), order.size() - prefix.size() - suffix.size()));
        if (c < 0)
            return false;
        mSortColumns.push_back(c);
    }
    snapshot->rows.reset(columns);
    snapshot->foldedStarts.push_back(0);
    mBuilding = std::move(snapshot);
    return true;
}

bool TilesetLists::scanSlice(std::chrono::steady_clock::time_point until)
{
    Snapshot &s = *mBuilding;
    sqlite3_stmt *stmt = mScan.get();
    const int columns = s.rows.columnCount();
    // Numbers are kept apart only where a list sorts by them.
    std::vector<bool> sortsBy(std::size_t(columns), false);
    for (int c : mSortColumns)
        sortsBy[std::size_t(c)] = true;
    std::string folded;
    for (int n = 0;; ++n) {
        if ((n & 255) == 255 && std::chrono::steady_clock::now() >= until)
            return true;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw Error("scan failed");
        const std::size_t row = s.rows.rowCount();
        if (row >= std::numeric_limits<std::uint32_t>::max())
            throw Error("too many rows");
        std::uint16_t classes = 0;
        for (int c = 0; c < columns; ++c) {
            const int type = sqlite3_column_type(stmt, c);
            classes |= std::uint16_t(int(classOf(type)) << (2 * c));
            if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && sortsBy[std::size_t(c)]) {
                Number number;
                number.isInteger = type == SQLITE_INTEGER;
                number.integer = sqlite3_column_int64(stmt, c);
                number.real = sqlite3_column_double(stmt, c);
                s.numbers.push_back({ std::uint32_t(row), c, number });
            }
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            const std::size_t size = text ? std::size_t(sqlite3_column_bytes(stmt, c)) : 0;
            if (s.rows.textBytes() + size >= std::numeric_limits<std::uint32_t>::max() / 2)
                throw Error("too much text");
            s.rows.appendValue(text ? text : "", size);
        }
        s.classes.push_back(classes);
        bool namesOdd = false;
        folded.clear();
        for (int c : { s.authorColumn, s.nameColumn }) {
            if (s.likeable(row, c)) {
                const QByteArrayView v = upToNul(s.rows.value(row, c));
                if (!wellFormedUtf8(v))
                    namesOdd = true;
                for (char ch : v)
                    folded += foldAscii(ch);
            }
            folded += '\0';
        }
        if (namesOdd) {
            s.classes.back() |= std::uint16_t(1u << kNamesOddBit);
            s.oddNameRows.push_back(std::uint32_t(row));
            folded.assign(2, '\0');
        }
        if (s.likeable(row, s.maskColumn)
            && !wellFormedUtf8(upToNul(s.rows.value(row, s.maskColumn))))
            s.classes.back() |= std::uint16_t(1u << kMaskOddBit);
        s.folded += folded;
        s.foldedStarts.push_back(std::uint32_t(s.folded.size()));
    }
    mScan.reset();
    s.rows.shrink();
    s.classes.shrink_to_fit();
    s.numbers.shrink_to_fit();
    s.folded.shrink_to_fit();
    s.foldedStarts.shrink_to_fit();
    return false;
}

bool TilesetLists::buildSlice(std::chrono::steady_clock::time_point until)
{
    if (!mSorting.valid()) {
        if (scanSlice(until))
            return true;
        std::shared_ptr<const Snapshot> snapshot = mBuilding;
        // Sorting a million rows takes a good part of a second: it runs beside the window, on
        // rows nothing changes any more.
        mSorting = std::async(std::launch::async, [snapshot, columns = mSortColumns] {
            std::vector<std::vector<std::uint32_t>> orders;
            for (int c : columns)
                orders.push_back(sortedOrder(*snapshot, c));
            return orders;
        });
        return true;
    }
    if (mSorting.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return true;
    mBuilding->orders = mSorting.get();
    mReady = std::move(mBuilding);
#ifdef __GLIBC__
    // The build's temporaries are gone: their pages go back to the system.
    malloc_trim(0);
#endif
    return false;
}

void TilesetLists::abandon()
{
    mScan.reset();
    if (mSorting.valid())
        mSorting.wait();
    mBuilding.reset();
}

std::unique_ptr<RowSource> TilesetLists::rowsFor(const Statement &statement)
{
    if (!mReady)
        return nullptr;
    QByteArray paramName;
    const int order = orderIndex(statement.sql, &paramName);
    if (order < 0)
        return nullptr;
    if (paramName.isEmpty())
        return std::make_unique<ListSource>(mReady, order, ListSource::Match());

    const StatementParams &params = statement.params;
    const auto param = std::find_if(
        params.begin(), params.end(), [&paramName](const auto &p) { return p.first == paramName; });
    if (param == params.end())
        return nullptr;
    const QByteArray pattern = param->second;
    // A pattern the engine refuses must fail as the plain statement fails.
    sqlite3 *db = mTransaction->database()->handle();
    if (pattern.size() > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)
        || pattern.contains('\0'))
        return nullptr;

    const std::shared_ptr<const Snapshot> s = mReady;
    std::vector<int> columns;
    if (paramName == kSearchParam)
        columns = { s->authorColumn, s->nameColumn };
    else
        columns = { s->maskColumn };

    QByteArrayView needle;
    if (!plainContainsPattern(pattern, &needle) || needle.isEmpty() || !wellFormedUtf8(needle)) {
        // Wildcards: the engine's own LIKE on each row, as the list needs them.
        auto scratch = std::make_shared<std::string>();
        return std::make_unique<ListSource>(
            s, order, [s, pattern, columns, scratch](std::uint32_t row) {
                for (int c : columns) {
                    if (s->like(pattern, row, c, *scratch))
                        return true;
                }
                return false;
            });
    }

    auto search = std::make_shared<TextSearch>();
    search->s = s;
    search->pattern = pattern;
    for (char c : needle)
        search->needle += foldAscii(c);
    search->names = paramName == kSearchParam;
    search->oneByOne = mOneByOne;
    return std::make_unique<ListSource>(
        s, order, [search](std::uint32_t row) { return (*search)(row); });
}

} // namespace catalogue
