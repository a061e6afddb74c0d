#include "base/json.h"

#include <gtest/gtest.h>

namespace rivanto {
namespace {

TEST(Json, RecordsKeepDeclarationOrderAndMapsAreSorted) {
  Json record = Json::object();
  record["zeta"] = 1;
  record["alpha"] = mapToJson(std::map<std::string, int>{{"b", 2}, {"a", 1}});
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

TEST(Json, LenientDecodingSkipsWrongTypesAndKeepsDefaults) {
  struct Case {
    const char* input;
    bool flag;
    std::string name;
    std::map<std::string, double> numbers;
  };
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
  EXPECT_TRUE(decodeBounded(R"({"a":1})", 7).is_object());
  EXPECT_TRUE(decodeBounded(R"({"a":1})", 6).is_null()); // cut by the limit
  EXPECT_EQ(decodeBounded(R"({"a":1}   padding)", 10), Json({{"a", 1}}));
  EXPECT_TRUE(decodeBounded("", 10).is_null());
  EXPECT_TRUE(decodeBounded("nada", 10).is_null());
}

TEST(Json, Rfc3339RoundTripsWithUpToNineFractionDigits) {
  using namespace std::chrono;
  auto base = system_clock::time_point(seconds(1700000000));
  for (long long extra : {0LL, 500'000'000LL, 123'456'789LL, 1'000LL}) {
    auto when = base + duration_cast<system_clock::duration>(nanoseconds(extra));
    std::string text = rfc3339(when);
    EXPECT_EQ(parseRfc3339(text), when) << text;
    EXPECT_NE(text.back(), '0') << text; // trailing zeros of the fraction are dropped
  }
  EXPECT_FALSE(parseRfc3339("2023-11-14 19:13:20"));
  EXPECT_FALSE(parseRfc3339("2023-11-14T19:13:20"));
}

} // namespace
} // namespace rivanto
