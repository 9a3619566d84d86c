#pragma once

// A serial port this process holds, as another program would: a serial line of the tool's own,
// open, with its lock file, which keeps out every other program that honours it, root included.

#include "line/serial_line.h"

#include <QSignalSpy>

struct HeldPort
{
    line::SerialLine line;

    explicit HeldPort(const QString &path)
        : line(path)
    {
        QSignalSpy opened(&line, &line::ByteLine::opened);
        line.open({});
        opened.wait(3000);
    }

    bool isOpen() const { return line.isOpen(); }
    void close() { line.close(); }
};
