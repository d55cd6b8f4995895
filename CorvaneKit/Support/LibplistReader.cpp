/*
 * Parses the bytes with libplist, copies the node tree recursively into a PropertyValue and then
 * frees the libplist tree. Failure travels upwards: when a nested node yields nothing, the array
 * or dictionary around it yields nothing too, so the caller gets a whole tree or none. Dictionary
 * entries of a kind isKept refuses are the exception, as they are dropped before the recursion
 * reaches them.
 */
#include "CorvaneKit/Support/LibplistReader.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "CorvaneKit/Support/PlistScalars.h"

namespace corvane::PlistCodec {

namespace {

// Deeper trees are no file of ours; the limit keeps a hostile one off the stack.
constexpr int maximumDepth = 256;

// Freeing the root frees its children as well, so the root is the one node that gets an owner;
// nodes met during the walk are borrowed.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Has to name the same kinds as the switch in fromNode: a kind accepted here but not converted
// there would fail the whole list instead of dropping one entry.
bool isKept(plist_type type) {
    switch (type) {
        case PLIST_BOOLEAN:
        case PLIST_UINT:
        case PLIST_REAL:
        case PLIST_STRING:
        case PLIST_DATE:
        case PLIST_ARRAY:
        case PLIST_DICT:
            return true;
        default:
            return false;
    }
}

std::optional<PropertyValue> fromNode(plist_t node, int depth) {
    // The root has depth 0, so a node at depth 256 is still read and one at 257 fails the whole
    // tree.
    if (!node || depth > maximumDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return PropertyValue(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // The cast keeps the 64 bits, so a value with all bits set comes out as -1.
            return PropertyValue(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return PropertyValue(d);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            // The text stays owned by the node and is not freed here. Its explicit length lets
            // cleanText see NUL bytes that would otherwise end the text early.
            const char* text = plist_get_string_ptr(node, &length);
            if (!text) return std::nullopt;
            return PropertyValue(cleanText(std::string_view(text, length)));
        }
        case PLIST_DATE: {
            std::int32_t seconds = 0, microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            return PropertyValue(dateFromParts(seconds, microseconds));
        }
        case PLIST_ARRAY: {
            // Walked with an iterator: reading by index costs a walk from the start each time.
            PropertyValue::Array array;
            array.reserve(plist_array_get_size(node));
            plist_array_iter it = nullptr;
            plist_array_new_iter(node, &it);
            if (!it) return std::nullopt;
            bool failed = false;
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, it, &item);
                if (!item) break;
                auto element = fromNode(item, depth + 1);
                if (!element) {
                    // Leaves the loop instead of returning, so that the iterator is freed below.
                    failed = true;
                    break;
                }
                array.push_back(std::move(*element));
            }
            std::free(it);
            if (failed) return std::nullopt;
            return PropertyValue(std::move(array));
        }
        case PLIST_DICT: {
            PropertyValue::Dictionary dictionary;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            if (!it) return std::nullopt;
            bool failed = false;
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!key) break;
                // The key is a copy the caller must free, while the item still belongs to the
                // tree.
                std::string name = cleanText(key);
                std::free(key);
                if (!isKept(plist_get_node_type(item))) continue;
                auto element = fromNode(item, depth + 1);
                if (!element) {
                    failed = true;
                    break;
                }
                dictionary.emplace_hint(dictionary.end(), std::move(name), std::move(*element));
            }
            std::free(it);
            if (failed) return std::nullopt;
            return PropertyValue(std::move(dictionary));
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<PropertyValue> readWithLibplist(std::string_view bytes) {
    // libplist takes a 32-bit length, which a larger input would not fit.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    plist_t parsed = nullptr;
    // The result code is not needed: if parsing fails, `parsed` stays null and fromNode returns
    // nothing for it.
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    const Node root(parsed);
    return fromNode(parsed, 0);
}

}  // namespace corvane::PlistCodec
