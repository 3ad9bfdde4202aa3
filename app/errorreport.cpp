#include "app/errorreport.h"

#include "catalogue/snapshotbuild.h"
#include "catalogue/sqlite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>

#include <cstdlib>

namespace app {

QString applicationTitle()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

namespace {
QString decodeMessage(const QByteArray &message)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(message);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(message);
}
} // namespace

QString errorDialogText(const QByteArray &message)
{
    QString text = decodeMessage(message);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text
        + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                         "Press Abort to kill the program.");
}

void showErrorDialog(const QByteArray &message)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorDialogText(message),
        QMessageBox::Ok | QMessageBox::Abort);
    box.setObjectName(QStringLiteral("ErrorDialog"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    if (box.exec() == QMessageBox::Abort) {
        // At once: no destructor and no handler of the interrupted code runs. Only the
        // catalogue's connection is closed first, so the log files it made go as on a close;
        // a build still stepping that connection beside the window lets go of it before.
        catalogue::SnapshotBuild::stopAll();
        catalogue::closeOpenConnections();
        std::_Exit(0);
    }
}

} // namespace app
