#include "catalogue/rowstore.h"

#include <QByteArray>

namespace catalogue {

void RowStore::reset(int columnCount)
{
    mColumns = columnCount;
    // Swapping with empty containers gives the memory of a large previous result back.
    std::string().swap(mArena);
    std::vector<std::size_t>().swap(mEnds);
}

std::size_t RowStore::appendRow(const std::vector<QByteArray> &values)
{
    const std::size_t row = rowCount();
    for (int c = 0; c < mColumns; ++c) {
        const QByteArray &v
            = std::size_t(c) < values.size() ? values[std::size_t(c)] : QByteArray();
        appendValue(v.constData(), std::size_t(v.size()));
    }
    return row;
}

} // namespace catalogue
