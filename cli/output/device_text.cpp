#include "device_text.h"

#include <QFileInfo>

namespace output {

QString deviceNodeOf(const QString &path)
{
    if (path.isEmpty())
        return path;
    const QString node = QFileInfo(path).canonicalFilePath();
    return node.isEmpty() ? path : node;
}

} // namespace output
