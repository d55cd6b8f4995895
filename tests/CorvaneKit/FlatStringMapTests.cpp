/*
 * Checks that FlatStringMap keeps its keys sorted and unique however they arrive, and that its
 * map-style calls return what std::map's would.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Support/FlatStringMap.h"

using namespace corvane;

namespace {

using Map = FlatStringMap<int>;

// Copies the map in iteration order, so one comparison covers keys, values and order.
std::vector<std::pair<std::string, int>> entries(const Map& map) {
    return {map.begin(), map.end()};
}

}  // namespace

TEST(FlatStringMap, KeepsKeysInOrderAndTheFirstOfEqualKeys) {
    const Map listed{{"b", 1}, {"a", 2}, {"b", 3}, {"c", 4}};
    EXPECT_EQ(entries(listed),
              (std::vector<std::pair<std::string, int>>{{"a", 2}, {"b", 1}, {"c", 4}}));

    std::vector<Map::value_type> many;
    // The keys run through k0 to k19 twice. k0 comes with 40 and later with 20, and the first one
    // must stay.
    for (int i = 40; i > 0; --i) many.emplace_back("k" + std::to_string(i % 20), i);
    const auto built = Map::fromEntries(many);
    EXPECT_EQ(built.size(), 20u);
    EXPECT_EQ(built.at("k0"), 40);
    EXPECT_TRUE(std::is_sorted(built.begin(), built.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

TEST(FlatStringMap, OffersTheMapOperationsCodecsUse) {
    Map map;
    EXPECT_TRUE(map.emplace("m", 1).second);
    EXPECT_TRUE(map.emplace("z", 2).second);
    EXPECT_TRUE(map.emplace("a", 3).second);
    EXPECT_FALSE(map.emplace("m", 9).second);
    map["q"] = 4;
    // False means that the key was already there. Unlike emplace, the call still replaces the
    // value, so "a" goes from 3 to 5.
    EXPECT_FALSE(map.insert_or_assign("a", 5).second);
    EXPECT_EQ(entries(map),
              (std::vector<std::pair<std::string, int>>{{"a", 5}, {"m", 1}, {"q", 4}, {"z", 2}}));
    EXPECT_EQ(map.count("q"), 1u);
    EXPECT_EQ(map.find("x"), map.end());
    EXPECT_THROW(map.at("x"), std::out_of_range);
    EXPECT_EQ(map.erase("m"), 1u);
    EXPECT_EQ(map.erase("m"), 0u);
    EXPECT_EQ(map, (Map{{"z", 2}, {"a", 5}, {"q", 4}}));
}
