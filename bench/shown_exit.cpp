// Ends the process the moment the main window becomes visible, so that a benchmark
// can time the windowed start-up from the outside. Preloaded (LD_PRELOAD) into the
// program; the program itself carries no hook.
//
// It takes the place of QWidget::setVisible: the main window's vtable lives in the GUI
// module, whose slot is bound by symbol when the module is loaded, and a preloaded
// definition comes first in that lookup. The real function is called first, then the
// process ends with status 0 when a top-level window titled "Kestrum Ver…" has just
// been made visible. KESTRUM_SHOWN_EXIT_TRACE=1 prints every top-level window shown or
// hidden through here (a QDialog has its own setVisible), to check which one ends the run.
//
// The GUI module opens Qt privately (RTLD_LOCAL), so this library neither links Qt nor
// can reach it by RTLD_NEXT: on the first call it reopens the already loaded Qt with
// RTLD_GLOBAL, which makes Qt's symbols visible to this library's lazily bound calls,
// and takes the real setVisible from Qt's own handle.

#include <dlfcn.h>
#include <unistd.h>

#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char kQtWidgets[] = "libQt6Widgets.so.6";
constexpr const char kSetVisible[] = "_ZN7QWidget10setVisibleEb";

using SetVisibleFn = void (QWidget::*)(bool);

// The real member function at that address, as a pointer to a non-virtual member
// (Itanium C++ ABI: the address and a zero this-adjustment).
SetVisibleFn RealSetVisible() {
  static const SetVisibleFn real = [] {
    void* qt = dlopen(kQtWidgets, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL);
    void* address = qt != nullptr ? dlsym(qt, kSetVisible) : nullptr;
    if (address == nullptr) {
      std::fprintf(stderr, "shown_exit: cannot find %s in %s\n", kSetVisible, kQtWidgets);
      _exit(125);
    }
    struct {
      void* address;
      std::ptrdiff_t adjustment;
    } raw{address, 0};
    static_assert(sizeof(raw) == sizeof(SetVisibleFn));
    SetVisibleFn fn;
    std::memcpy(&fn, &raw, sizeof fn);
    return fn;
  }();
  return real;
}

// UTF-8 of a window title for the trace (QByteArray is avoided: its inline code refers to
// data symbols, which cannot be bound lazily).
std::string Utf8(const QString& text) {
  std::string out;
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

bool Tracing() {
  static const bool trace = [] {
    const char* value = std::getenv("KESTRUM_SHOWN_EXIT_TRACE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return trace;
}

}  // namespace

void QWidget::setVisible(bool visible) {
  const SetVisibleFn real = RealSetVisible();
  (this->*real)(visible);
  if (!isWindow()) return;
  const QString title = windowTitle();
  if (Tracing()) {
    std::fprintf(stderr, "shown_exit: %s top-level \"%s\" (%s)\n", visible ? "shown" : "hidden",
                 Utf8(title).c_str(), metaObject()->className());
  }
  if (visible && isVisible() && title.startsWith(QLatin1String("Kestrum Ver"))) _exit(0);
}
