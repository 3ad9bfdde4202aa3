#include "catalogue/datasource.h"

#include <algorithm>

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
    mQuery = query;
    if (mQuery)
        mQuery->addObserver(this);
    for (DataSetObserver *link : std::vector(mLinks))
        link->dataSetEvent(DataEvent::Opened);
}

void DataSource::addLink(DataSetObserver *link)
{
    if (std::find(mLinks.begin(), mLinks.end(), link) == mLinks.end())
        mLinks.push_back(link);
}

void DataSource::removeLink(DataSetObserver *link)
{
    mLinks.erase(std::remove(mLinks.begin(), mLinks.end(), link), mLinks.end());
}

void DataSource::dataSetEvent(DataEvent event)
{
    for (DataSetObserver *link : std::vector(mLinks))
        link->dataSetEvent(event);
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
