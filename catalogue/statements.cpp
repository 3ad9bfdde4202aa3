/*
 * Assembles the catalogue's statements from the header's fixed text. A condition's text goes into
 * a contains-pattern that is bound as a parameter. A tileset statement gets an optional WHERE
 * clause and then its sort clause, and records its condition kind, pattern and order in its
 * listing.
 */
#include "catalogue/statements.h"

namespace catalogue {

namespace {
QByteArray containsPattern(const QByteArray &text)
{
    // A '%' at each end matches the text anywhere, so "ab" becomes "%ab%". Any '%' or '_' inside
    // the text still act as wildcards.
    return '%' + text + '%';
}
} // namespace

const char *orderClause(SortOrder order)
{
    return order == SortOrder::ByAuthor ? ORDERAUTHOR : ORDERTILESETNAME;
}

const char *sortColumn(SortOrder order)
{
    return order == SortOrder::ByAuthor ? "authorname" : "tilesetname";
}

Condition searchCondition(const QByteArray &text)
{
    return { Condition::Kind::SearchText, "authorname like :search or tilesetname like :search",
        { { ":search", containsPattern(text) } } };
}

Condition maskMatch(const QByteArray &mask)
{
    return { Condition::Kind::MaskMatch, "masksum like :mask",
        { { ":mask", containsPattern(mask) } } };
}

QByteArray normalisedMask(QByteArrayView masksum)
{
    QByteArray result;
    // Twice the input size covers the worst case, where every byte is a line feed.
    result.reserve(masksum.size() * 2);
    for (char c : masksum) {
        // Dropping '\r' first keeps existing pairs from doubling: "a\r\nb\n" becomes "a\r\nb\r\n".
        if (c == '\r')
            continue;
        if (c == '\n')
            result.append("\r\n");
        else
            result.append(c);
    }
    return result;
}

Statement tilesetStatement(const Condition *condition, SortOrder order)
{
    // With no condition, the listing keeps an empty condition and an empty pattern.
    Statement statement { BASESEL, {}, Statement::Kind::TilesetList, { {}, {}, order } };
    if (condition) {
        statement.sql += " where " + condition->where;
        statement.params = condition->params;
        statement.listing.condition = condition->kind;
        // The pattern is the first bound value, and both condition kinds bind exactly one.
        statement.listing.pattern = condition->pattern();
    }
    statement.sql += orderClause(order);
    return statement;
}

Statement firstRowsOf(const Statement &statement, int rows)
{
    Statement first = statement;
    // The statement is copied, so the original keeps its full text. With rows = 50, " limit 50"
    // follows the sort clause.
    first.sql += " limit " + QByteArray::number(rows);
    return first;
}

Statement firstTilesetStatement()
{
    return { QByteArray(BASESEL) + ' ' + ORDERAUTHOR, {}, Statement::Kind::TilesetList,
        { {}, {}, SortOrder::ByAuthor } };
}

Statement screensStatement(const QByteArray &tilesetUid)
{
    return { kScreensSelect, { { kScreensTilesetParam, tilesetUid } },
        Statement::Kind::ScreensOfTileset, {} };
}

} // namespace catalogue
