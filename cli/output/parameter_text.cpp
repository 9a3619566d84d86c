#include "parameter_text.h"

#include "module/measurement.h"

namespace output {

QString parameterValueText(module::Parameter parameter, quint16 raw)
{
    if (parameter == module::Parameter::Offset)
        return QString::number(qint16(raw));
    return module::scaledText(module::registerOf(parameter), raw);
}

} // namespace output
