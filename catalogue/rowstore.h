// Rows of text held compactly: one arena of bytes and one offset per value, so a million
// rows cost little more than their text; and the order of an edited list over such rows.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace catalogue {

// Offset is the type of the value ends: std::size_t for any size, std::uint32_t where the
// owner keeps the arena under 4 GiB and wants the smaller index.
template <typename Offset> class BasicRowStore
{
public:
    void reset(int columnCount)
    {
        mColumns = columnCount;
        // Swapping with empty containers gives the memory of a large previous result back.
        std::string().swap(mArena);
        std::vector<Offset>().swap(mEnds);
    }
    int columnCount() const { return mColumns; }
    std::size_t rowCount() const { return mColumns ? (mEnds.size() / std::size_t(mColumns)) : 0; }

    // Values are appended one at a time, a row at a time; a row is complete after its last.
    void appendValue(const char *data, std::size_t size)
    {
        mArena.append(data, size);
        mEnds.push_back(Offset(mArena.size()));
    }
    std::size_t appendRow(const std::vector<QByteArray> &values)
    {
        const std::size_t row = rowCount();
        for (int c = 0; c < mColumns; ++c) {
            const QByteArray &v
                = std::size_t(c) < values.size() ? values[std::size_t(c)] : QByteArray();
            appendValue(v.constData(), std::size_t(v.size()));
        }
        return row;
    }

    QByteArrayView value(std::size_t row, int column) const
    {
        const std::size_t index = row * std::size_t(mColumns) + std::size_t(column);
        const std::size_t begin = index ? std::size_t(mEnds[index - 1]) : 0;
        return QByteArrayView(mArena.data() + begin, qsizetype(std::size_t(mEnds[index]) - begin));
    }

    std::size_t textBytes() const { return mArena.size(); }
    // Gives back the room reserved for growth once no more rows will come.
    void shrink()
    {
        mArena.shrink_to_fit();
        mEnds.shrink_to_fit();
    }

private:
    int mColumns = 0;
    std::string mArena;
    std::vector<Offset> mEnds;
};

using RowStore = BasicRowStore<std::size_t>;
using CompactRowStore = BasicRowStore<std::uint32_t>;

// Rows in a list order of their own, so that an edited list never moves stored text: a saved row
// is appended to the store and the order points at it; a deleted row leaves the order only.
class ReorderedRows
{
public:
    // Takes over rows stored in list order. False, with nothing kept, where the order's index
    // cannot address them all.
    bool adopt(RowStore rows)
    {
        if (rows.rowCount() > UINT32_MAX)
            return false;
        mRows = std::move(rows);
        mOrder.resize(mRows.rowCount());
        for (std::size_t row = 0; row < mOrder.size(); ++row)
            mOrder[row] = std::uint32_t(row);
        return true;
    }
    void clear()
    {
        mRows.reset(0);
        std::vector<std::uint32_t>().swap(mOrder);
    }

    std::size_t rowCount() const { return mOrder.size(); }
    QByteArrayView value(std::size_t row, int column) const
    {
        return mRows.value(mOrder[row], column);
    }
    std::size_t textBytes() const { return mRows.textBytes(); }

    // False, with nothing changed, where the store is full.
    bool replace(std::size_t row, const std::vector<QByteArray> &values)
    {
        if (!roomForOneMore())
            return false;
        mOrder[row] = std::uint32_t(mRows.appendRow(values));
        return true;
    }
    bool insert(std::size_t row, const std::vector<QByteArray> &values)
    {
        if (!roomForOneMore())
            return false;
        mOrder.insert(mOrder.begin() + std::ptrdiff_t(row), std::uint32_t(mRows.appendRow(values)));
        return true;
    }
    void erase(std::size_t row) { mOrder.erase(mOrder.begin() + std::ptrdiff_t(row)); }

private:
    bool roomForOneMore() const { return mRows.rowCount() <= UINT32_MAX; }

    RowStore mRows;
    std::vector<std::uint32_t> mOrder;
};

} // namespace catalogue
