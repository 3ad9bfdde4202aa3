// Connects a query to what shows it (grids) and to the window's change handler.
#pragma once

#include "catalogue/dataevents.h"
#include "catalogue/query.h"

#include <functional>

namespace catalogue {

class DataSource : private DataSetObserver
{
public:
    using ChangeHandler = std::function<void()>;

    DataSource() = default;
    ~DataSource();
    DataSource(const DataSource &) = delete;
    DataSource &operator=(const DataSource &) = delete;

    // Setting the same dataset again changes nothing and reports nothing.
    void setDataSet(Query *query);
    Query *dataSet() const { return mQuery; }
    void setOnDataChange(ChangeHandler handler) { mOnDataChange = std::move(handler); }

    // Links (grids) hear every event, before the change handler runs.
    void addLink(DataSetObserver *link) { mLinks.add(link); }
    void removeLink(DataSetObserver *link) { mLinks.remove(link); }

private:
    void dataSetEvent(DataEvent event) override;

    Query *mQuery = nullptr;
    ChangeHandler mOnDataChange;
    ObserverList mLinks;
};

} // namespace catalogue
