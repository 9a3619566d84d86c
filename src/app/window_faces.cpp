#include "window_faces.h"

#include <QFont>
#include <QStringList>

namespace app {

using namespace Qt::StringLiterals;

// A face the system has is always used as it is; the stand-ins below only count where it is
// missing. They are tried in order, the first installed one wins.
//
// "宋体": SimSun under its English name, else AR PL UMing CN (Debian fonts-arphic-uming), a Ming
// face like SimSun with SimSun's metrics at 9 points: Chinese characters 12 pixels wide, Latin
// letters, digits and the blank 6. The layout relies on those metrics: a label caption reaches
// exactly to the text box beside it, and the seven blanks in "将地址       改为" leave the gap
// that the address box covers. Noto Serif CJK (fonts-noto-cjk) is wider and taller.
//
// "Arial": Liberation Sans (fonts-liberation2) has Arial's metrics, so "ppm" fits its box.
//
// "Perpetua Titling MT": a light, classical serif face without Chinese characters, used for
// "二氧化碳", "温     度" and the unit captions. Noto Serif CJK SC draws the Chinese captions and
// the Latin ones in one serif design; its weight is regular, the lightest that fonts-noto-cjk
// installs.
void useStandInFaces()
{
    QFont::insertSubstitutions(u"宋体"_s,
                               {u"SimSun"_s, u"AR PL UMing CN"_s, u"Noto Serif CJK SC"_s});
    QFont::insertSubstitutions(u"Arial"_s, {u"Liberation Sans"_s, u"Arimo"_s});
    QFont::insertSubstitutions(u"Perpetua Titling MT"_s,
                               {u"Noto Serif CJK SC"_s, u"AR PL UMing CN"_s, u"SimSun"_s});
}

} // namespace app
