// What a list reports to whoever shows it, and the list of those who listen.
#pragma once

#include <algorithm>
#include <vector>

namespace catalogue {

enum class DataEvent
{
    Opened, // (re)opened, also when empty
    Scrolled, // the current row moved, or a step went past an end for the first time
    RecordChanged, // rows re-read after a save, insert, delete or cancel
    FieldChanged, // a field of the current row was set
    StateChanged, // editing or inserting began
    RowsFetched, // more rows of the result came into memory, nothing else changed
    Closed,
};

class DataSetObserver
{
public:
    virtual void dataSetEvent(DataEvent event) = 0;

protected:
    ~DataSetObserver() = default;
};

// Each listener once, told in the order they came.
class ObserverList
{
public:
    void add(DataSetObserver *observer)
    {
        if (std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end())
            mObservers.push_back(observer);
    }
    void remove(DataSetObserver *observer)
    {
        mObservers.erase(
            std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
    }
    void notify(DataEvent event) const
    {
        // A listener may add or remove listeners while it is told: those told are the ones
        // listening when the event happened.
        const auto observers = mObservers;
        for (DataSetObserver *observer : observers)
            observer->dataSetEvent(event);
    }

private:
    std::vector<DataSetObserver *> mObservers;
};

} // namespace catalogue
