/*
 * Turns a value tree into bytes in two walks. The first counts nodes to settle how wide object
 * references must be, which the stream writer needs at construction; the second writes children
 * before their container and passes their references up. The writer hands over its output in
 * chunks, which are gathered in one string.
 */
#include "CorvaneKit/Support/BinaryPlistWriter.h"

#include <cstdint>

namespace corvane::PlistCodec {

namespace {

// An upper bound: shared texts and small integers are written once.
std::uint64_t countObjects(const PropertyValue& value) {
    if (const auto* array = value.asArray()) {
        std::uint64_t n = 1;
        for (const auto& element : *array) n += countObjects(element);
        return n;
    }
    if (const auto* dictionary = value.asDictionary()) {
        std::uint64_t n = 1;
        // The extra 1 is the key, a text object of its own: a dictionary of two integers counts 1
        // + 2 * (1 + 1) = 5.
        for (const auto& [key, element] : *dictionary) n += 1 + countObjects(element);
        return n;
    }
    return 1;
}

int referenceWidth(std::uint64_t objects) {
    // 255 objects still take one byte, 256 take two. Counting too high only costs space: an array
    // of 300 equal texts counts 301 and gets two-byte references.
    return objects <= 0xFF ? 1 : objects <= 0xFFFF ? 2 : objects <= 0xFFFF'FFFF ? 4 : 8;
}

PlistStreamWriter::Ref write(PlistStreamWriter& w, const PropertyValue& value) {
    struct Visitor {
        PlistStreamWriter& w;
        PlistStreamWriter::Ref operator()(bool b) const { return w.boolean(b); }
        PlistStreamWriter::Ref operator()(std::int64_t i) const { return w.integer(i); }
        PlistStreamWriter::Ref operator()(double d) const { return w.real(d); }
        PlistStreamWriter::Ref operator()(const std::string& s) const { return w.text(s); }
        PlistStreamWriter::Ref operator()(Date d) const { return w.date(d); }
        PlistStreamWriter::Ref operator()(const PropertyValue::Array& array) const {
            // Taken before any element is pushed, so that array() can tell this array's references
            // from those of enclosing containers.
            const std::size_t mark = w.mark();
            for (const auto& element : array) w.push(write(w, element));
            return w.array(mark);
        }
        PlistStreamWriter::Ref operator()(const PropertyValue::Dictionary& dictionary) const {
            const std::size_t mark = w.mark();
            for (const auto& [key, element] : dictionary) {
                // Key and value references alternate, so each key must be pushed directly before
                // its value.
                w.push(w.text(key));
                w.push(write(w, element));
            }
            return w.dictionary(mark);
        }
    };
    return std::visit(Visitor{w}, value.storage());
}

}  // namespace

std::string writeBinary(const PropertyValue& value) {
    std::string bytes;
    const ChunkSink sink = [&](std::string_view chunk) {
        bytes.append(chunk);
        return true;
    };
    PlistStreamWriter writer(sink, referenceWidth(countObjects(value)));
    writer.finish(write(writer, value));
    return bytes;
}

}  // namespace corvane::PlistCodec
