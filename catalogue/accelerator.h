// Ways to answer a statement faster from structures built on the viewer's own snapshot. Every
// answer is exactly the plain statement's: the same rows in the same order. Whoever cannot
// promise that for a statement declines, and the plain statement answers.
#pragma once

#include "catalogue/rowstore.h"
#include "catalogue/statements.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <exception>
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
    virtual QByteArray statementFor(const QByteArray &sql) = 0;
    // A statement whose rows are the plain statement's first kFirstRows rows, or empty.
    virtual QByteArray firstRowsStatement(const QByteArray &sql) = 0;

protected:
    ~QueryAccelerator() = default;
};

// An accelerator's structures are built after the first paint, in idle slices on the viewer's
// own connection: first a look at whether this catalogue can be answered faster at all, then
// the building. Whatever stops the build leaves the catalogue to the plain statements.
class IdleBuild
{
public:
    // One slice of the work, about `budget` long; true once nothing is left to do, either
    // because the structures are ready or because they were given up.
    bool buildStep(std::chrono::milliseconds budget)
    {
        const auto until = std::chrono::steady_clock::now() + budget;
        try {
            if (mStage == Stage::Check)
                mStage = check() ? Stage::Build : Stage::GivenUp;
            else if (mStage == Stage::Build && !buildSlice(until))
                mStage = Stage::Ready;
        } catch (const std::exception &) {
            abandon();
            mStage = Stage::GivenUp;
        }
        return mStage == Stage::Ready || mStage == Stage::GivenUp;
    }
    bool ready() const { return mStage == Stage::Ready; }
    bool givenUp() const { return mStage == Stage::GivenUp; }

protected:
    ~IdleBuild() = default;
    // Whether this catalogue can be answered faster; false leaves it to the plain statements.
    virtual bool check() = 0;
    // Builds until about `until`; false once the structures are complete.
    virtual bool buildSlice(std::chrono::steady_clock::time_point until) = 0;
    // Lets go of a build that failed.
    virtual void abandon() = 0;

private:
    enum class Stage
    {
        Check,
        Build,
        Ready,
        GivenUp
    };
    Stage mStage = Stage::Check;
};

} // namespace catalogue
