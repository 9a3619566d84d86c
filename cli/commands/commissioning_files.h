#pragma once

// The files a command reads besides the bus (--labels, --expect), read before anything is
// sent: a file that cannot be read is said on stderr, one with bad lines each bad line with
// its number, and the command ends with exit status 2.

#include "commands.h"
#include "commissioning/expect_file.h"
#include "commissioning/label_file.h"

#include <optional>

namespace commands {

std::optional<commissioning::LabelFile> readLabelFile(CommandContext &context, const QString &path);
std::optional<commissioning::ExpectFile> readExpectFile(CommandContext &context,
                                                        const QString &path);

} // namespace commands
