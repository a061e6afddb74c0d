// The one JSON module. Records are written with their members in declaration order (ordered_json
// keeps insertion order); maps come from std::map, so their keys are already sorted. Decoding is
// lenient: a member of the wrong type is skipped, unknown members are ignored, and input that is
// not JSON leaves the defaults.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rivanto {

using Json = nlohmann::ordered_json;

// Plain encoding; indent 2 for files written for people, -1 for compact.
std::string encodeJson(const Json& value, int indent = -1);
// Reply encoding for the local API: compact, HTML-safe (<, >, & as \u003c, \u003e, \u0026),
// newline.
std::string encodeApiJson(const Json& value);
// Escapes <, > and & inside an already encoded JSON text; outside strings they cannot occur.
std::string htmlSafe(std::string encoded);

// An object whose members are written in ascending key order, for documents without a record.
Json sortedObject(const std::map<std::string, Json>& members);

// Writes JSON text straight into a string, for the documents built on every request (the state
// poll), without building a Json tree first. Every value comes out exactly as encodeApiJson
// writes it (compact and HTML-safe, without the final newline); raw() inserts text encoded that
// way earlier, such as a probe's samples formatted once when recorded.
class JsonWriter {
public:
  JsonWriter() = default;
  // Room for about this many bytes, so a large document is not copied as it grows.
  explicit JsonWriter(std::size_t expected) { out_.reserve(expected); }

  JsonWriter& beginObject() { return open('{'); }
  JsonWriter& endObject() { return close('}'); }
  JsonWriter& beginArray() { return open('['); }
  JsonWriter& endArray() { return close(']'); }
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(bool flag);
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
  JsonWriter& value(std::nullptr_t);
  JsonWriter& value(const Json& any);
  // A figure written as jsonNumber writes it.
  JsonWriter& number(double figure);
  // Already encoded, HTML-safe JSON text, inserted as one value.
  JsonWriter& raw(std::string_view encoded);

  template <class T>
  JsonWriter& member(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

private:
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);
  void separate();
  // Writes text as a JSON string, after a comma when one is due, followed by tail.
  void quoted(std::string_view text, std::string_view tail);
  std::string out_;
  bool comma_ = false; // a value was written at this level, so the next one needs a comma
};

// RFC 3339 with the local offset and up to nine fractional digits, trailing zeros dropped.
std::string rfc3339(std::chrono::system_clock::time_point when);
std::optional<std::chrono::system_clock::time_point> parseRfc3339(std::string_view text);

// A floating-point figure as JSON: whole values are written without a fraction (128, not 128.0).
Json jsonNumber(double value);

// The first JSON value in the first `limit` bytes of a body; null when there is none.
Json decodeBounded(std::string_view body, std::size_t limit);
Json decodeLenient(std::string_view text);

// Lenient member readers: they change `out` only when the member exists with a fitting type.
bool readJson(const Json& value, bool& out);
bool readJson(const Json& value, std::string& out);
bool readJson(const Json& value, double& out);
bool readJson(const Json& value, std::int64_t& out);
bool readJson(const Json& value, int& out);

template <class T>
bool readJson(const Json& value, std::vector<T>& out) {
  if (!value.is_array()) return false;
  std::vector<T> items;
  for (const Json& item : value) {
    T element{};
    if (readJson(item, element)) items.push_back(std::move(element));
  }
  out = std::move(items);
  return true;
}

template <class T>
bool readJson(const Json& value, std::map<std::string, T>& out) {
  if (!value.is_object()) return false;
  std::map<std::string, T> entries;
  for (auto it = value.begin(); it != value.end(); ++it) {
    T element{};
    if (readJson(it.value(), element)) entries[it.key()] = std::move(element);
  }
  out = std::move(entries);
  return true;
}

template <class T>
bool readMember(const Json& object, std::string_view key, T& out) {
  if (!object.is_object()) return false;
  auto it = object.find(key);
  if (it == object.end()) return false;
  return readJson(*it, out);
}

template <class T>
Json mapToJson(const std::map<std::string, T>& map) {
  Json object = Json::object();
  for (const auto& [key, value] : map)
    object[key] = value;
  return object;
}

// A list of records as a JSON array, each through its own toJson.
template <class T>
Json listToJson(const std::vector<T>& items) {
  Json array = Json::array();
  for (const T& item : items)
    array.push_back(toJson(item));
  return array;
}

} // namespace rivanto
