// The first screenful of a tileset list from a statement that stops there: the list's own
// statement with a LIMIT. Under a LIMIT the engine keeps a sequence number beside each key, so
// ties come in scan order as in the full sort; that holds only while the plan is the plain
// sorted one, so each kind of list has its plan asked once, at its first reload.
#pragma once

#include "catalogue/sqlite.h"
#include "catalogue/statements.h"

#include <QByteArray>

#include <map>
#include <utility>

namespace catalogue {

class FirstRowsPolicy
{
public:
    explicit FirstRowsPolicy(Transaction *transaction)
        : mTransaction(transaction)
    { }
    // A statement whose rows are the plain statement's first `rows` rows, or empty.
    QByteArray firstRowsStatement(const Statement &statement, int rows);

private:
    Transaction *mTransaction;
    // By condition kind (-1 for none) and order: whether the limited statement keeps the plan.
    std::map<std::pair<int, int>, bool> mSorted;
};

} // namespace catalogue
