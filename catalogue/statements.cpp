#include "catalogue/statements.h"

#include "catalogue/query.h"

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

QByteArray tilesetStatement(QByteArrayView base, const Condition *condition, QByteArrayView order)
{
    QByteArray sql = base.toByteArray();
    if (condition)
        sql += " where " + condition->where;
    sql += order.toByteArray();
    return sql;
}

void applyStatement(Query &query, const QByteArray &sql, const Condition *condition)
{
    query.setSql(sql);
    query.clearParams();
    if (condition) {
        for (const auto &[name, value] : condition->params)
            query.setParam(name, value);
    }
}

QByteArray screensStatement()
{
    return QByteArray("select tileset_uid, screen_name, path from screens where tileset_uid = ")
        + kScreensTilesetParam;
}

} // namespace catalogue
