/*
 * Relays a query's events to linked grids first, then runs the change handler for those events
 * that alter the shown data; switching the query moves this object's subscription and reports
 * Opened to the links.
 */
#include "catalogue/datasource.h"

namespace catalogue {

DataSource::~DataSource()
{
    if (mQuery)
        mQuery->removeObserver(this);
}

void DataSource::setDataSet(Query *query)
{
    if (query == mQuery)
        return;
    if (mQuery)
        mQuery->removeObserver(this);
    if (query)
        query->addObserver(this);
    mQuery = query;
    // Only the links hear this Opened; the change handler does not run on a switch.
    mLinks.notify(DataEvent::Opened);
}

void DataSource::dataSetEvent(DataEvent event)
{
    mLinks.notify(event);
    switch (event) {
    case DataEvent::Opened:
    case DataEvent::Scrolled:
    case DataEvent::RecordChanged:
    case DataEvent::FieldChanged:
        if (mOnDataChange)
            mOnDataChange();
        break;
    case DataEvent::StateChanged:
    case DataEvent::RowsFetched:
    case DataEvent::Closed:
        break;
    }
}

} // namespace catalogue
