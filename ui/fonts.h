#pragma once
// The forms name two Japanese fonts by their Windows names; these map them to
// the IPA fonts and build the forms' 12-pixel fonts.

#include <QFont>
#include <QString>

namespace kestrum::ui {

inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");  // proportional
inline const QString kGothic = QStringLiteral("ＭＳ ゴシック");     // fixed pitch

// Maps the Windows font names to IPAPGothic / IPAGothic. Call once after the
// application object exists.
void InstallFontSubstitutions();

// family at 12 pixels, the size every form uses.
QFont FormFont(const QString& family);

}  // namespace kestrum::ui
