#pragma once
// Puts a text into a one-line field the way the user expects to read it.

#include <QLineEdit>
#include <QString>

namespace kestrum::ui {

// Sets the text and shows its beginning: a long path or host name is read
// from the left, not scrolled to its end.
inline void ShowFieldText(QLineEdit& field, const QString& text) {
  field.setText(text);
  field.setCursorPosition(0);
}

}  // namespace kestrum::ui
