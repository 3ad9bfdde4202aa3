// The desktop menu's entry point: the viewer itself takes no options and reads the catalogue
// from its working directory, so this asks which folder to open (or takes a folder or a
// catalogue file from the desktop), then starts the viewer there.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QString folder;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        const QFileInfo given(args.at(1));
        folder = given.isDir() ? given.absoluteFilePath() : given.absolutePath();
    } else {
        folder = QFileDialog::getExistingDirectory(nullptr,
                                                   QStringLiteral("Open a catalogue folder"),
                                                   QDir::homePath());
    }
    if (folder.isEmpty())
        return 0;
    const QString viewer = QCoreApplication::applicationDirPath() + QStringLiteral("/vrellindb");
    return QProcess::startDetached(viewer, {}, folder) ? 0 : 1;
}
