// vrellindb-open: the desktop menu's entry point. The viewer itself takes no options and reads
// the catalogue from its working directory; this finds that directory and starts it there.
#include "app/launch.h"
#include "app/layout/appicon.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const launch::CommandLine line = launch::parseCommandLine(arguments);
    switch (line.request) {
    case launch::Request::Help:
    case launch::Request::Version:
        std::fputs(line.text.toLocal8Bit().constData(), stdout);
        return 0;
    case launch::Request::Error:
        std::fputs(line.text.toLocal8Bit().constData(), stderr);
        return 2;
    case launch::Request::Open:
        break;
    }

    // Without a home the toolkit would keep the folder chosen last, and the file dialog its
    // history, in /.config; the launcher then remembers nothing. Its settings are pointed at a
    // path under a device file, where nothing can be created, so every write fails quietly.
    if (!launch::hasHome()) {
        const QString nowhere = QStringLiteral("/dev/null");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
    }
    // Takes Qt's own options out of argv; the viewer gets them too.
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vrellindb"));
    QApplication::setApplicationName(QString::fromLatin1(launch::kProgramName));
    QApplication::setWindowIcon(layout::appIcon());
    const QString folder = launch::chooseCatalogueFolder(line.path);
    if (folder.isEmpty())
        return 0;
    const QString viewer = QCoreApplication::applicationDirPath() + QStringLiteral("/vrellindb");
    if (!launch::startViewer(viewer, folder, nullptr, line.toolkitArguments)) {
        QMessageBox::critical(nullptr, QStringLiteral("VrellinDB Viewer"),
            QStringLiteral("The viewer \"%1\" could not be started.").arg(viewer));
        return 1;
    }
    return 0;
}
