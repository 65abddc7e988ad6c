#include "ui/fonts.h"

namespace kestrum::ui {

void InstallFontSubstitutions() {
  // fontconfig has no alias for these names, so Qt would fall back to an unrelated face.
  QFont::insertSubstitution(kPGothic, QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(kGothic, QStringLiteral("IPAGothic"));
  QFont::insertSubstitution(QStringLiteral("MS Gothic"), QStringLiteral("IPAGothic"));
}

QFont FormFont(const QString& family) {
  QFont font(family);
  font.setPixelSize(12);
  return font;
}

}  // namespace kestrum::ui
