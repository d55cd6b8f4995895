/*
 * Converts typed values to and from binary property lists by recursing over their types at compile
 * time, with no PropertyValue tree in between. writePersisted writes children first and hands
 * their references to the enclosing container; readPersisted follows references from an object
 * down to its children. The result of readPersisted has three outcomes: true for a value read,
 * false for a kind that is not kept, and an exception for damage or a wrong type. Each container
 * decides what false from a child means.
 */
#pragma once
// Values with persisted fields written straight into a binary property list and read straight
// out of one, through the same field tables as their keyed value trees and with the same rules:
// a text or date is cleaned or clamped as PlistScalars.h says, an integer may be stored as a real
// that holds it exactly, an enum as its raw value; in a dictionary a value of a kind we do not
// keep reads as a missing key and of equal keys the first wins.
//
// Reading throws MalformedPlist for a damaged list and PropertyDecodeError for a missing key or a
// value of the wrong type.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "CorvaneKit/Support/BinaryPlistView.h"
#include "CorvaneKit/Support/PersistedFields.h"
#include "CorvaneKit/Support/PlistStreamWriter.h"
#include "CorvaneKit/Support/PropertyValue.h"
#include "CorvaneKit/Support/RawValue.h"

namespace corvane::PlistCodec {

namespace detail {

[[noreturn]] inline void wrongType() { throw PropertyDecodeError("value of the wrong type"); }

// The keys of T in field order, so a key's position here is also its field's position in the table
// and its bit in the seen-mask.
template <HasPersistedFields T>
constexpr auto persistedKeys() {
    return std::apply(
        [](const auto&... field) {
            return std::array<std::string_view, sizeof...(field)>{field.key...};
        },
        PersistedFields<T>::fields);
}

}  // namespace detail

template <class T>
PlistStreamWriter::Ref writePersisted(PlistStreamWriter& w, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return w.boolean(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return w.integer(value);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        // Keeps the bits: the largest unsigned value is stored as -1, and the cast in
        // readPersisted restores it.
        return w.integer(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_same_v<T, double>) {
        return w.real(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return w.text(value);
    } else if constexpr (std::is_same_v<T, Date>) {
        return w.date(value);
    } else if constexpr (std::is_enum_v<T>) {
        return w.text(rawValue(value));
    } else if constexpr (corvane::detail::IsPropertyList<T>::value) {
        // The mark is taken before any element is pushed and marks where this container's
        // references begin. Nested containers take later marks of their own and finish before
        // their reference is pushed here.
        const std::size_t mark = w.mark();
        for (const auto& element : value) w.push(writePersisted(w, element));
        return w.array(mark);
    } else if constexpr (corvane::detail::IsPropertyMap<T>::value) {
        const std::size_t mark = w.mark();
        for (const auto& [key, element] : value) {
            // Keys and values are pushed in pairs, key first.
            w.push(w.text(key));
            w.push(writePersisted(w, element));
        }
        return w.dictionary(mark);
    } else if constexpr (HasPersistedFields<T>) {
        const std::size_t mark = w.mark();
        forEachPersistedField<T>([&](const auto& field) {
            const auto& member = value.*field.member;
            if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) {
                // An absent value pushes neither key nor value, so the pairs stay in step.
                if (!member) return;
                w.push(w.key(field.key));
                w.push(writePersisted(w, *member));
            } else {
                w.push(w.key(field.key));
                w.push(writePersisted(w, member));
            }
        });
        return w.dictionary(mark);
    } else {
        // The condition depends on T, so it fails only when an unsupported type is actually used.
        static_assert(sizeof(T) == 0, "no encoding for this type");
    }
}

// Reads the object at `ref` into `out`; false, with `out` untouched, for an object of a kind we
// do not keep.
template <class T>
bool readPersisted(BinaryPlistView& view, BinaryPlistView::Ref ref, T& out) {
    const auto object = view.object(ref);
    // Comes before the type checks, so that an unkept kind is reported as false and not as a wrong
    // type.
    if (!view.isKept(object)) return false;
    if constexpr (std::is_same_v<T, bool>) {
        if (!view.isBoolean(object)) detail::wrongType();
        out = view.boolean(object);
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
        std::optional<std::int64_t> integer;
        if (object.kind == BinaryPlistView::integer) {
            integer = view.integerValue(object);
        } else if (object.kind == BinaryPlistView::real) {
            // asInt gives nothing for a real that is no exact integer, such as 1.5, and that ends
            // as a wrong type below.
            integer = PropertyValue(view.realValue(object)).asInt();
        }
        if (!integer) detail::wrongType();
        out = static_cast<T>(*integer);
    } else if constexpr (std::is_same_v<T, double>) {
        if (object.kind == BinaryPlistView::real) {
            out = view.realValue(object);
        } else if (object.kind == BinaryPlistView::integer) {
            out = static_cast<double>(view.integerValue(object));
        } else {
            detail::wrongType();
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!view.isText(object)) detail::wrongType();
        out = view.text(object);
    } else if constexpr (std::is_same_v<T, Date>) {
        if (object.kind != BinaryPlistView::date) detail::wrongType();
        out = view.dateValue(object);
    } else if constexpr (std::is_enum_v<T>) {
        if (!view.isText(object)) detail::wrongType();
        // A text that names no value of the enum is refused, not replaced by a default.
        const auto value = fromRawValue<T>(view.text(object));
        if (!value) detail::wrongType();
        out = *value;
    } else if constexpr (corvane::detail::IsPropertyList<T>::value) {
        if (!view.isArray(object)) detail::wrongType();
        const auto elements = view.elements(object);
        // Filled apart from `out`, which therefore keeps its old content if an element throws.
        T sequence;
        if constexpr (requires { sequence.reserve(elements.count); }) {
            sequence.reserve(elements.count);
        }
        for (std::uint64_t i = 0; i < elements.count; ++i) {
            auto& element = sequence.emplace_back(blankValue<typename T::value_type>());
            // Leaving an element out would shift the ones after it, so an unkept kind in an array
            // counts as damage, unlike in a dictionary.
            if (!readPersisted(view, elements[i], element)) throw MalformedPlist();
        }
        out = std::move(sequence);
    } else if constexpr (corvane::detail::IsPropertyMap<T>::value) {
        if (object.kind != BinaryPlistView::dictionary) detail::wrongType();
        const auto keys = view.entries(object);
        T map;
        for (std::uint64_t i = 0; i < keys.count; ++i) {
            const auto key = view.object(keys[i]);
            if (!view.isText(key)) throw MalformedPlist();
            auto element = blankValue<typename T::mapped_type>();
            // All key references come before all value references: with 3 entries, key 1 is at
            // index 1 and its value at index 4.
            if (readPersisted(view, keys[keys.count + i], element)) {
                // An existing key is not overwritten, so the first kept value of equal keys stays.
                map.emplace_hint(map.end(), view.text(key), std::move(element));
            }
        }
        out = std::move(map);
    } else if constexpr (HasPersistedFields<T>) {
        if (object.kind != BinaryPlistView::dictionary) detail::wrongType();
        static constexpr auto names = detail::persistedKeys<T>();
        static_assert(names.size() <= 64, "more fields than the seen-mask holds");
        const auto keys = view.entries(object);
        // Optional fields that the list lacks keep what the blank value holds.
        T value = blankPersisted<T>();
        std::uint64_t seen = 0;
        for (std::uint64_t i = 0; i < keys.count; ++i) {
            const auto key = view.object(keys[i]);
            if (!view.isText(key)) throw MalformedPlist();
            // Our keys are ASCII, so their stored bytes are compared as they are.
            std::string wideKey;
            std::string_view name = view.storedAscii(key);
            // `wideKey` owns the converted text, since `name` is only a view and is used until the
            // end of this round.
            if (key.kind == BinaryPlistView::utf16Text) name = wideKey = view.text(key);
            // The binary search relies on the field table being sorted by key. Unknown keys are
            // skipped without reading their values.
            const auto found = std::lower_bound(names.begin(), names.end(), name);
            if (found == names.end() || *found != name) continue;
            const auto bit = std::uint64_t{1} << (found - names.begin());
            // The bit is set only after a value was really read, so an unkept first value leaves
            // the key open for a later equal one.
            if (seen & bit) continue;
            // Fields differ in type, so the key found at run time has to be matched to its field
            // again to pick the right readPersisted.
            visitPersistedField<T>(*found, [&](const auto& field) {
                auto& member = value.*field.member;
                using Member = std::decay_t<decltype(member)>;
                if constexpr (IsOptional<Member>::value) {
                    // Read into a separate value so that an unkept kind does not leave the
                    // optional holding a blank.
                    auto present = blankValue<typename Member::value_type>();
                    if (readPersisted(view, keys[keys.count + i], present)) {
                        member = std::move(present);
                        seen |= bit;
                    }
                } else if (readPersisted(view, keys[keys.count + i], member)) {
                    seen |= bit;
                }
            });
        }
        // Counts fields in the order of `names`, so the third field is checked against bit 2,
        // value 4.
        std::size_t index = 0;
        forEachPersistedField<T>([&](const auto& field) {
            using Member = std::decay_t<decltype(value.*field.member)>;
            if (!IsOptional<Member>::value && !(seen & (std::uint64_t{1} << index))) {
                throw PropertyDecodeError("missing key \"" + std::string(field.key) + "\"");
            }
            ++index;
        });
        // Runs once all required fields are known to be present and before the caller can see the
        // value.
        normalizePersisted(value);
        out = std::move(value);
    } else {
        static_assert(sizeof(T) == 0, "no decoding for this type");
    }
    return true;
}

}  // namespace corvane::PlistCodec
