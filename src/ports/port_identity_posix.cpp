/*
 * Follows links, so a dangling one counts as absent.
 */
#include "port_identity.h"

#include <QFileInfo>

namespace ports {

bool devicePresent(const QString &path)
{
    return QFileInfo::exists(path);
}

} // namespace ports
