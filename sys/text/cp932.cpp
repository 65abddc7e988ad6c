#include "sys/text/cp932.h"

#include <iconv.h>

#include <cerrno>

namespace kestrum::sys {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != kNoConverter) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as it can; false when it stopped at a byte it cannot convert.
  bool Run(char*& in, std::size_t& in_left, char*& out, std::size_t& out_left) {
    if (cd_ != kNoConverter) return iconv(cd_, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1);
    // Without a CP932 converter only ASCII, which CP932 shares, can be converted.
    for (; in_left > 0 && static_cast<unsigned char>(*in) < 0x80; --in_left, --out_left) *out++ = *in++;
    return in_left == 0;
  }

 private:
  iconv_t cd_;
};

// Strict: nothing at the first invalid byte. Lossy: each invalid byte becomes U+FFFD.
std::optional<std::string> Convert(std::string_view bytes, bool lossy, bool to_cp932 = false) {
  // One CP932 byte gives at most three UTF-8 bytes (half-width katakana), as does U+FFFD;
  // CP932 never takes more bytes than UTF-8.
  std::string out(bytes.size() * (to_cp932 ? 1 : 3), '\0');
  char* in_ptr = const_cast<char*>(bytes.data());  // iconv does not write its input
  std::size_t in_left = bytes.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();

  Converter converter(to_cp932 ? "CP932" : "UTF-8", to_cp932 ? "UTF-8" : "CP932");
  while (!converter.Run(in_ptr, in_left, out_ptr, out_left)) {
    if (!lossy) return std::nullopt;
    out_ptr += kReplacement.copy(out_ptr, kReplacement.size());
    out_left -= kReplacement.size();
    ++in_ptr;
    --in_left;
  }
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) { return Convert(bytes, false); }

std::string Cp932ToUtf8Lossy(std::string_view bytes) { return *Convert(bytes, true); }

std::optional<std::string> Utf8ToCp932(std::string_view text) { return Convert(text, false, true); }

}  // namespace kestrum::sys
