// Small text helpers shared by every module: ASCII case folding, trimming, splitting, and the
// UTF-8 / UTF-16 conversions the Windows side needs.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rivanto {

std::string toLowerAscii(std::string_view text);
// A list as the log prints one: in square brackets, the items separated by blanks.
std::string listaEntreColchetes(const std::vector<std::string>& itens);
// printf-style formatting into a string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, va_list args);
bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b);
// The value of the first (name, value) pair whose name matches without case; empty when none does.
// Both HTTP ends keep their headers this way.
std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers,
                        std::string_view name);
std::string_view trimSpace(std::string_view text);
// The text with every byte that is not part of a well-formed UTF-8 sequence left out (overlong
// forms and surrogates count as ill-formed).
std::string dropInvalidUtf8(std::string_view text);
// Splits at runs of blanks, tabs, CR and LF; no empty fields.
std::vector<std::string> splitFields(std::string_view text);
std::vector<std::string> splitLines(std::string_view text);
// Lowercase hexadecimal, high nibble first.
std::string toHex(std::string_view bytes);

std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);

} // namespace rivanto
