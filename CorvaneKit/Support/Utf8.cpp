/*
 * Checks bytes against the well-formed UTF-8 ranges and repairs what fails. Both public functions
 * first measure the well-formed prefix; repair copies that prefix unscanned, then goes on sequence
 * by sequence from the first bad byte.
 */
#include "CorvaneKit/Support/Utf8.h"

#include <cstdint>

namespace corvane {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at `i`, or 0 with `subpart` set to how many bytes form
// the maximal ill-formed subpart there (at least 1).
std::size_t sequenceLength(std::string_view s, std::size_t i, std::size_t& subpart) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    // Only the second byte's range depends on the lead, so narrowing it is enough. E0 80 80 fails
    // at once with `subpart` 1, and the two stray 80 bytes then fail singly: three replacements in
    // all.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        subpart = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k < length && i + k < s.size(); ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        const bool ok = k == 1 ? (c >= low && c <= high) : isContinuation(c);
        if (!ok) break;
    }
    if (k == length) return length;
    // Covers a wrong byte and the end of input alike. E2 82 41 stops at k = 2, so one replacement
    // stands for E2 82 and the 41 is read again as "A".
    subpart = k;
    return 0;
}

// Length of the leading run of well-formed sequences.
std::size_t wellFormedPrefix(std::string_view bytes) {
    std::size_t i = 0;
    for (;;) {
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
        if (i == bytes.size()) return i;
        std::size_t subpart = 0;
        const std::size_t n = sequenceLength(bytes, i, subpart);
        if (n == 0) return i;
        i += n;
    }
}

}  // namespace

bool isWellFormedUtf8(std::string_view bytes) { return wellFormedPrefix(bytes) == bytes.size(); }

std::string sanitizedUtf8(std::string_view bytes) {
    std::size_t i = wellFormedPrefix(bytes);
    if (i == bytes.size()) return std::string(bytes);

    std::string out;
    // A replacement adds at most two bytes, when it stands for a single one, so 8 spare bytes
    // cover four of those before the string must grow.
    out.reserve(bytes.size() + 8);
    out.append(bytes.substr(0, i));
    while (i < bytes.size()) {
        std::size_t subpart = 0;
        if (const std::size_t n = sequenceLength(bytes, i, subpart)) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append(replacementCharacter);
            i += subpart;
        }
    }
    return out;
}

}  // namespace corvane
