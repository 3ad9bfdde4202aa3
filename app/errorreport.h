// The error dialog: how the application object shows a failure that no handler caught.
#pragma once

#include <QByteArray>
#include <QString>

namespace app {

// The application's title: the executable's file name without its extension.
QString applicationTitle();

// The dialog's text: the message (as UTF-8, else in the system's 8-bit code page) with a full
// stop appended when missing, an empty line, then what OK and Abort do.
QString errorDialogText(const QByteArray &message);

// Error icon, OK (default; also Esc and closing) goes on, Abort ends the program at once
// with exit status 0.
void showErrorDialog(const QByteArray &message);

} // namespace app
