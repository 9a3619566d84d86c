#include "csv_recorder.h"

#include <unistd.h>

namespace record {

// The data only: the file's times need not reach the disk for a line to survive.
void syncFileData(QFile &file)
{
    const int fd = file.handle();
    if (fd >= 0)
        ::fdatasync(fd);
}

} // namespace record
