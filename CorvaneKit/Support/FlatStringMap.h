#pragma once
// A map from texts to values kept as one sorted vector: the subset of std::map's interface that
// keyed value trees use, at one allocation per map and with lookups by string_view. Iteration
// runs in key order; inserting or erasing invalidates iterators. Keys must not be changed
// through an iterator.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace corvane {

template <class Value>
class FlatStringMap {
public:
    using key_type = std::string;
    using mapped_type = Value;
    using value_type = std::pair<std::string, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using size_type = std::size_t;

    FlatStringMap() = default;
    // Like std::map, the first of equal keys wins.
    FlatStringMap(std::initializer_list<value_type> entries)
        : FlatStringMap(fromEntries(std::vector<value_type>(entries))) {}

    // The entries in any order; the first of equal keys wins.
    static FlatStringMap fromEntries(std::vector<value_type> entries) {
        const auto byKey = [](const value_type& a, const value_type& b) {
            return a.first < b.first;
        };
        if (!std::is_sorted(entries.begin(), entries.end(), byKey)) {
            // Codecs list a handful of keys: an insertion sort, stable and without a buffer.
            if (entries.size() <= 32) {
                for (auto it = entries.begin() + 1; it != entries.end(); ++it) {
                    value_type entry = std::move(*it);
                    auto hole = it;
                    for (; hole != entries.begin() && entry.first < (hole - 1)->first; --hole) {
                        *hole = std::move(*(hole - 1));
                    }
                    *hole = std::move(entry);
                }
            } else {
                std::stable_sort(entries.begin(), entries.end(), byKey);
            }
        }
        const auto last = std::unique(
            entries.begin(), entries.end(),
            [](const value_type& a, const value_type& b) { return a.first == b.first; });
        entries.erase(last, entries.end());
        FlatStringMap map;
        map.entries_ = std::move(entries);
        return map;
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }

    size_type size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(size_type n) { entries_.reserve(n); }

    iterator find(std::string_view key) {
        const auto it = lowerBound(key);
        return it != end() && it->first == key ? it : end();
    }
    const_iterator find(std::string_view key) const {
        return const_cast<FlatStringMap&>(*this).find(key);
    }
    size_type count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
    bool contains(std::string_view key) const { return find(key) != end(); }

    Value& at(std::string_view key) {
        const auto it = find(key);
        if (it == end()) throw std::out_of_range("no such key");
        return it->second;
    }
    const Value& at(std::string_view key) const {
        return const_cast<FlatStringMap&>(*this).at(key);
    }

    Value& operator[](std::string_view key) { return emplace(std::string(key)).first->second; }

    template <class... Args>
    std::pair<iterator, bool> emplace(std::string key, Args&&... args) {
        // Keys that arrive in order, as in every encoder, go to the back without a search.
        if (entries_.empty() || entries_.back().first < key) {
            entries_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                                  std::forward_as_tuple(std::forward<Args>(args)...));
            return {std::prev(end()), true};
        }
        const auto it = lowerBound(key);
        if (it != end() && it->first == key) return {it, false};
        return {
            entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                             std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
    }

    // The hint only documents intent; appending in key order is fast either way.
    template <class... Args>
    iterator emplace_hint(const_iterator, std::string key, Args&&... args) {
        return emplace(std::move(key), std::forward<Args>(args)...).first;
    }

    template <class V>
    std::pair<iterator, bool> insert_or_assign(std::string key, V&& value) {
        auto [it, inserted] = emplace(std::move(key), std::forward<V>(value));
        if (!inserted) it->second = std::forward<V>(value);
        return {it, inserted};
    }

    size_type erase(std::string_view key) {
        const auto it = find(key);
        if (it == end()) return 0;
        entries_.erase(it);
        return 1;
    }
    iterator erase(const_iterator position) { return entries_.erase(position); }

    // Written out: clang checks a defaulted comparison at once, before a recursive value type
    // holding this map is complete.
    bool operator==(const FlatStringMap& other) const { return entries_ == other.entries_; }

private:
    iterator lowerBound(std::string_view key) {
        return std::lower_bound(
            entries_.begin(), entries_.end(), key,
            [](const value_type& entry, std::string_view k) { return entry.first < k; });
    }

    std::vector<value_type> entries_;
};

}  // namespace corvane
