/*
 * Turns a file named on the command line into its parsed form, or into nullopt once every reason
 * is on the console, so a caller just has to stop. Both readers share one template and differ in
 * the file type and the option name quoted when the open fails.
 */
#include "commissioning_files.h"

#include "output/console.h"

#include <QFile>

namespace commands {

namespace {

template<typename File>
std::optional<File> readFile(CommandContext &context, const QString &path, const char *option)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        context.console.error(
            QStringLiteral("%1 %2: %3").arg(QLatin1String(option), path, file.errorString()));
        return std::nullopt;
    }
    const auto parsed = File::parse(file.readAll());
    // File needs a static parse() that returns a variant of File and FileErrors.
    if (const auto *errors = std::get_if<commissioning::FileErrors>(&parsed)) {
        for (const commissioning::FileError &error : *errors)
            context.console.error(commissioning::errorText(path, error));
        return std::nullopt;
    }
    return std::get<File>(parsed);
}

} // namespace

std::optional<commissioning::LabelFile> readLabelFile(CommandContext &context, const QString &path)
{
    return readFile<commissioning::LabelFile>(context, path, "--labels");
}

std::optional<commissioning::ExpectFile> readExpectFile(CommandContext &context,
                                                        const QString &path)
{
    return readFile<commissioning::ExpectFile>(context, path, "--expect");
}

bool openReportFile(CommandContext &context, QSaveFile &file)
{
    // An empty name also gives true, so true alone does not mean that the file is open.
    if (file.fileName().isEmpty() || file.open(QIODevice::WriteOnly))
        return true;
    context.console.error(
        QStringLiteral("--report %1: %2").arg(file.fileName(), file.errorString()));
    return false;
}

} // namespace commands
