#include "cataloguegenerator.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // A core application is enough: pictures are painted on QImage, which needs no display,
    // and the image format plugins load without one.
    QCoreApplication app(argc, argv);
    return catgen::run(QCoreApplication::arguments());
}
