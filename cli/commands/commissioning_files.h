#pragma once

// The files a command reads besides the bus (--labels, --expect), read before anything is
// sent: a file that cannot be read is said on stderr, one with bad lines each bad line with
// its number, and the command ends with exit status 2.

#include "commands.h"
#include "commissioning/expect_file.h"
#include "commissioning/label_file.h"

#include <QSaveFile>

#include <optional>

namespace commands {

std::optional<commissioning::LabelFile> readLabelFile(CommandContext &context, const QString &path);
std::optional<commissioning::ExpectFile> readExpectFile(CommandContext &context,
                                                        const QString &path);

// Opens --report's file (named by file.fileName(); none named: nothing to open) before
// anything is read or sent, so that a folder that cannot take it costs no bus time. false
// when it does not open, the reason said on stderr (exit status 2).
bool openReportFile(CommandContext &context, QSaveFile &file);

} // namespace commands
