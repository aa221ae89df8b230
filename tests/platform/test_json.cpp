/*
 * Exercises the JSON tree through its text and its handles: documents are parsed or built member
 * by member, read back through typed getters, and dumped again for comparison. Reads are lenient,
 * giving an empty value for a missing member or a kind that does not convert, while bad text and
 * writes to the wrong kind of target raise ENestError. Handles from O and Child refer into the
 * tree they came from, so the order of writes and lookups matters in the tests that share one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/json/SuperObject.h"
#include "platform/rtl/NestError.h"

using namespace quorvan;

TEST(Json, BadTextRaisesNestError) {
  for (const char* text : {"", "{", "{\"a\": }", "[1, 2", "{} x", "{'a': 1}", "nul"}) {
    try {
      ParseJson(text);
      // Non-fatal, so the remaining texts are still tried after one is accepted.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ENestError& e) {
      // Searching backwards from position 0 can match only at the start, so this checks the prefix
      // and leaves the rest of the message free.
      EXPECT_EQ(std::string(e.what()).rfind("Bad JSON: ", 0), 0u) << e.what();
    }
  }
}

TEST(Json, NestingDepthIsLimited) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(ParseJson(nested(MaxJsonDepth))->IsArray());
  // The limit is inclusive: MaxJsonDepth brackets parse, one more raises.
  EXPECT_THROW(ParseJson(nested(MaxJsonDepth + 1)), ENestError);
}

TEST(Json, PutKeepsInsertionOrderAndReplacesInPlace) {
  ISuperObject o = ParseJson("{}");
  o->PutString("z", "ü");
  o->PutBool("b", true);
  o->PutInt("i", int32_t{-7});
  // 2^40 does not fit in 32 bits, so the dump shows whether the full width is kept.
  o->PutInt("big", int64_t{1} << 40);
  o->PutDouble("d", 1.0);
  ISuperObject inner = NewJsonObject();
  inner->PutInt("x", 1);
  o->PutValue("obj", *inner);
  ISuperObject arr = NewJsonArray();
  arr->AddDouble(0.5);
  arr->AddString("s");
  o->PutValue("arr", *arr);
  o->PutInt("b", 2);  // replaces, keeps the place
  // A whole double keeps its ".0" in the text, so it reads back as a double and not as an integer.
  EXPECT_EQ(o->Dump(),
            "{\"z\":\"ü\",\"b\":2,\"i\":-7,\"big\":1099511627776,\"d\":1.0,\"obj\":{\"x\":1},"
            "\"arr\":[0.5,\"s\"]}");
  // Eight puts but seven members, because the second "b" took over the first one's place.
  EXPECT_EQ(o->Count(), 7u);
  EXPECT_EQ(o->Names().front(), "z");
  // Both sides are compact dumps, so the indentation drops out and only content and order are
  // compared.
  EXPECT_EQ(ParseJson(o->Dump(2))->Dump(), o->Dump());
  EXPECT_EQ(NewJsonObject()->Dump(2), "{}");
  EXPECT_EQ(ParseJson("{\"a\":[1]}")->Dump(2), "{\n  \"a\": [\n    1\n  ]\n}");
}

TEST(Json, AbsentAndMismatchedMembersGiveEmptyValues) {
  ISuperObject o = ParseJson(R"({"b": true, "s": "text", "n": null, "i": 3, "o": {}})");
  // Absent.
  EXPECT_FALSE(o->GetBool("x"));
  EXPECT_EQ(o->GetInt("x"), 0);
  EXPECT_EQ(o->GetDouble("x"), 0.0);
  EXPECT_EQ(o->GetString("x"), "");
  // Null and other kinds.
  EXPECT_FALSE(o->GetBool("n"));
  // The integer 3 does not count as true; booleans and numbers are not converted into each other.
  EXPECT_FALSE(o->GetBool("i"));
  EXPECT_EQ(o->GetInt("s"), 0);
  EXPECT_EQ(o->GetInt("b"), 0);
  EXPECT_EQ(o->GetDouble("o"), 0.0);
  EXPECT_EQ(o->GetString("i"), "");
  // Matching kinds.
  EXPECT_TRUE(o->GetBool("b"));
  EXPECT_EQ(o->GetString("s"), "text");
  // Getters of a scalar or an array answer empty values too.
  EXPECT_EQ(ParseJson("[1]")->GetInt("0"), 0);
  EXPECT_FALSE(o->Contains("x"));
  // A member holding null is present, although its getters answer like those of an absent one.
  EXPECT_TRUE(o->Contains("n"));
}

TEST(Json, NumbersConvertAmongThemselves) {
  ISuperObject o = ParseJson(R"({"a": 2.5, "b": 3.5, "c": -2.5, "d": 2.4999, "e": 7,
      "f": 18446744073709551615, "g": -1e300, "h": 1e300, "i": -9223372036854775808})");
  EXPECT_EQ(o->GetInt("a"), 2);  // halves to even
  EXPECT_EQ(o->GetInt("b"), 4);
  EXPECT_EQ(o->GetInt("c"), -2);
  EXPECT_EQ(o->GetInt("d"), 2);
  EXPECT_EQ(o->GetDouble("e"), 7.0);
  // 2^64 - 1 lies above the int64_t range, so the result stops at the maximum instead of wrapping
  // to -1.
  EXPECT_EQ(o->GetInt("f"), std::numeric_limits<int64_t>::max());  // saturates
  EXPECT_EQ(o->GetDouble("f"), 18446744073709551615.0);
  EXPECT_EQ(o->GetInt("g"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(o->GetInt("h"), std::numeric_limits<int64_t>::max());
  // Exactly the lowest int64_t, so it is represented without saturating.
  EXPECT_EQ(o->GetInt("i"), std::numeric_limits<int64_t>::min());
}

TEST(Json, NestedAccessSharesTheTree) {
  ISuperObject job = ParseJson(R"({"plates": [{"shape": {"width": 1000}}], "a.b": 1})");
  // Each dot descends one level, and a number selects an array element.
  ISuperObject shape = job->O("plates.0.shape");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetInt("width"), 1000);
  EXPECT_EQ(job->O("plates.0.shape.width")->AsInt(), 1000);
  EXPECT_EQ(job->O("plates.1"), nullptr);
  EXPECT_EQ(job->O("plates.x"), nullptr);
  EXPECT_EQ(job->O("nothing.here"), nullptr);
  EXPECT_EQ(job->O("a.b"), nullptr);  // a dotted path, not the member "a.b"
  // Child takes the name whole, which makes it the way to reach a member with a dot in its name.
  EXPECT_EQ(job->Child("a.b")->AsInt(), 1);
  EXPECT_EQ(job->Child("plates")->At(0)->Child("shape")->GetInt("width"), 1000);
  EXPECT_EQ(job->Child("plates")->At(1), nullptr);

  // A write through the child is seen by the root, and the other way round.
  shape->PutDouble("height", 500.5);
  EXPECT_EQ(job->O("plates.0.shape")->GetDouble("height"), 500.5);
  job->Child("plates")->AddInt(5);
  EXPECT_EQ(job->Child("plates")->Count(), 2u);
  EXPECT_EQ(job->Child("plates")->At(1)->AsDouble(), 5.0);

  // Replacing the parent leaves the old child view without a value.
  job->PutString("plates", "gone");
  // The handle itself stays usable: reads through it give empty values, but a write has no place
  // to go and raises.
  EXPECT_EQ(shape->DataType(), stNull);
  EXPECT_EQ(shape->GetInt("width"), 0);
  EXPECT_THROW(shape->PutInt("width", 1), ENestError);

  // A value copied into its own tree is a snapshot.
  ISuperObject o = ParseJson(R"({"a": {"x": 1}})");
  // Were the value shared instead of copied, the next write would show up under "b" as well.
  o->PutValue("b", *o->Child("a"));
  o->Child("a")->PutInt("x", 2);
  EXPECT_EQ(o->Dump(), R"({"a":{"x":2},"b":{"x":1}})");
}

TEST(Json, WrongTargetsAndNonFiniteNumbersRaise) {
  ISuperObject arr = NewJsonArray();
  ISuperObject obj = NewJsonObject();
  EXPECT_THROW(arr->PutInt("a", 1), ENestError);
  EXPECT_THROW(obj->AddInt(1), ENestError);
  EXPECT_THROW(obj->PutDouble("a", std::numeric_limits<double>::infinity()), ENestError);
  EXPECT_THROW(arr->AddDouble(std::numeric_limits<double>::quiet_NaN()), ENestError);
  // The refused infinity must not leave a half-made member "a" behind.
  EXPECT_EQ(obj->Count(), 0u);
  obj->PutString("s", std::string("\xff", 1));  // not UTF-8
  // The bad byte is accepted when stored and raises only once the text is produced.
  EXPECT_THROW(obj->Dump(), ENestError);
}

TEST(Json, KindsOfValues) {
  ISuperObject o = ParseJson(R"({"n": null, "b": false, "i": 1, "u": 2, "d": 1.5, "s": "", "o": {}, "a": []})");
  const std::pair<const char*, TSuperType> cases[] = {{"n", stNull}, {"b", stBoolean}, {"i", stInt},
                                                      {"u", stInt},  {"d", stDouble},  {"s", stString},
                                                      {"o", stObject}, {"a", stArray}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(o->Child(name)->DataType(), kind) << name;
}
