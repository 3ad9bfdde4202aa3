/*
 * Builds one icon from the embedded PNG resources, one file for each size in kIconSizes.
 */
#include "app/layout/appicon.h"

#include <QString>

namespace layout {

QIcon appIcon()
{
    QIcon icon;
    for (int size : kIconSizes) {
        icon.addFile(
            QStringLiteral(":/icons/%1x%1/apps/vrellindb.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace layout
