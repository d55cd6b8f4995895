#pragma once
// Values kept side by side in memory and found by a text key: a walk over all of them reads
// memory in order, which matters when thousands are visited on every tick. Removal moves the
// last value into the freed place, so the order of the walk is not the order of insertion.
// Adding keeps every reference valid; removing invalidates only references to the last value.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace corvane {

template <class T>
class KeyedStore {
public:
    T* find(const std::string& key) {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &values_[found->second];
    }
    const T* find(const std::string& key) const {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &values_[found->second];
    }
    bool contains(const std::string& key) const { return index_.contains(key); }
    // Where the value under `key` stands in the walk; valid until the next removal.
    std::optional<std::size_t> position(const std::string& key) const {
        const auto found = index_.find(key);
        if (found == index_.end()) return std::nullopt;
        return found->second;
    }
    T& at(std::size_t position) { return values_[position]; }

    // The value under `key`, replaced when there was one.
    T& put(const std::string& key, T value) {
        if (T* existing = find(key)) return *existing = std::move(value);
        index_.emplace(key, values_.size());
        keys_.push_back(key);
        return values_.emplace_back(std::move(value));
    }

    void erase(const std::string& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return;
        const std::size_t place = found->second;
        index_.erase(found);
        if (place + 1 != values_.size()) {
            values_[place] = std::move(values_.back());
            keys_[place] = std::move(keys_.back());
            index_[keys_[place]] = place;
        }
        values_.pop_back();
        keys_.pop_back();
    }

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

private:
    std::deque<T> values_;
    std::deque<std::string> keys_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace corvane
