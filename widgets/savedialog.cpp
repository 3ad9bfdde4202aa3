#include "widgets/savedialog.h"

#include <QFileDialog>
#include <QSettings>

namespace widgets {

namespace {
// The toolkit's file dialog writes its history, the folder it was left in and its layout to
// the user's QtProject.conf when it closes, even when cancelled; the viewer keeps nothing of a
// run on disk. Its user settings are pointed at a place where nothing can be made (a path
// under a device file, which not even root can create), so every write fails quietly. The
// dialog keeps the folder it was left in for the rest of the run in memory, as before; the
// viewer has no settings of its own that this could touch.
void keepFileDialogStateOffDisk()
{
    static const bool once = [] {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    Q_UNUSED(once);
}
} // namespace

bool SaveDialog::execute()
{
    keepFileDialogStateOffDisk();
    QFileDialog dialog(mParent, title);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

} // namespace widgets
