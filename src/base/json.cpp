/*
 * Encodes and decodes JSON through nlohmann's ordered_json, and converts times and numbers to and
 * from their JSON text. encodeJson and htmlSafe underlie every reply: encodeApiJson joins them,
 * and JsonWriter passes its non-plain strings and Json values through the same pair, so its text
 * matches a tree encoded at once. The only state a JsonWriter has is its output string and comma_,
 * which open, close, key and the value writers keep in step so that commas fall only between
 * siblings.
 */
#include "base/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "base/clock.h"

namespace rivanto {

std::string encodeJson(const Json& value, int indent) {
  // Replace invalid UTF-8 rather than throwing: a stray byte must never break a reply or a save.
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::string htmlSafe(std::string encoded) {
  auto special = [](char c) { return c == '<' || c == '>' || c == '&'; };
  // When nothing needs escaping, the argument is returned as it is, without building a second
  // string.
  if (std::none_of(encoded.begin(), encoded.end(), special)) return encoded;
  std::string out;
  out.reserve(encoded.size());
  for (char c : encoded) {
    switch (c) {
    case '<':
      out += "\\u003c";
      break;
    case '>':
      out += "\\u003e";
      break;
    case '&':
      out += "\\u0026";
      break;
    default:
      out.push_back(c);
    }
  }
  return out;
}

std::string encodeApiJson(const Json& value) {
  return htmlSafe(encodeJson(value)) + "\n";
}

Json sortedObject(const std::map<std::string, Json>& members) {
  Json object = Json::object();
  // std::map iterates in ascending key order and ordered_json keeps insertion order, so the
  // members come out sorted.
  for (const auto& [key, value] : members)
    object[key] = value;
  return object;
}

void JsonWriter::separate() {
  if (comma_) out_ += ',';
}

JsonWriter& JsonWriter::open(char bracket) {
  separate();
  out_ += bracket;
  // A new container starts with no comma due; close sets one so that a sibling written after it is
  // separated.
  comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  out_ += bracket;
  comma_ = true;
  return *this;
}

namespace {

// Bytes a string may hold and still be written between quotes as it is: printable ASCII other
// than the quote, the backslash and the three characters the API escapes for HTML.
constexpr auto plainBytes = [] {
  std::array<bool, 256> plain{};
  // Bytes 0x80 and above are never plain, so any UTF-8 goes through the library encoder, where
  // invalid sequences are replaced.
  for (int c = 0x20; c < 0x7f; ++c)
    plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
  return plain;
}();

bool isPlain(std::string_view text) {
  for (char c : text)
    if (!plainBytes[static_cast<unsigned char>(c)]) return false;
  return true;
}

} // namespace

void JsonWriter::quoted(std::string_view text, std::string_view tail) {
  if (!isPlain(text)) {
    // Anything else is left to the library's encoder, so escapes and the replacement of
    // invalid UTF-8 stay exactly as encodeApiJson writes them.
    separate();
    out_ += htmlSafe(encodeJson(Json(text)));
    out_ += tail;
    return;
  }
  // One growth of the buffer for the comma, the quoted text and what follows it.
  std::size_t at = out_.size();
  // Example: with a comma due, text ab and tail ":", the buffer grows by 1 + 2 + 2 + 1 = 6 bytes
  // and receives ,"ab":.
  out_.resize(at + (comma_ ? 1 : 0) + text.size() + 2 + tail.size());
  char* p = out_.data() + at;
  if (comma_) *p++ = ',';
  *p++ = '"';
  p = std::copy(text.begin(), text.end(), p);
  *p++ = '"';
  std::copy(tail.begin(), tail.end(), p);
}

JsonWriter& JsonWriter::key(std::string_view name) {
  quoted(name, ":");
  // A key leaves no comma due, so the value written next follows the colon directly.
  comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  quoted(text, {});
  comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separate();
  comma_ = true;
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separate();
  comma_ = true;
  // The longest int64 text, the minimum with its sign, is 20 characters, so 24 bytes always leave
  // to_chars enough room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out_.append(digits, end);
  return *this;
}

JsonWriter& JsonWriter::value(std::nullptr_t) {
  return raw("null");
}

JsonWriter& JsonWriter::value(const Json& any) {
  return raw(htmlSafe(encodeJson(any)));
}

JsonWriter& JsonWriter::number(double figure) {
  Json encoded = jsonNumber(figure);
  // Whole figures go through the integer writer. Other figures are encoded by the library, and a
  // number never contains <, > or &, so htmlSafe is not needed.
  if (encoded.is_number_integer()) return value(encoded.get<std::int64_t>());
  return raw(encodeJson(encoded));
}

JsonWriter& JsonWriter::raw(std::string_view encoded) {
  separate();
  comma_ = true;
  out_ += encoded;
  return *this;
}

std::string rfc3339(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto nanos = duration_cast<nanoseconds>(when.time_since_epoch()).count();
  long long seconds = nanos / 1'000'000'000;
  long long fraction = nanos % 1'000'000'000;
  // Division truncates toward zero, so a time before the epoch is moved back one second: -0.5 s
  // gives seconds -1 and fraction 500000000.
  if (fraction < 0) {
    fraction += 1'000'000'000;
    --seconds;
  }
  LocalTime local = localTime(static_cast<std::time_t>(seconds));
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.fields.tm_year + 1900,
                local.fields.tm_mon + 1, local.fields.tm_mday, local.fields.tm_hour,
                local.fields.tm_min, local.fields.tm_sec);
  std::string out = text;
  if (fraction != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%09lld", fraction);
    std::string f = digits;
    // Example: fraction 120000000 prints .120000000 and is cut to .12; the loop stops before the
    // dot because fraction is not zero.
    while (f.back() == '0')
      f.pop_back();
    out += f;
  }
  if (local.offsetSeconds == 0) return out + "Z";
  long offset = local.offsetSeconds;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  // Example: an offset of -16200 seconds prints -04:30.
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", sign, offset / 3600, (offset / 60) % 60);
  return out + text;
}

// Counts days from the epoch day to a Gregorian date, taking years from March so that a leap day
// ends its year; 1970-01-01 gives 0.
static long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::optional<std::chrono::system_clock::time_point> parseRfc3339(std::string_view t) {
  int year, month, day, hour, minute, second, consumed = 0;
  std::string text(t);
  // %n records how far the scan got, and requiring 19 means every field had its full width, so a
  // one-digit month or hour is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                  &second, &consumed) != 6 ||
      consumed != 19)
    return std::nullopt;
  std::size_t i = 19;
  long long nanos = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Digits beyond nine are read but dropped, and fewer than nine are scaled up, so .5 becomes
      // 500000000 nanoseconds.
      if (digits < 9) nanos = nanos * 10 + (text[i] - '0'), ++digits;
      ++i;
    }
    if (digits == 0) return std::nullopt;
    while (digits++ < 9)
      nanos *= 10;
  }
  long offset = 0;
  if (i < text.size() && (text[i] == 'Z' || text[i] == 'z')) {
    ++i;
  } else if (i + 6 == text.size() && (text[i] == '+' || text[i] == '-')) {
    int oh, om;
    if (std::sscanf(text.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
    offset = (oh * 3600 + om * 60) * (text[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  long long secs =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
      hour * 3600 + minute * 60 + second - offset;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos)));
}

Json jsonNumber(double value) {
  // Example: 128.0 becomes the integer 128, while 9e15 and 0.5 stay floating point; NaN and the
  // infinities, which JSON cannot hold, become 0.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
    return static_cast<std::int64_t>(value);
  if (!std::isfinite(value)) return 0;
  return value;
}

Json decodeLenient(std::string_view text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return nullptr;
  return value;
}

Json decodeBounded(std::string_view body, std::size_t limit) {
  // Like a stream decoder reading through a limit: the first JSON value within the first
  // `limit` bytes counts, whatever follows it; a value cut by the limit is no value.
  std::istringstream in(std::string(body.substr(0, limit)));
  try {
    Json value;
    in >> value;
    return value;
  } catch (const Json::exception&) {
    return nullptr;
  }
}

bool readJson(const Json& value, bool& out) {
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

bool readJson(const Json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool readJson(const Json& value, double& out) {
  if (!value.is_number()) return false;
  out = value.get<double>();
  return true;
}

bool readJson(const Json& value, std::int64_t& out) {
  if (!value.is_number_integer()) return false;
  out = value.get<std::int64_t>();
  return true;
}

bool readJson(const Json& value, int& out) {
  if (!value.is_number_integer()) return false;
  auto wide = value.get<std::int64_t>();
  // A value outside the 32-bit range leaves out unchanged instead of being truncated.
  if (wide < INT32_MIN || wide > INT32_MAX) return false;
  out = static_cast<int>(wide);
  return true;
}

} // namespace rivanto
