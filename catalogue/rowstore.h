// Rows of text held compactly: one arena of bytes and one offset per value, so a million
// rows cost little more than their text.
#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <string>
#include <vector>

namespace catalogue {

class RowStore
{
public:
    void reset(int columnCount);
    int columnCount() const { return mColumns; }
    std::size_t rowCount() const { return mColumns ? (mEnds.size() / std::size_t(mColumns)) : 0; }

    // Values are appended one at a time, a row at a time; a row is complete after its last.
    void appendValue(const char *data, std::size_t size)
    {
        mArena.append(data, size);
        mEnds.push_back(mArena.size());
    }
    std::size_t appendRow(const std::vector<QByteArray> &values);

    QByteArrayView value(std::size_t row, int column) const
    {
        const std::size_t index = row * std::size_t(mColumns) + std::size_t(column);
        const std::size_t begin = index ? mEnds[index - 1] : 0;
        return QByteArrayView(mArena.data() + begin, qsizetype(mEnds[index] - begin));
    }

    std::size_t textBytes() const { return mArena.size(); }

private:
    int mColumns = 0;
    std::string mArena;
    std::vector<std::size_t> mEnds;
};

} // namespace catalogue
