// The catalogue's statements: the tileset list's base selection and sort clauses, its two list
// conditions, and the screens statement. Outside text (the search box, a masksum, a tileset uid)
// only ever enters as a bound parameter value, never as statement text.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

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

// Placeholder names (":name") and the text bound to each.
using StatementParams = std::vector<std::pair<QByteArray, QByteArray>>;

// A whole statement as a query runs it.
struct Statement
{
    QByteArray sql;
    StatementParams params;
};

// A list condition: the text of a WHERE clause and the values of its placeholders.
struct Condition
{
    QByteArray where;
    StatementParams params;
};

// authorname or tilesetname contains the text, with LIKE's wildcards and ASCII case folding.
Condition searchCondition(const QByteArray &text);
// masksum contains the mask text.
Condition maskMatch(const QByteArray &mask);
// Carriage returns removed, then every line feed written as carriage return + line feed.
QByteArray normalisedMask(QByteArrayView masksum);

// base, then " where <condition>" when one is given, then the sort clause (which begins with
// its own space); the condition's values come along.
Statement tilesetStatement(QByteArrayView base, const Condition *condition, QByteArrayView order);
// The list the window opens with: the whole catalogue by author. BASESEL, one space, then
// ORDERAUTHOR (whose own space makes two).
Statement firstTilesetStatement();
// The screens of one tileset.
Statement screensStatement(const QByteArray &tilesetUid);

} // namespace catalogue
