// Any bytes as each of the files of a floor's commissioning (labels, expectations, parameters
// to apply): each is taken with every value in its range, or refused with the lines, in
// order, that lie in the text, and never read past what it was given.

#include "commissioning/apply_file.h"
#include "commissioning/expect_file.h"
#include "commissioning/label_file.h"

#include <cstdint>

namespace {

// A refusal names a line of the text (or the file as a whole) and says why.
template<typename Result> void checkRefusal(const Result &result, qsizetype lines)
{
    if (const auto *errors = std::get_if<commissioning::FileErrors>(&result)) {
        if (errors->isEmpty())
            __builtin_trap();
        int line = 0;
        for (const commissioning::FileError &error : *errors) {
            if (error.line < line || error.line > lines || error.text.isEmpty())
                __builtin_trap();
            line = error.line;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    // Lines as the reader counts them: LF, CR LF or a lone CR each end one.
    const qsizetype lines = text.count('\n') + text.count('\r') + 1;

    const auto labels = commissioning::LabelFile::parse(text);
    checkRefusal(labels, lines);
    if (const auto *file = std::get_if<commissioning::LabelFile>(&labels)) {
        for (const commissioning::StationLabel &l : file->labels()) {
            if (l.station < 1 || l.station > 247 || l.label.isEmpty())
                __builtin_trap();
        }
    }

    const auto expect = commissioning::ExpectFile::parse(text);
    checkRefusal(expect, lines);
    if (const auto *file = std::get_if<commissioning::ExpectFile>(&expect)) {
        for (const commissioning::Expectation &e : file->expectations()) {
            if ((!e.min && !e.max) || (e.min && e.max && *e.min > *e.max))
                __builtin_trap();
        }
    }

    const auto writes = commissioning::parseApplyFile(text);
    checkRefusal(writes, lines);
    if (const auto *list = std::get_if<QList<commissioning::PlannedWrite>>(&writes)) {
        int line = 0;
        for (const commissioning::PlannedWrite &w : *list) {
            if (w.station < 1 || w.station > 247 || w.line <= line)
                __builtin_trap();
            line = w.line;
        }
    }
    return 0;
}
