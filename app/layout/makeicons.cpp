// Writes the application icon at each hicolor theme size, for installing with the desktop entry.
#include "app/layout/formlayout.h"

#include <QDir>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("icons");
    for (int size : layout::kIconSizes) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(dir) || !layout::appIconImage(size).save(dir + "/vrellindb.png"))
            return 1;
    }
    return 0;
}
