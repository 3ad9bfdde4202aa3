// The tileset and screens statements. Outside text (the search box, a masksum, a tileset uid)
// only ever enters as a bound parameter value, never as statement text.
#pragma once

#include <QByteArray>

#include <utility>
#include <vector>

namespace catalogue {

class Query;

// A list condition: the text of a WHERE clause and the values of its placeholders.
struct Condition
{
    QByteArray where;
    std::vector<std::pair<QByteArray, QByteArray>> params;
};

// authorname or tilesetname contains the text, with LIKE's wildcards and ASCII case folding.
Condition searchCondition(const QByteArray &text);
// masksum contains the mask text.
Condition maskMatch(const QByteArray &mask);
// Carriage returns removed, then every line feed written as carriage return + line feed.
QByteArray normalisedMask(QByteArrayView masksum);

// base, then " where <condition>" when one is given, then the sort clause (which begins with
// its own space).
QByteArray tilesetStatement(QByteArrayView base, const Condition *condition, QByteArrayView order);
// Sets the statement text and binds the condition's values.
void applyStatement(Query &query, const QByteArray &sql, const Condition *condition);

QByteArray screensStatement();
inline constexpr char kScreensTilesetParam[] = ":tilesetuid";

} // namespace catalogue
