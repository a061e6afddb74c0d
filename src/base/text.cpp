/*
 * Text helpers shared by both platforms that do not depend on the locale: ASCII case folding and
 * header lookup, trimming and splitting on space, tab, CR and LF, hex output, removal of bytes
 * that are not valid UTF-8, hand-written UTF-8 to wide-string conversion in both directions, and
 * printf-style formatting into std::string.
 */
#include "base/text.h"

#include <cstdio>

namespace rivanto {

// Only A to Z change; bytes of multibyte UTF-8 sequences are left as they are.
std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  // Texts of different lengths return false before any lowered copy is built.
  return a.size() == b.size() && toLowerAscii(a) == toLowerAscii(b);
}

std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name) {
  // The first match wins; an absent header and one with an empty value both give an empty string.
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCaseAscii(key, name)) return value;
  return {};
}

static bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string dropInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Lead bytes C0, C1 and F5 to FF, and continuation bytes 80 to BF met as a lead, get length 0
    // and are dropped.
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    // A sequence cut short by the end of the text is rejected.
    bool good = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; good && k < length; ++k)
      good = (byte(i + k) & 0xC0) == 0x80;
    if (good && length >= 3) {
      // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
      unsigned char second = byte(i + 1);
      // E0 80 80 would spell U+0000 in three bytes, so E0 needs a second byte of at least A0; ED
      // followed by A0 or more would be a surrogate.
      if (lead == 0xE0) good = second >= 0xA0;
      if (lead == 0xED) good = second <= 0x9F;
      if (lead == 0xF0) good = second >= 0x90;
      if (lead == 0xF4) good = second <= 0x8F;
    }
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // For example, "a", C3, "(" gives "a(": C3 needs a continuation byte and "(" is not one.
      ++i; // the stray byte alone goes; what follows it is looked at afresh
    }
  }
  return out;
}

// Runs of blanks separate fields and add none at either end, so "  a  b " gives a and b, and an
// all-blank text gives an empty list.
std::vector<std::string> splitFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i]))
      ++i;
    std::size_t start = i;
    while (i < text.size() && !isSpace(text[i]))
      ++i;
    if (i > start) fields.emplace_back(text.substr(start, i - start));
  }
  return fields;
}

// Splits on '\n' only, so a CR before it stays in the line; "" gives one empty line, and "a\n"
// gives "a" and "".
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // After a final newline, start equals the size and one more empty line is emitted; start then
  // passes the size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Two lowercase digits per byte, high nibble first: byte 0x0F gives "0f".
std::string toHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// UTF-8 <-> UTF-16 by hand, so both targets share one tested routine; invalid input becomes U+FFFD.
std::wstring toWide(std::string_view s) {
  std::wstring out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A byte that fits no branch (a stray continuation byte, a lead too near the end, or F8 and
    // above) yields one U+FFFD and advances one byte.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
      // Only the low six bits of each following byte are used.
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
           (s[i + 3] & 0x3F);
      len = 4;
    }
    i += len;
    // With a two-byte wchar_t, code points past U+FFFF become surrogate pairs: U+1F600 gives D83D
    // DE00.
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

std::string fromWide(std::wstring_view w) {
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t cp = static_cast<char32_t>(w[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A high surrogate followed by a low one is combined; a lone surrogate is written as its own
      // three-byte value.
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size()) {
        char32_t low = static_cast<char32_t>(w[i + 1]);
        if (low >= 0xDC00 && low < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// {"a","b"} gives "[a b]"; an empty list gives "[]".
std::string listaEntreColchetes(const std::vector<std::string>& itens) {
  std::string texto = "[";
  for (std::size_t i = 0; i < itens.size(); ++i)
    texto += (i ? " " : "") + itens[i];
  return texto + "]";
}

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatTextV(format, args);
  va_end(args);
  return text;
}

std::string formatTextV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The length is measured on a copy because using a va_list consumes it.
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error or an empty result gives an empty string.
  if (length <= 0) return {};
  // One extra byte holds the terminating NUL that vsnprintf writes; the resize then drops it.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

} // namespace rivanto
