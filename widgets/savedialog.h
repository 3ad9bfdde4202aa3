// The save-file dialog component: settings kept between uses, the dialog built when shown.
#pragma once

#include <QString>

class QWidget;

namespace widgets {

class SaveDialog
{
public:
    explicit SaveDialog(QWidget *parent)
        : mParent(parent)
    { }

    QString title = QStringLiteral("Save file as");
    QString fileName;

    // Shows the dialog modally; true when the user chose a file, now in fileName. No file-type
    // filter, no default extension, no question before replacing an existing file. From the
    // first call on, the process's user settings (QSettings) are kept off disk.
    bool execute();

private:
    QWidget *mParent;
};

} // namespace widgets
