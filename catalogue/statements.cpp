#include "catalogue/statements.h"

namespace catalogue {

namespace {
QByteArray containsPattern(const QByteArray &text)
{
    return '%' + text + '%';
}
} // namespace

Condition searchCondition(const QByteArray &text)
{
    return { "authorname like :search or tilesetname like :search",
        { { ":search", containsPattern(text) } } };
}

Condition maskMatch(const QByteArray &mask)
{
    return { "masksum like :mask", { { ":mask", containsPattern(mask) } } };
}

QByteArray normalisedMask(QByteArrayView masksum)
{
    QByteArray result;
    result.reserve(masksum.size() * 2);
    for (char c : masksum) {
        if (c == '\r')
            continue;
        if (c == '\n')
            result.append("\r\n");
        else
            result.append(c);
    }
    return result;
}

Statement tilesetStatement(QByteArrayView base, const Condition *condition, QByteArrayView order)
{
    Statement statement { base.toByteArray(), {} };
    if (condition) {
        statement.sql += " where " + condition->where;
        statement.params = condition->params;
    }
    statement.sql += order.toByteArray();
    return statement;
}

Statement firstTilesetStatement()
{
    return { QByteArray(BASESEL) + ' ' + ORDERAUTHOR, {} };
}

Statement screensStatement(const QByteArray &tilesetUid)
{
    return { kScreensSelect, { { kScreensTilesetParam, tilesetUid } } };
}

} // namespace catalogue
