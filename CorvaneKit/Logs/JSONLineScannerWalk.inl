// The walk of JSONLineScanner::topLevelString over a line's bytes, compiled once per instruction
// set: JSONLineScanner.cpp includes it inside a namespace of its own, with CORVANE_SCAN_AVX2 set
// to 1 for the AVX2 build and 0 for the baseline one. The includer provides <cstdint>, <cstring>,
// <optional>, <string_view> and, on x86, <immintrin.h>.

// ---- 64-byte blocks: bit i of a mask stands for byte i of the block.

constexpr std::size_t blockSize = 64;

struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t comma = 0;
    std::uint64_t opening = 0;  // { or [
    std::uint64_t closing = 0;  // } or ]
};

constexpr bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Setting bit 5 folds '[' onto '{' and ']' onto '}', and no other byte onto either.
constexpr bool isBracket(char c) { return (c | 0x20) == '{' || (c | 0x20) == '}'; }

inline const char* skipWhiteSpace(const char* p, const char* end) {
    while (p < end && isWhiteSpace(*p)) ++p;
    return p;
}

#if CORVANE_SCAN_AVX2
inline std::uint64_t bytesEqual(__m256i v, char c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
}
inline __m256i lane(const char* block, int i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
}
inline __m256i withBit5(__m256i v) { return _mm256_or_si256(v, _mm256_set1_epi8(0x20)); }
constexpr int lanes = 2, laneBits = 32;
#elif defined(__SSE2__)
inline std::uint64_t bytesEqual(__m128i v, char c) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
inline __m128i lane(const char* block, int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
}
inline __m128i withBit5(__m128i v) { return _mm_or_si128(v, _mm_set1_epi8(0x20)); }
constexpr int lanes = 4, laneBits = 16;
#endif

// Only quotes and backslashes: enough inside a string.
inline BlockMasks stringMasks(const char* block) {
    BlockMasks m;
#if CORVANE_SCAN_AVX2 || defined(__SSE2__)
    for (int i = 0; i < lanes; ++i) {
        const auto v = lane(block, i);
        m.quote |= bytesEqual(v, '"') << (laneBits * i);
        m.backslash |= bytesEqual(v, '\\') << (laneBits * i);
    }
#else
    for (std::size_t i = 0; i < blockSize; ++i) {
        m.quote |= std::uint64_t{block[i] == '"'} << i;
        m.backslash |= std::uint64_t{block[i] == '\\'} << i;
    }
#endif
    return m;
}

inline void addStructuralMasks(const char* block, BlockMasks& m) {
#if CORVANE_SCAN_AVX2 || defined(__SSE2__)
    for (int i = 0; i < lanes; ++i) {
        const auto v = lane(block, i);
        const auto folded = withBit5(v);
        m.comma |= bytesEqual(v, ',') << (laneBits * i);
        m.opening |= bytesEqual(folded, '{') << (laneBits * i);
        m.closing |= bytesEqual(folded, '}') << (laneBits * i);
    }
#else
    for (std::size_t i = 0; i < blockSize; ++i) {
        m.comma |= std::uint64_t{block[i] == ','} << i;
        m.opening |= std::uint64_t{(block[i] | 0x20) == '{'} << i;
        m.closing |= std::uint64_t{(block[i] | 0x20) == '}'} << i;
    }
#endif
}

// The bytes that a backslash escapes: in each run of backslashes every second one escapes the
// byte after it. `carry` tells that the block's first byte is escaped, and is set for the next
// block. Branch-free, so escaped quotes cost nothing extra.
inline std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
    constexpr std::uint64_t evenBits = 0x5555555555555555ULL;
    backslash &= ~carry;
    const std::uint64_t followsEscape = backslash << 1 | carry;
    // Adding each run's start to the run carries past its end; a run that starts on an odd bit
    // flips the even/odd pattern of the bytes it escapes.
    const std::uint64_t oddStarts = backslash & ~evenBits & ~followsEscape;
    std::uint64_t evenStartSequences = 0;
    carry = __builtin_add_overflow(oddStarts, backslash, &evenStartSequences) ? 1 : 0;
    const std::uint64_t invert = evenStartSequences << 1;
    return (evenBits ^ invert) & followsEscape;
}

// Bit i set when an odd number of bits at or below i are set: from each opening quote up to,
// not including, its closing quote.
inline std::uint64_t prefixXor(std::uint64_t x) {
#if CORVANE_SCAN_AVX2
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)),
                                                 _mm_set1_epi8(static_cast<char>(0xFF)), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
