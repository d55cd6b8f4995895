#pragma once
// How far a log file has been read: which file (inode), where the next read starts and how large
// the file was when the reader last saw it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>

#include "CorvaneKit/Support/PersistedFields.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane {

struct FileCursor {
    FileCursor() = default;
    FileCursor(std::uint64_t inode, std::uint64_t offset, std::uint64_t size,
               std::optional<std::uint64_t> fingerprint = std::nullopt,
               std::optional<std::uint64_t> mtime = std::nullopt)
        : inode(inode), offset(offset), size(size), fingerprint(fingerprint), mtime(mtime) {}

    std::uint64_t inode = 0;
    // Just after the last line feed consumed.
    std::uint64_t offset = 0;
    // Where the last read stopped: the file's size as the reader saw it. Beyond `offset` while the
    // last line is unfinished: its bytes up to here hold no line feed and are not searched again
    // (more than IncrementalFileReader::maxLineBytes beyond while an overlong line is skipped).
    std::uint64_t size = 0;
    // A hash of the bytes just before `offset`, to tell a file rewritten in place (or re-created on
    // the same inode) from the one that was read. Absent at offset 0 and in older indexes.
    std::optional<std::uint64_t> fingerprint;
    // The file's modification time (ns since 1970) when it was read, kept only once it lay far
    // enough behind the clock that any later write must change it. A file of the same size and
    // modification time is taken as unchanged without reading its fingerprint. Absent in older
    // indexes.
    std::optional<std::uint64_t> mtime;

    // Where the cursor stands; fingerprint and modification time only check the file.
    bool operator==(const FileCursor& other) const {
        return inode == other.inode && offset == other.offset && size == other.size;
    }

    // Keyed form with "inode", "offset" and "size", and "fingerprint" and "mtime" when present. The
    // keyed value tree holds signed integers only, so each field is stored as the signed integer
    // with the same bits.
    PropertyValue propertyValue() const;
    // Throws PropertyDecodeError when a required key is missing or a key is not an integer.
    static FileCursor fromPropertyValue(const PropertyValue& value);
};

template <>
struct PersistedFields<FileCursor> {
    static constexpr auto fields =
        std::make_tuple(Field{"fingerprint", &FileCursor::fingerprint},
                        Field{"inode", &FileCursor::inode}, Field{"mtime", &FileCursor::mtime},
                        Field{"offset", &FileCursor::offset}, Field{"size", &FileCursor::size});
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
