/*
 * Checks the JSON helpers: member order and indentation in encodeJson, HTML-safe output with a
 * final newline in encodeApiJson, and the streaming JsonWriter against encodeApiJson on the same
 * values. It also checks lenient decoding with readMember, bounded decoding, and RFC 3339 round
 * trips.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace rivanto {
namespace {

TEST(Json, RecordsKeepDeclarationOrderAndMapsAreSorted) {
  Json record = Json::object();
  record["zeta"] = 1;
  record["alpha"] = mapToJson(std::map<std::string, int>{{"b", 2}, {"a", 1}});
  // Object members keep insertion order (zeta before alpha), while mapToJson output comes out with
  // sorted keys.
  EXPECT_EQ(encodeJson(record), R"({"zeta":1,"alpha":{"a":1,"b":2}})");
  EXPECT_EQ(encodeJson(record, 2),
            "{\n  \"zeta\": 1,\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2\n  }\n}");
  EXPECT_EQ(encodeJson(sortedObject({{"b", 1}, {"a", 2}})), R"({"a":2,"b":1})");
}

TEST(Json, ApiRepliesAreHtmlSafeAndEndWithNewline) {
  Json value = {{"error", "<b>&\"x\"</b>"}};
  EXPECT_EQ(encodeApiJson(value),
            "{\"error\":\"\\u003cb\\u003e\\u0026\\\"x\\\"\\u003c/b\\u003e\"}\n");
  EXPECT_EQ(encodeApiJson(Json("ação")), "\"ação\"\n");
}

TEST(Json, TheWriterWritesWhatTheApiEncodingWrites) {
  // Each value alone, then all of them in one object and one array.
  const Json values[] = {"plain",
                         "",
                         "ação <b>&</b>",
                         "aspas \" e barra \\ e \t\n\x01\x7f",
                         "inválido \xff\xc3",
                         0,
                         -42,
                         std::int64_t{9'007'199'254'740'993},
                         true,
                         false,
                         nullptr,
                         Json::array({1, "<x>"}),
                         Json{{"k", 0.5}}};
  JsonWriter object, array;
  object.beginObject();
  array.beginArray();
  Json expectedObject = Json::object();
  // Each value goes through the JsonWriter overload that matches its type, with value(Json) for
  // arrays, objects and fractions. The integer 9007199254740993 is one past the largest a double
  // holds exactly, so it must be written as an integer. The same pieces are then spliced with raw
  // into one object and one array.
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const Json& v = values[i];
    JsonWriter one;
    if (v.is_string())
      one.value(v.get<std::string>());
    else if (v.is_boolean())
      one.value(v.get<bool>());
    else if (v.is_number_integer())
      one.value(v.get<std::int64_t>());
    else if (v.is_null())
      one.value(nullptr);
    else
      one.value(v);
    EXPECT_EQ(one.text() + "\n", encodeApiJson(v)) << i;
    std::string key = "k<" + std::to_string(i) + ">";
    object.key(key).raw(one.text());
    array.raw(one.text());
    expectedObject[key] = v;
  }
  object.endObject();
  array.endArray();
  EXPECT_EQ(object.text() + "\n", encodeApiJson(expectedObject));
  EXPECT_EQ(array.text() + "\n",
            encodeApiJson(Json(std::vector<Json>(std::begin(values), std::end(values)))));

  // Figures as jsonNumber writes them: whole values without a fraction, nothing non-finite.
  for (double figure : {0.0, 128.0, -3.0, 0.1 + 0.2, 1e-7, 2.5e20, 1.0 / 0.0, 0.0 / 0.0}) {
    JsonWriter one;
    // Each figure must match jsonNumber, including 1.0/0.0 and 0.0/0.0, which are infinity and
    // NaN.
    one.number(figure);
    EXPECT_EQ(one.text(), encodeJson(jsonNumber(figure))) << figure;
  }
}

TEST(Json, LenientDecodingSkipsWrongTypesAndKeepsDefaults) {
  struct Case {
    const char* input;
    bool flag;
    std::string name;
    std::map<std::string, double> numbers;
  };
  // readMember assigns only when the member exists with a fitting type. Wrong types, unknown
  // members and non-object input therefore leave the defaults, and a map keeps only its entries of
  // the right type.
  const Case cases[] = {
      {R"({"flag":true,"name":"x","numbers":{"a":1.5}})", true, "x", {{"a", 1.5}}},
      {R"({"flag":"yes","name":"x"})", false, "x", {}},         // wrong type skipped, rest taken
      {R"({"flag":true,"name":7,"other":1})", true, "def", {}}, // unknown member ignored
      {R"({"numbers":{"a":"bad","b":2}})", false, "def", {{"b", 2}}},
      {"not json", false, "def", {}},
      {"", false, "def", {}},
      {"[1,2]", false, "def", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Json value = decodeLenient(c.input);
    bool flag = false;
    std::string name = "def";
    std::map<std::string, double> numbers;
    readMember(value, "flag", flag);
    readMember(value, "name", name);
    readMember(value, "numbers", numbers);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(numbers, c.numbers);
  }
}

TEST(Json, BoundedDecodingReadsTheFirstValueWithinTheLimit) {
  // decodeBounded reads at most the given number of bytes. {"a":1} is 7 bytes, so a limit of 6
  // cuts it and yields null, while text after a complete value is ignored.
  EXPECT_TRUE(decodeBounded(R"({"a":1})", 7).is_object());
  EXPECT_TRUE(decodeBounded(R"({"a":1})", 6).is_null()); // cut by the limit
  EXPECT_EQ(decodeBounded(R"({"a":1}   padding)", 10), Json({{"a", 1}}));
  EXPECT_TRUE(decodeBounded("", 10).is_null());
  EXPECT_TRUE(decodeBounded("nada", 10).is_null());
}

TEST(Json, Rfc3339RoundTripsWithUpToNineFractionDigits) {
  using namespace std::chrono;
  auto base = system_clock::time_point(seconds(1700000000));
  // The extra parts give fractions of none, .5, .123456789 and .000001 seconds.
  for (long long extra : {0LL, 500'000'000LL, 123'456'789LL, 1'000LL}) {
    auto when = base + duration_cast<system_clock::duration>(nanoseconds(extra));
    std::string text = rfc3339(when);
    EXPECT_EQ(parseRfc3339(text), when) << text;
    EXPECT_NE(text.back(), '0') << text; // trailing zeros of the fraction are dropped
  }
  // A space instead of T is rejected, and so is a missing zone.
  EXPECT_FALSE(parseRfc3339("2023-11-14 19:13:20"));
  EXPECT_FALSE(parseRfc3339("2023-11-14T19:13:20"));
}

} // namespace
} // namespace rivanto