#else
    for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
    return x;
#endif
}

// Steps through a line in 64-byte blocks from a position; the last, partial block is copied into
// a zero-filled one (zero bytes are none of the bytes the masks look for).
class Blocks {
public:
    Blocks(const char* p, const char* end) : p_(p), end_(end) {}

    bool done() const { return p_ >= end_; }
    const char* position() const { return p_; }
    void moveTo(const char* p) { p_ = p; }
    void next() { p_ += blockSize; }

    // The current block's bytes, valid until the next call.
    const char* bytes() {
        if (end_ - p_ >= static_cast<std::ptrdiff_t>(blockSize)) return p_;
        std::memset(tail_, 0, blockSize);
        std::memcpy(tail_, p_, static_cast<std::size_t>(end_ - p_));
        return tail_;
    }

private:
    const char* p_;
    const char* end_;
    char tail_[blockSize];
};

// The closing quote of the string whose body starts at `body`, or nullptr when the line ends
// first. A quote closes the string unless an odd run of backslashes precedes it.
inline const char* closingQuote(const char* body, const char* end) {
    std::uint64_t carry = 0;
    for (Blocks blocks(body, end); !blocks.done(); blocks.next()) {
        const BlockMasks m = stringMasks(blocks.bytes());
        if (const std::uint64_t quotes = m.quote & ~escapedBytes(m.backslash, carry)) {
            return blocks.position() + __builtin_ctzll(quotes);
        }
    }
    return nullptr;
}

// ---- The walk over the top-level object.

class Walk {
public:
    Walk(std::string_view key, const char* end)
        : key_(key), end_(end), keyCanMatch_(key.find('\\') == std::string_view::npos) {}

    bool expectingName() const { return depth_ == 1 && expectingKey_; }
    bool atTopLevel() const { return depth_ == 1; }

    // Passes over a stretch with these many brackets when it cannot lead back to the top level.
    bool skipNested(int opening, int closing) {
        if (static_cast<std::size_t>(closing) + 1 >= depth_) return false;
        depth_ = depth_ + static_cast<std::size_t>(opening) - static_cast<std::size_t>(closing);
        return true;
    }

