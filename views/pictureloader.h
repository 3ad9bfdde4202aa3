// Decoding the pictures named by the catalogue: the decoder is chosen by the extension and
// forced, never guessed from the content (except for a name without an extension).
#pragma once

#include <QByteArray>
#include <QImage>

namespace views {

// A regular file exists at the path; a symbolic link counts when its target is a file.
bool pictureFileExists(const QByteArray &path);

// Reads and decodes the whole picture; throws base::Error with "Unable to open file
// "<path>"", "Unknown picture extension", "Unknown picture format" or the decoder's message.
// Of an icon file holding several sizes, the largest is returned.
QImage loadPicture(const QByteArray &path);

} // namespace views
