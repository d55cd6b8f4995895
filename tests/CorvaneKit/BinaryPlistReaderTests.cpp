/*
 * Checks PlistCodec::readBinary against libplist on files from two writers, against literal
 * expectations on hand-built files, and for refusal of broken ones. The bplist helper lays out
 * header, objects, offset table and trailer from raw object bytes, in which one object refers to
 * another by its index in the list. An empty optional means that the whole file was refused. The
 * last test damages an encoded file at random, with the intact file as the starting point of each
 * round.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CorvaneKit/Model/SessionRecord.h"
#include "CorvaneKit/Support/BinaryPlistReader.h"
#include "CorvaneKit/Support/LibplistReader.h"
#include "CorvaneKit/Support/PlistCodec.h"

using namespace corvane;

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(CORVANE_FIXTURES_DIR) + "/plist/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills from the last byte backwards and shifts eight bits away each time: 258 at width 2 gives 01
// 02. Bits that do not fit the width are dropped, so the caller has to pick one that is large
// enough.
std::string bigEndian(std::uint64_t value, int width) {
    std::string bytes(static_cast<std::size_t>(width), '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value & 0xFF);
    return bytes;
}

// A binary property list made of the given objects (marker and body each, references one byte
// wide unless said otherwise), the first one the root unless said otherwise.
std::string bplist(const std::vector<std::string>& objects, std::uint64_t root = 0,
                   int refWidth = 1) {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(out.size());
        out += object;
    }
    const std::uint64_t table = out.size();
    // Every object starts before the table, so a width that holds the table's position holds all
    // the offsets too. A table at 255 still gets one byte, a table at 256 gets two.
    const int offsetWidth = table < 256 ? 1 : table < 65'536 ? 2 : 4;
    for (const auto offset : offsets) out += bigEndian(offset, offsetWidth);
    // These six bytes, the two widths and three 8-byte numbers make up the 32-byte trailer, whose
    // fields RefusesMalformedStructure patches by position.
    out += std::string(6, '\0');
    out += static_cast<char>(offsetWidth);
    out += static_cast<char>(refWidth);
    out += bigEndian(offsets.size(), 8) + bigEndian(root, 8) + bigEndian(table, 8);
    return out;
}

// The length goes into the low four bits of the marker, so "k" becomes 51 6B. Text has to stay
// below 15 bytes, because 15 in those bits announces a count stored separately.
std::string ascii(const std::string& text) { return static_cast<char>(0x50 | text.size()) + text; }

SessionRecord sampleRecord(int n) {
    SessionRecord r(SessionRecord::recordKey(AgentKind::claude, "s" + std::to_string(n)),
                    AgentKind::claude, "s" + std::to_string(n), "/logs/s.jsonl");
    r.cwd = "/home/dev/caf\xC3\xA9 \xF0\x9F\x98\x80";
    r.firstPrompt = std::string(300, 'p');
    r.noteTimestamp(Date(1'730'000'000.25 + n), false);
    for (int m = 0; m < 20; ++m) {
        r.recordUsage("msg_" + std::to_string(m), TokenUsage(100 + m, 5, 0, 0, 70'000, 0, 0),
                      "claude-sonnet-4-5", "2024-10-27", PriceTier::standard, false);
        r.recordToolUse("Bash", "toolu_" + std::to_string(m));
    }
    r.recordFileChange("/src/a.cpp", FileChange::Kind::created);
    return r;
}

}  // namespace

TEST(BinaryPlistReader, ReadsOurFilesAsLibplistDoes) {
    PropertyValue::Array records;
    // Three hundred different records make more than 255 objects, so references of one byte cannot
    // reach them all.
    for (int n = 0; n < 300; ++n) records.push_back(sampleRecord(n).encode());
    PropertyValue::Array integers;
    // The values sit at the edges of the integer widths: 255 is the largest for one byte, 65'536
    // is beyond two and 4'294'967'296 the first beyond four. Negative numbers take the full eight.
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{255}, std::int64_t{65'536}, std::int64_t{4'294'967'296},
          std::int64_t{-7}, std::numeric_limits<std::int64_t>::min()}) {
        integers.emplace_back(v);
    }
    PropertyValue::Dictionary root;
    root.emplace("records", std::move(records));
    root.emplace("integers", std::move(integers));
    root.emplace("dates", PropertyValue::Array{Date(0), Date(-86'400.5), Date(1e12), Date(NAN)});
    root.emplace("reals", PropertyValue::Array{0.1, -1e300});
    const std::string bytes = PlistCodec::encodeBinary(root);

    const auto ours = PlistCodec::readBinary(bytes);
    // Two empty optionals would compare equal, so success has to be settled before the comparison
    // with libplist means anything.
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours, PlistCodec::readWithLibplist(bytes));
    EXPECT_EQ(ours->asDictionary()->at("integers"), root.at("integers"));
}

TEST(BinaryPlistReader, ReadsAnotherWritersFileAsLibplistDoes) {
    // Written by Python's plistlib: keys out of order, shared objects, UTF-16 text, a 16-byte
    // integer, data and an identifier in a dictionary.
    const std::string bytes = fixture("foreign.bplist");
    ASSERT_FALSE(bytes.empty());
    const auto ours = PlistCodec::readBinary(bytes);
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours, PlistCodec::readWithLibplist(bytes));

    const auto& d = *ours->asDictionary();
    EXPECT_EQ(d.at("text"), PropertyValue("caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80"));
    EXPECT_EQ(d.at("huge"), PropertyValue(std::int64_t{-1}));
    EXPECT_EQ(d.at("nested"), PropertyValue(PropertyValue::Dictionary{{"a", false}, {"b", true}}));
    // Dates in the file count from the start of 2001, which is 978'307'200 in Unix time, so this
    // one is stored as 10 seconds.
    EXPECT_EQ(d.at("dates").asArray()->at(0), PropertyValue(Date(978'307'210)));
    EXPECT_EQ(d.at("shared").asArray()->at(2),
              PropertyValue(PropertyValue::Dictionary{{"k", "repeated"}}));
}

// A null at the root refuses the file, while a null in a dictionary merely loses its pair. In that
// case D4 announces four pairs: the key references 1, 2, 3, 7 come first, then the value
// references 4, 5, 6, 8, which leaves d with the value 2.
TEST(BinaryPlistReader, KeepsWhatLibplistKeepsOfEachKind) {
    const std::string nul("a\0b", 3);
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<PropertyValue> expected;
    } cases[] = {
        {"true", bplist({"\x09"}), PropertyValue(true)},
        {"float", bplist({std::string("\x22\x3F\xC0\x00\x00", 5)}), PropertyValue(1.5)},
        {"16-byte integer, low half", bplist({"\x14" + bigEndian(1, 8) + bigEndian(5, 8)}),
         PropertyValue(5)},
        {"set as a list", bplist({"\xC1\x01", "\x10\x07"}), PropertyValue(PropertyValue::Array{7})},
        {"null at the root", bplist({std::string(1, '\0')}), std::nullopt},
        {"data at the root", bplist({"\x41\x00"}), std::nullopt},
        {"data in a list", bplist({"\xA1\x01", "\x41\x00"}), std::nullopt},
        {"data, identifier and null in a dictionary are left out",
         bplist({"\xD4\x01\x02\x03\x07\x04\x05\x06\x08", ascii("a"), ascii("b"), ascii("c"),
                 "\x41\x00", "\x80\x03", std::string(1, '\0'), ascii("d"), "\x10\x02"}),
         PropertyValue(PropertyValue::Dictionary{{"d", 2}})},
        {"of equal keys the first wins",
         bplist({"\xD2\x01\x01\x02\x03", ascii("k"), "\x10\x01", "\x10\x02"}),
         PropertyValue(PropertyValue::Dictionary{{"k", 1}})},
        {"NUL and bytes beyond ASCII in an ASCII text", bplist({ascii(nul)}),
         PropertyValue("a\xEF\xBF\xBD"
                       "b")},
        {"invalid UTF-8 in an ASCII text", bplist({"\x51\xFF"}), PropertyValue("\xEF\xBF\xBD")},
        {"unpaired surrogates and NUL in UTF-16",
         bplist({std::string("\x64\xD8\x00\x00\x41\xDC\x00\x00\x00", 9)}),
         PropertyValue("\xEF\xBF\xBD"
                       "A\xEF\xBF\xBD\xEF\xBF\xBD")},
        {"a key of another kind", bplist({"\xD1\x01\x01", "\x10\x01"}), std::nullopt},
        {"date not a number", bplist({"\x33" + bigEndian(0x7FF8'0000'0000'0000, 8)}),
         PropertyValue(PlistCodec::earliestDate)},
        {"date too late", bplist({"\x33" + bigEndian(0x7FEF'FFFF'FFFF'FFFF, 8)}),
         PropertyValue(PlistCodec::latestDate)},
        {"date in the second before the reference date",
         bplist({"\x33" + bigEndian(std::bit_cast<std::uint64_t>(-0.5), 8)}),
         PropertyValue(Date(978'307'199.5))},
    };
    for (const auto& c : cases) EXPECT_EQ(PlistCodec::readBinary(c.bytes), c.expected) << c.what;
}

TEST(BinaryPlistReader, RefusesMalformedStructure) {
    std::vector<std::string> deep;
    // Each list refers to the next index, and from 256 on that takes two bytes, hence the
    // reference width of 2 for this case.
    for (int i = 0; i < 300; ++i) deep.push_back("\xA1" + bigEndian(i + 1, 2));
    deep.push_back("\x09");
    // Forty lists, each holding the next one twice: 2^40 values if expanded.
    std::vector<std::string> doubling;
    for (int i = 0; i < 40; ++i) {
        // The finished file is 202 bytes long with 41 objects, so a limit on either would not
        // catch it; the values produced are what grows.
        doubling.push_back("\xA2" + std::string(2, static_cast<char>(i + 1)));
    }
    doubling.push_back("\x09");
    std::string badTable = bplist({"\x09"});
    badTable[badTable.size() - 33] = '\x7F';  // the only offset, past the table

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", "bplist00"},
        {"other version", "bplist01" + bplist({"\x09"}).substr(8)},
        {"list holding itself", bplist({"\xA1\x00"})},
        {"dictionary holding itself", bplist({"\xD1\x01\x00", ascii("k")})},
        {"cycle through two lists", bplist({"\xA1\x01", "\xA1\x00"})},
        {"nesting too deep", bplist(deep, 0, 2)},
        {"shared lists expanding", bplist(doubling)},
        {"reference past the objects", bplist({"\xA1\x05"})},
        {"root past the objects", bplist({"\x09"}, 3)},
        {"offset past the table", badTable},
        {"count past the end", bplist({"\x5F\x13" + bigEndian(~std::uint64_t{0} >> 1, 8)})},
        {"list count overflowing", bplist({"\xAF\x13" + bigEndian(~std::uint64_t{0}, 8)})},
        {"dictionary count overflowing", bplist({"\xDF\x13" + bigEndian(~std::uint64_t{0}, 8)})},
        {"UTF-16 count overflowing", bplist({"\x6F\x13" + bigEndian(~std::uint64_t{0}, 8)})},
        {"count of a wrong kind", bplist({"\x5F\x22\x00\x00\x00\x00"})},
        {"integer of 32 bytes", bplist({"\x15" + std::string(32, '\0')})},
        {"truncated integer", bplist({"\x13\x00"})},
        {"date of 4 bytes", bplist({std::string("\x32\x00\x00\x00\x00", 5)})},
        {"unknown marker", bplist({"\x70"})},
        {"fill byte", bplist({"\x0F"})},
    };
    for (const auto& c : cases) EXPECT_EQ(PlistCodec::readBinary(c.bytes), std::nullopt) << c.what;

    // Trailers claiming widths or counts that do not fit the file.
    const std::string base = bplist({"\xA1\x01", "\x09"});
    // The base file has 45 bytes, with the table at 11 and the trailer at 13. Counted from there,
    // the widths are at +6 and +7, the object count at +8 and the table's position at +24.
    const std::size_t trailer = base.size() - 32;
    struct Field {
        const char* what;
        std::size_t at;
        std::string bytes;
    } fields[] = {
        {"offset width 0", trailer + 6, std::string(1, '\0')},
        {"offset width 9", trailer + 6, "\x09"},
        {"reference width 0", trailer + 7, std::string(1, '\0')},
        {"no objects", trailer + 8, bigEndian(0, 8)},
        {"object count overflowing the table", trailer + 8, bigEndian(~std::uint64_t{0}, 8)},
        {"table inside the header", trailer + 24, bigEndian(3, 8)},
        {"table past the end", trailer + 24, bigEndian(1'000, 8)},
    };
    for (const auto& f : fields) {
        std::string bytes = base;
        bytes.replace(f.at, f.bytes.size(), f.bytes);
        EXPECT_EQ(PlistCodec::readBinary(bytes), std::nullopt) << f.what;
    }
}

// Every prefix and many damaged copies of a real file: each reads as something or nothing,
// never out of bounds (the sanitizer build watches).
TEST(BinaryPlistReader, SurvivesTruncatedAndMutatedFiles) {
    PropertyValue::Array records;
    for (int n = 0; n < 3; ++n) records.push_back(sampleRecord(n).encode());
    const std::string bytes = PlistCodec::encodeBinary(records);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_EQ(PlistCodec::readBinary(bytes.substr(0, length)), std::nullopt) << length;
    }
    // The fixed seed makes a run repeatable with one standard library; another may map the same
    // generator to different positions.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> flips(1, 8);
    int read = 0;
    for (int round = 0; round < 3'000; ++round) {
        std::string damaged = bytes;
        // Odd rounds hit any position, even rounds one of the last 96 bytes: the trailer's 32 and
        // the 64 before it. The remainder is no larger than the position it comes from, so the
        // index cannot drop below zero.
        for (int k = flips(random); k > 0; --k) {
            // Most damage in the trailer and offset table, where a byte moves whole objects.
            const std::size_t at =
                round % 2 ? position(random) : damaged.size() - 1 - position(random) % 96;
            damaged[at] = static_cast<char>(byte(random));
        }
        read += PlistCodec::readBinary(damaged).has_value();
    }
    // Some damaged copies have to be readable, otherwise the loop would have tried nothing but
    // refusals.
    EXPECT_GT(read, 0);
}
