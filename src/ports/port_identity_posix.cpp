#include "port_identity.h"

#include <QFileInfo>

bool devicePresent(const QString &path)
{
    return QFileInfo::exists(path);
}
