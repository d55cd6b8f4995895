#pragma once
// How far a log file has been read: which file (inode), where the next read starts and how large
// the file was when the reader last saw it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>

#include "CorvaneKit/Support/PersistedFields.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane {

struct FileCursor {
    std::uint64_t inode = 0;
    // Just after the last line feed consumed.
    std::uint64_t offset = 0;
    // Where the last read stopped: the file's size as the reader saw it. More than
    // IncrementalFileReader::maxLineBytes beyond `offset` only while an overlong line is being
    // skipped; its bytes up to here are then not read again.
    std::uint64_t size = 0;

    bool operator==(const FileCursor&) const = default;

    // Keyed form with exactly "inode", "offset" and "size". The keyed value tree holds signed
    // integers only, so each field is stored as the signed integer with the same bits.
    PropertyValue propertyValue() const;
    // Throws PropertyDecodeError when a key is missing or is not an integer.
    static FileCursor fromPropertyValue(const PropertyValue& value);
};

template <>
struct PersistedFields<FileCursor> {
    static constexpr auto fields =
        std::make_tuple(Field{"inode", &FileCursor::inode}, Field{"offset", &FileCursor::offset},
                        Field{"size", &FileCursor::size});
};

}  // namespace corvane

template <>
struct std::hash<corvane::FileCursor> {
    std::size_t operator()(const corvane::FileCursor& c) const noexcept {
        std::size_t h = std::hash<std::uint64_t>()(c.inode);
        for (std::uint64_t v : {c.offset, c.size}) {
            h ^= std::hash<std::uint64_t>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        }
        return h;
    }
};
