/*
 * Builds a value tree from a binary property list by following references down from the root.
 * `readBinary` opens a view, which checks the trailer, and a `TreeReader` then recurses through
 * `readObject`, with arrays and dictionaries calling back into it for their members. The reader
 * carries the state of the descent: the containers on the current path and the view with its
 * remaining budget. Long arrays are split among copies of the reader, whose use of the budget is
 * added up afterwards. A flaw anywhere surfaces as an exception that `readBinary` turns into an
 * empty result.
 */
#include "CorvaneKit/Support/BinaryPlistReader.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneKit/Support/BinaryPlistView.h"
#include "CorvaneKit/Support/ParallelChunks.h"

namespace corvane::PlistCodec {

namespace {

// Deeper trees are no file of ours; the limit keeps a hostile one off the stack.
constexpr int maximumDepth = 256;
// The elements of one long array (the index's records) are read by several threads, each
// taking at least this many.
constexpr std::size_t parallelChunk = 64;

[[noreturn]] void fail() { throw MalformedPlist(); }

class TreeReader {
public:
    explicit TreeReader(const BinaryPlistView& view) : view_(view) {}

    // False, with `out` untouched, for a value of a kind we do not keep.
    bool readObject(BinaryPlistView::Ref index, int depth, PropertyValue& out) {
        const auto object = view_.object(index);
        if (!view_.isKept(object)) return false;
        switch (object.kind) {
            case BinaryPlistView::simple:
                out = PropertyValue(view_.boolean(object));
                return true;
            case BinaryPlistView::integer:
                out = PropertyValue(view_.integerValue(object));
                return true;
            case BinaryPlistView::real:
                out = PropertyValue(view_.realValue(object));
                return true;
            case BinaryPlistView::date:
                out = PropertyValue(view_.dateValue(object));
                return true;
            case BinaryPlistView::dictionary:
                out = PropertyValue(readDictionary(object, depth));
                return true;
            case BinaryPlistView::array:
            case BinaryPlistView::set:
                out = PropertyValue(readArray(object, depth));
                return true;
            default:
                // `isKept` has already turned away or refused the other kinds, so only the two
                // text kinds arrive here.
                out = PropertyValue(view_.text(object));
                return true;
        }
    }

private:
    // Containers on the path from the root; one met again is a cycle.
    void enter(BinaryPlistView::Ref index, int depth) {
        // Checked before `path_` is touched, since `depth` is also the index of the slot written
        // below.
        if (depth >= maximumDepth) fail();
        for (int i = 0; i < depth; ++i) {
            if (path_[i] == index) fail();
        }
        // No matching step is needed on the way out: only the slots below the current depth are
        // compared, and a sibling at the same depth overwrites this one. An object shared by two
        // siblings is therefore no cycle.
        path_[depth] = index;
    }

    PropertyValue::Array readArray(const BinaryPlistView::Object& object, int depth) {
        enter(object.index, depth);
        const auto elements = view_.elements(object);
        // Sized up front, so each thread fills its own slots and the array does not move
        // meanwhile.
        PropertyValue::Array array(elements.count);
        // Below 128 elements there are not two full chunks to share out.
        if (inParallel_ && elements.count >= 2 * parallelChunk) {
            readInParallel(elements, depth, array);
        } else {
            readElements(elements, 0, elements.count, depth, array);
        }
        return array;
    }

    void readElements(const BinaryPlistView::Refs& elements, std::uint64_t begin, std::uint64_t end,
                      int depth, PropertyValue::Array& array) {
        for (std::uint64_t i = begin; i < end; ++i) {
            if (!readObject(elements[i], depth + 1, array[i])) fail();
        }
    }

    void readInParallel(const BinaryPlistView::Refs& elements, int depth,
                        PropertyValue::Array& array) {
        std::atomic<std::uint64_t> used = 0;
        forEachChunk(array.size(), parallelChunk, [&](std::size_t begin, std::size_t end) {
            // Each copy has its own path and budget, so the threads share no reader state.
            // Clearing the flag keeps arrays further down from starting threads of their own.
            TreeReader part = *this;
            part.inParallel_ = false;
            part.readElements(elements, begin, end, depth, array);
            used += view_.budget() - part.view_.budget();
        });
        // Each chunk may spend up to the whole remainder, so the sum is checked here. With 1000
        // left, chunks using 300 and 400 leave 300; two using 600 each fail.
        view_.charge(used);
    }

    PropertyValue::Dictionary readDictionary(const BinaryPlistView::Object& object, int depth) {
        enter(object.index, depth);
        const auto keys = view_.entries(object);
        std::vector<PropertyValue::Dictionary::value_type> entries;
        entries.reserve(keys.count);
        for (std::uint64_t i = 0; i < keys.count; ++i) {
            const auto key = view_.object(keys[i]);
            if (!view_.isText(key)) fail();
            auto& entry = entries.emplace_back(view_.text(key), PropertyValue());
            // Values follow the keys: with three entries, references 0 to 2 are keys and 3 to 5
            // their values. The entry added above is taken back when its value is not kept.
            if (!readObject(keys[keys.count + i], depth + 1, entry.second)) entries.pop_back();
        }
        return PropertyValue::Dictionary::fromEntries(std::move(entries));
    }

    BinaryPlistView view_;
    bool inParallel_ = true;
    std::array<BinaryPlistView::Ref, maximumDepth> path_{};
};

}  // namespace

std::optional<PropertyValue> readBinary(std::string_view bytes) {
    try {
        BinaryPlistView view(bytes);
        PropertyValue root;
        if (!TreeReader(view).readObject(view.root(), 0, root)) return std::nullopt;
        return root;
    } catch (const MalformedPlist&) {
        return std::nullopt;
    }
}

}  // namespace corvane::PlistCodec
