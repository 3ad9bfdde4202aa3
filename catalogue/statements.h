// The catalogue's statements: the tileset list's base selection and sort clauses, its two list
// conditions, and the screens statement. Outside text (the search box, a masksum, a tileset uid)
// only ever enters as a bound parameter value, never as statement text. Each statement also
// carries what it asks for, so that whoever answers it another way never reads its text back.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <utility>
#include <vector>

namespace catalogue {

inline constexpr char BASESEL[]
    = "select authors.name as authorname, tilesets.uid as tilesetuid, tilesetname, filename, "
      "checksum, masksum from \"tilesets\" left join \"authors\" on tilesets.author_uid = "
      "authors.uid";
inline constexpr char ORDERAUTHOR[] = " order by authorname collate nocase asc";
inline constexpr char ORDERTILESETNAME[] = " order by tilesetname collate nocase asc";

inline constexpr char kScreensSelect[]
    = "select tileset_uid, screen_name, path from screens where tileset_uid = :tilesetuid";
inline constexpr char kScreensTilesetParam[] = ":tilesetuid";

// The tileset list's two orders: their clauses and the result column each sorts by.
enum class SortOrder
{
    ByAuthor,
    ByTilesetName
};
inline constexpr SortOrder kSortOrders[] = { SortOrder::ByAuthor, SortOrder::ByTilesetName };
const char *orderClause(SortOrder order);
const char *sortColumn(SortOrder order);

// Placeholder names (":name") and the text bound to each.
using StatementParams = std::vector<std::pair<QByteArray, QByteArray>>;

// A list condition: what it matches, the text of its WHERE clause and the values of its
// placeholders. Both kinds bind one LIKE pattern, the first value.
struct Condition
{
    enum class Kind
    {
        SearchText, // authorname or tilesetname contains the text
        MaskMatch // masksum contains the mask text
    };
    Kind kind;
    QByteArray where;
    StatementParams params;
    const QByteArray &pattern() const { return params.front().second; }
};

// What a tileset list statement lists: every tileset or those a condition matches, in one order.
struct TilesetListing
{
    std::optional<Condition::Kind> condition;
    QByteArray pattern; // the condition's bound LIKE pattern
    SortOrder order = SortOrder::ByAuthor;
};

// A whole statement as a query runs it.
struct Statement
{
    enum class Kind
    {
        Other,
        TilesetList,
        ScreensOfTileset
    };
    Statement() = default;
    Statement(QByteArray text, StatementParams values = {}, Kind what = Kind::Other,
        TilesetListing lists = {})
        : sql(std::move(text))
        , params(std::move(values))
        , kind(what)
        , listing(std::move(lists))
    { }
    QByteArray sql;
    StatementParams params;
    Kind kind = Kind::Other;
    TilesetListing listing; // for a tileset list
};

// authorname or tilesetname contains the text, with LIKE's wildcards and ASCII case folding.
Condition searchCondition(const QByteArray &text);
// masksum contains the mask text.
Condition maskMatch(const QByteArray &mask);
// Carriage returns removed, then every line feed written as carriage return + line feed.
QByteArray normalisedMask(QByteArrayView masksum);

// BASESEL, then " where <condition>" when one is given, then the sort clause (which begins with
// its own space); the condition's values come along.
Statement tilesetStatement(const Condition *condition, SortOrder order);
// The same statement stopping after its first `rows` rows.
Statement firstRowsOf(const Statement &statement, int rows);
// The list the window opens with: the whole catalogue by author. BASESEL, one space, then
// ORDERAUTHOR (whose own space makes two).
Statement firstTilesetStatement();
// The screens of one tileset.
Statement screensStatement(const QByteArray &tilesetUid);

} // namespace catalogue
