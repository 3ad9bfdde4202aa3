// The byte-for-byte copy behind "Save as...".
#pragma once

#include <QByteArray>
#include <QString>

namespace views {

struct CopyResult
{
    bool ok = false;
    QString reason; // why a failed copy failed, for the user
};

// The source is opened, refusing writers, before the destination is created; an existing
// destination is replaced only by a complete copy (written beside it, then moved over it), so a
// failed copy leaves it as it was, except in a folder the user may not write, where a file the
// user may write is written over in place; no folder is created; the timestamp is not carried
// over. A destination that is the source itself, however spelled, is refused and nothing is
// written.
CopyResult copyFileTo(const QByteArray &source, const QString &destination);

// The name "Save as..." proposes for a stored image path: everything after its last "\", "/"
// or ":", so a path written on another system still proposes its bare file name.
QString proposedSaveName(const QByteArray &imagePath);

} // namespace views
