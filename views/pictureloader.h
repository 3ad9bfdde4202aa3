// Decoding the pictures named by the catalogue: the decoder is chosen by the extension and
// forced, never guessed from the content (except for a name without an extension).
#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace views {

// A regular file exists at the path; a symbolic link counts when its target is a file.
bool pictureFileExists(const QByteArray &path);

// What tells one state of a file from another: a picture decoded earlier stands for the file
// only while these are unchanged.
struct FileStamp
{
    qint64 device = 0;
    qint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the regular file at the path now, following symbolic links; none when there is
// no such file.
std::optional<FileStamp> fileStamp(const QByteArray &path);

// Reads the whole picture from disk once and decodes it; throws base::Error with "Unable to
// open file "<path>"", "Unknown picture extension", "Unknown picture format", "Picture too
// large: <w> x <h> pixels, ..." (over 1024 MiB of pixel memory) or the decoder's message. Of an
// icon file holding several sizes, the largest is returned. The stamp, when asked for, is the
// one of the file the bytes were read from.
QImage loadPicture(const QByteArray &path, FileStamp *stamp = nullptr);

// Decodes the bytes of the picture at the path, which chooses the decoder; throws as
// loadPicture does once the file is open.
QImage decodePicture(const QByteArray &path, const QByteArray &bytes);

} // namespace views
