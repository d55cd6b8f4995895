#pragma once
// Moves pricing tables between memory and pricing.json: the built-in table, decoding, encoding,
// saving, and the start-up load that sets an unusable user file aside.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CorvaneKit/Pricing/PricingTable.h"

namespace corvane {

class PricingStore {
public:
    class StoreError : public std::runtime_error {
    public:
        enum class Kind { invalid, missingDefaults };

        static StoreError invalid(std::string reason);
        static StoreError missingDefaults();

        Kind kind() const { return kind_; }
        // The reason of an invalid file; empty for missingDefaults.
        const std::string& reason() const { return reason_; }

    private:
        StoreError(Kind kind, std::string reason, const std::string& message);

        Kind kind_;
        std::string reason_;
    };

    // Finds a built-in resource by file name; tests stand in for the compiled-in resources.
    using ResourceLookup = std::function<std::optional<std::string_view>(std::string_view)>;

    struct LoadResult {
        PricingTable table;
        // A one-line problem when the user's file could not be used, for the application to show.
        std::optional<std::string> notice;
    };

    // The first name an unusable file is moved to; later ones take "pricing.invalid-2.json" and
    // so on, up to `maxQuarantines` kept files.
    static constexpr const char* quarantineFileName = "pricing.invalid.json";
    static constexpr int maxQuarantines = 1000;

    PricingStore() = delete;

    // Throws missingDefaults without the resource, invalid when it cannot be decoded.
    static PricingTable bundledDefaults(const ResourceLookup& resources = defaultResources());

    // Throws invalid, whose reason is `missing "<key>"` for a missing required key.
    static PricingTable decode(std::string_view bytes);

    // Pretty printed with two-space indents and sorted keys; "/" is not escaped. Throws
    // PricingJSONError for a value JSON cannot hold (a non-finite price, invalid UTF-8).
    static std::string encode(const PricingTable& table);

    // Creates the folder as needed and replaces the file atomically. Throws
    // std::filesystem::filesystem_error or PricingJSONError.
    static void save(const PricingTable& table, const std::filesystem::path& location);

    // The user's table when it reads; otherwise the built-in one, saved at the location once the
    // unusable file has been moved to pricing.invalid.json beside it. A file that cannot be moved
    // aside is kept as it is and the built-in table is used in memory only. Throws only when the
    // built-in table is needed and cannot be decoded or saved.
    static LoadResult loadOrCreate(const std::filesystem::path& location,
                                   const ResourceLookup& resources = defaultResources());

private:
    static ResourceLookup defaultResources();
};

}  // namespace corvane
