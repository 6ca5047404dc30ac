/*
 * Drives JsonWriter through a table of small documents and compares the text byte for byte, so
 * spaces, indents and the final newline are all part of the contract. Each case is a callback that
 * issues the writer calls, paired with the text expected from them. Containers are closed by end()
 * in reverse order of opening, and inside an object a key comes before its value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "format/JsonWriter.h"

namespace eqnet {
namespace {

using Layout = JsonWriter::Layout;

// The callback receives a fresh writer; what labels the case in a failure message.
struct WriterCase {
    const char* what;
    std::function<void(JsonWriter&)> write;
    const char* expected;
};

TEST(JsonWriter, LaysOutNestingAndValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const WriterCase cases[] = {
        {"empty object at the top",
         [](JsonWriter& json) {
             json.beginObject();
             json.end();
         },
         "{}\n"},
        {"empty one-line array at the top",
         [](JsonWriter& json) {
             json.beginArray(Layout::oneLine);
             json.end();
         },
         "[]\n"},
        {"members a line, nested two levels, empty members on their line",
         [](JsonWriter& json) {
             json.beginObject();
             json.key("a").integer(1);
             json.key("inner").beginObject();
             json.key("list").beginArray();
             json.integer(2);
             json.integer(3);
             json.end();
             // Nothing is written between begin and end, so the braces must close up as {} even in
             // the layout that gives members their own lines.
             json.key("none").beginObject();
             json.end();
             json.key("nothing").beginArray();
             json.end();
             json.end();
             json.key("last").boolean(false);
             json.end();
         },
         "{\n  \"a\": 1,\n  \"inner\": {\n    \"list\": [\n      2,\n      3\n    ],\n    \"none\": {},\n"
         "    \"nothing\": []\n  },\n  \"last\": false\n}\n"},
        {"one-line rows in an array a row a line; what they hold stays on their line",
         [](JsonWriter& json) {
             json.beginArray();
             for (int row = 0; row < 2; ++row) {
                 // The layout is chosen per container: the outer array still breaks and indents by
                 // two spaces before each row, while the row itself stays unbroken.
                 json.beginObject(Layout::oneLine);
                 json.key("n").integer(row);
                 json.key("v").beginArray(); // inside a one-line value: one line too
                 json.number(0.5);
                 json.null();
                 json.end();
                 json.key("e").beginObject();
                 json.end();
                 json.end();
             }
             json.end();
         },
         "[\n  {\"n\": 0, \"v\": [0.5, null], \"e\": {}},\n  {\"n\": 1, \"v\": [0.5, null], \"e\": {}}\n]\n"},
        {"numbers: shortest round trip, null when not finite or absent",
         [=](JsonWriter& json) {
             json.beginArray(Layout::oneLine);
             // 0.1 + 0.2 needs all 17 digits to read back as the same double, 5e-324 is the
             // smallest positive one, and -0.0 keeps its sign. The last three values have no JSON
             // number and become null.
             for (const double value : {0.1, 0.1 + 0.2, 1e-05, -0.0, 6.02214076e23, 5e-324, nan, infinity, -infinity}) {
                 json.number(value);
             }
             json.number(std::optional<double>{});
             json.number(std::optional<double>{2.5});
             // This value has no positive counterpart in 64 bits, so negating it before printing
             // would overflow.
             json.integer(std::numeric_limits<std::int64_t>::min());
             json.boolean(true);
             json.end();
         },
         "[0.1, 0.30000000000000004, 1e-05, -0, 6.02214076e+23, 5e-324, null, null, null, null, 2.5, "
         "-9223372036854775808, true]\n"},
        {"strings and keys escaped: quote, backslash, control characters; other bytes as they are",
         [](JsonWriter& json) {
             json.beginObject();
             json.key("say \"x\"").text("a\\b\n\t\x01\x1f end \xc3\xa9/");
             json.key("").text("");
             json.end();
         },
         "{\n  \"say \\\"x\\\"\": \"a\\\\b\\u000a\\u0009\\u0001\\u001f end \xc3\xa9/\",\n  \"\": \"\"\n}\n"},
    };
    for (const WriterCase& c : cases) {
        // The text already present must survive, which shows that the writer appends and does not
        // clear the string.
        std::string out = "before ";
        JsonWriter json(out);
        c.write(json);
        // The writer is still alive here, so the closing newline has to come from the last end()
        // and not from a destructor.
        EXPECT_EQ(out, std::string("before ") + c.expected) << c.what;
    }
}

} // namespace
} // namespace eqnet
