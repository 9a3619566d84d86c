#include "csv_recorder.h"

#include <io.h>
#include <windows.h>

namespace record {

void syncFileData(QFile &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE)
        ::FlushFileBuffers(handle);
}

} // namespace record
