// Ways to answer a statement faster from structures built on the viewer's own snapshot. Every
// answer is exactly the plain statement's: the same rows in the same order. Whoever cannot
// promise that for a statement declines, and the plain statement answers.
#pragma once

#include "catalogue/rowstore.h"
#include "catalogue/statements.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace catalogue {

// The rows a reload reads at once; the rest come as the list is scrolled.
inline constexpr int kFirstRows = 256;

// Rows already in memory, handed out in the statement's order as the list needs them.
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual std::shared_ptr<const CompactRowStore> store() const = 0;
    virtual const std::vector<QByteArray> &fieldNames() const = 0;
    // Every row's position at once, when they are known without work; else null.
    virtual const std::vector<std::uint32_t> *allRows() const { return nullptr; }
    // Appends the positions (in store()) of up to `wanted` further rows; false once none remain.
    virtual bool produce(std::vector<std::uint32_t> &rows, std::size_t wanted) = 0;
};

class QueryAccelerator
{
public:
    // Rows held in memory, or null.
    virtual std::unique_ptr<RowSource> rowsFor(const Statement &statement) = 0;
    // Another statement on the same connection with the same rows in the same order, or empty.
    virtual QByteArray statementFor(const Statement &statement) = 0;
    // A statement whose rows are the plain statement's first kFirstRows rows, or empty.
    virtual QByteArray firstRowsStatement(const Statement &statement) = 0;

protected:
    ~QueryAccelerator() = default;
};

} // namespace catalogue
