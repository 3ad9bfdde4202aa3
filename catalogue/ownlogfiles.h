// The write-ahead log and its index that the viewer's connection made, known by the files
// themselves rather than by their names: when the catalogue is renamed or deleted during the
// run the engine no longer removes them, and a later run would take them for a producer's.
#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace catalogue {

class OwnLogFiles
{
public:
    OwnLogFiles() = default;
    ~OwnLogFiles() { forget(); }
    OwnLogFiles(const OwnLogFiles &) = delete;
    OwnLogFiles &operator=(const OwnLogFiles &) = delete;

    // Notes the catalogue, its folder and the log and index now beside it, which the
    // connection has just made by reading the catalogue.
    void record(const QByteArray &databasePath);
    bool recorded() const { return mFolder >= 0; }
    // Whether the catalogue's path no longer leads to the file that was opened.
    bool catalogueMoved() const;
    // Removes the log and the index, wherever in the folder they now are, provided the log is
    // still empty and no connection has the index open. Only after the connection is closed.
    void removeUnused() const;
    void forget();

private:
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool known = false;
    };
    QByteArray findName(const QByteArray &name, const Identity &identity) const;

    int mFolder = -1;
    QByteArray mDatabasePath;
    Identity mDatabase;
    QByteArray mWalName;
    Identity mWal;
    QByteArray mShmName;
    Identity mShm;
};

} // namespace catalogue