    // A comma or bracket outside strings; false when the top-level object has ended.
    bool structural(char c) {
        if (c == ',') {
            if (depth_ == 1) expectingKey_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else {
            if (depth_ == 1) return false;
            --depth_;
        }
        return true;
    }

    enum class Member { lineEnds, matched, other };
    // The member whose name runs from `quote` to `close` (nullptr: not found yet). Sets `value`
    // to the value's first byte, and `tight` when only white space and the colon lie between.
    Member member(const char* quote, const char* close, const char*& value, bool& tight) {
        const char* body = quote + 1;
        if (!close) close = closingQuote(body, end_);
        if (!close) return Member::lineEnds;
        const char* colon = skipWhiteSpace(close + 1, end_);
        tight = colon < end_ && *colon == ':';
        if (!tight) {
            colon = static_cast<const char*>(
                std::memchr(close + 1, ':', static_cast<std::size_t>(end_ - close - 1)));
            if (!colon) return Member::lineEnds;
        }
        value = skipWhiteSpace(colon + 1, end_);
        if (value == end_) return Member::lineEnds;
        // A name equal to the key holds a backslash exactly when the key does, and an escaped
        // name never matches.
        if (keyCanMatch_ &&
            std::string_view(body, static_cast<std::size_t>(close - body)) == key_) {
            return Member::matched;
        }
        expectingKey_ = false;
        return Member::other;
    }

private:
    std::string_view key_;
    const char* end_;
    bool keyCanMatch_;
    std::size_t depth_ = 1;
    bool expectingKey_ = true;
};

// The byte by byte walk: every quote outside a string opens one, and a backslash escapes the
// next byte only inside strings. The first byte of the matched member's value, or nullptr.
inline const char* walkBytes(Walk& walk, const char* p, const char* end) {
    while (p < end) {
        const char c = *p;
        if (c == '"') {
            if (!walk.expectingName()) {
                const char* close = closingQuote(p + 1, end);
                if (!close) return nullptr;
                p = close + 1;
                continue;
            }
            const char* value = nullptr;
            bool tight = false;
            switch (walk.member(p, nullptr, value, tight)) {
                case Walk::Member::lineEnds:
                    return nullptr;
                case Walk::Member::matched:
                    return value;
                case Walk::Member::other:
                    p = value;
                    continue;
            }
        }
        if ((c == ',' || isBracket(c)) && !walk.structural(c)) return nullptr;
        ++p;
    }
    return nullptr;
}

// The same walk on 64-byte blocks: string bodies are found with bit arithmetic, so long strings
// and deep nesting cost a few instructions per block. It takes every backslash for an escape,
// which holds in valid JSON; a backslash outside a string hands the line to the byte walk.
enum class BlockWalk { absent, matched, needsByteWalk };

inline BlockWalk walkBlocks(Walk& walk, const char* start, const char* end, const char*& value) {
    Blocks blocks(start, end);
    bool inString = false;
    std::uint64_t carry = 0;
    while (!blocks.done()) {
        const char* bytes = blocks.bytes();
        // A line fresh from the reader is in the cache; one that is not streams in ahead of the
        // walk (a prefetch never faults, even past the line's end).
        __builtin_prefetch(bytes + 12 * blockSize);
        BlockMasks m = stringMasks(bytes);
        const std::uint64_t quotes = m.quote & ~escapedBytes(m.backslash, carry);
        if (inString && quotes == 0) {
            blocks.next();
            continue;
        }
        const std::uint64_t inside = prefixXor(quotes) ^ (inString ? ~std::uint64_t{0} : 0);
        if (m.backslash & ~inside) return BlockWalk::needsByteWalk;
        inString = (inside >> 63) != 0;
        addStructuralMasks(bytes, m);
        const std::uint64_t names = quotes & inside;  // opening quotes
        const std::uint64_t commas = m.comma & ~inside;
        const std::uint64_t opening = m.opening & ~inside;
        const std::uint64_t closing = m.closing & ~inside;
        if (walk.skipNested(__builtin_popcountll(opening), __builtin_popcountll(closing))) {
            blocks.next();
            continue;
        }
        const std::uint64_t brackets = opening | closing;

        std::uint64_t pending = names | commas | brackets;
        bool movedOn = false;
        while (pending != 0) {
            std::uint64_t wanted = brackets;
            if (walk.atTopLevel()) wanted |= commas;
            if (walk.expectingName()) wanted |= names;
            wanted &= pending;
            if (wanted == 0) break;
            const int i = __builtin_ctzll(wanted);
            const std::uint64_t bit = std::uint64_t{1} << i;
            pending &= ~(bit | (bit - 1));
            if (!(bit & names)) {
                if (!walk.structural(bytes[i])) return BlockWalk::absent;
                continue;
            }
            // The name's closing quote is the next quote, when it lies in this block.
            const std::uint64_t later = quotes & ~(bit | (bit - 1));
            const char* close = later ? blocks.position() + __builtin_ctzll(later) : nullptr;
            bool tight = false;
            switch (walk.member(blocks.position() + i, close, value, tight)) {
                case Walk::Member::lineEnds:
                    return BlockWalk::absent;
                case Walk::Member::matched:
                    return BlockWalk::matched;
                case Walk::Member::other:
                    break;
            }
            const auto valueAt = static_cast<std::size_t>(value - blocks.position());
            if (close && tight && valueAt < blockSize) {
                // Nothing but the colon was passed over, so this block's masks still hold.
                pending &= ~((std::uint64_t{1} << valueAt) - 1);
                continue;
            }
            // The value lies outside any string: start afresh there.
            blocks.moveTo(value);
            inString = false;
            carry = 0;
            movedOn = true;
            break;
        }
        if (!movedOn) blocks.next();
    }
    return BlockWalk::absent;
}

// The first member named `key` of the object whose body starts at p, when its value is a string:
// that value with its quotes. Absent otherwise.
inline std::optional<std::string_view> findTopLevelString(std::string_view key, const char* p,
                                                          const char* end) {
    Walk walk(key, end);
    const char* value = nullptr;
    switch (walkBlocks(walk, p, end, value)) {
        case BlockWalk::absent:
            return std::nullopt;
        case BlockWalk::matched:
            break;
        case BlockWalk::needsByteWalk: {
            Walk again(key, end);
            value = walkBytes(again, p, end);
            if (!value) return std::nullopt;
            break;
        }
    }
    if (*value != '"') return std::nullopt;
    const char* close = closingQuote(value + 1, end);
    if (!close) return std::nullopt;
    return std::string_view(value, static_cast<std::size_t>(close + 1 - value));
}
