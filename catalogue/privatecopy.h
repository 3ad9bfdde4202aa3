// A private copy of a catalogue the viewer can only read without locks, taken while no one
// changes it, so the run keeps the snapshot of its first read whatever the owner does later.
#pragma once

#include <QByteArray>

namespace catalogue {

class PrivateCopy
{
public:
    PrivateCopy() = default;
    ~PrivateCopy() { remove(); }
    PrivateCopy(const PrivateCopy &) = delete;
    PrivateCopy &operator=(const PrivateCopy &) = delete;

    // Copies the file into a folder of its own under the temporary folder and checks that
    // the source did not change meanwhile (retrying a few times when it did). Returns an empty
    // text on success, else why there is no copy.
    QByteArray take(const QByteArray &source);
    const QByteArray &path() const { return mPath; }
    // Removes the copy and its folder; a descriptor already open on the copy still reads it.
    void remove();

private:
    QByteArray mFolder;
    QByteArray mPath;
};

// Whether the file lies on a file system that is read-only as a whole (not merely through
// this mount), where no one can change it.
bool onReadOnlyMount(const QByteArray &path);

} // namespace catalogue
