/*
 * Converts pricing tables to and from JSON text and decides which table a start-up uses. decode()
 * turns both malformed JSON and JSON that is no valid table into a StoreError, which is what
 * loadOrCreate() catches to recognize an unusable file. Such a file is renamed before the built-in
 * table is written to its place, so the user's content survives. The built-in table passes through
 * the same decode(), but there an error reaches the caller.
 */
#include "CorvaneKit/Pricing/PricingStore.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "CorvaneKit/Pricing/PricingTableJSON.h"
#include "CorvaneKit/Support/AtomicFile.h"
#include "CorvaneKit/Support/EmbeddedResources.h"
#include "CorvaneKit/Support/FileContents.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// nlohmann's message without its exception tag, and without the bytes last read, which may be
// anything the file held.
std::string parserReason(const nlohmann::json::exception& error) {
    std::string_view text = error.what();
    if (text.starts_with("[json.exception.")) {
        if (const auto end = text.find("] "); end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    // The cut runs to the end of the message, because the quoted bytes may contain any text and so
    // give no dependable place to resume.
    if (const auto lastRead = text.find("; last read:"); lastRead != std::string_view::npos) {
        text = text.substr(0, lastRead);
    }
    return std::string(text);
}

// Moves the unusable file to the first free quarantine name, never over an earlier one; the name
// used, or nothing.
std::optional<std::string> setAside(const fs::path& location) {
    constexpr std::string_view stem = "pricing.invalid";
    for (int n = 1; n <= PricingStore::maxQuarantines; ++n) {
        // The first name has no number: "pricing.invalid.json", then "pricing.invalid-2.json",
        // "pricing.invalid-3.json" and so on.
        const std::string name =
            std::string(stem) + (n == 1 ? "" : "-" + std::to_string(n)) + ".json";
        const fs::path target = location.parent_path() / name;
        // RENAME_NOREPLACE makes the test for a free name and the move one step, so a file created
        // in between by another process is not overwritten.
        if (::renameat2(AT_FDCWD, location.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0)
            return name;
        // Only a taken name is worth another try; any other error, such as a folder without write
        // permission, ends the search.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

PricingStore::StoreError::StoreError(Kind kind, std::string reason, const std::string& message)
    : std::runtime_error(message), kind_(kind), reason_(std::move(reason)) {}

PricingStore::StoreError PricingStore::StoreError::invalid(std::string reason) {
    // The message has to be built before `reason` is moved from in the next statement.
    const std::string message = "The pricing file could not be read: " + reason;
    return StoreError(Kind::invalid, std::move(reason), message);
}

PricingStore::StoreError PricingStore::StoreError::missingDefaults() {
    return StoreError(Kind::missingDefaults, "",
                      "The built-in pricing table is missing from the program's files.");
}

PricingStore::ResourceLookup PricingStore::defaultResources() { return embeddedResource; }

PricingTable PricingStore::bundledDefaults(const ResourceLookup& resources) {
    const auto bytes = resources("pricing.json");
    if (!bytes) throw StoreError::missingDefaults();
    return decode(*bytes);
}

PricingTable PricingStore::decode(std::string_view bytes) {
    try {
        return pricingTableFromJSON(nlohmann::json::parse(bytes));
    } catch (const PricingJSONError& error) {
        throw StoreError::invalid(error.what());
    } catch (const nlohmann::json::exception& error) {
        throw StoreError::invalid(parserReason(error));
    }
}

std::string PricingStore::encode(const PricingTable& table) {
    try {
        // dump() throws on text that is not valid UTF-8, and the handler below rewords that error.
        return toJSON(table).dump(2) + "\n";
    } catch (const nlohmann::json::exception& error) {
        throw PricingJSONError("cannot write the pricing table: " + parserReason(error));
    }
}

void PricingStore::save(const PricingTable& table, const fs::path& location) {
    // A bare file name has an empty parent path, so there is no folder to create.
    if (location.has_parent_path()) fs::create_directories(location.parent_path());
    // encode() finishes before the write begins, so a table that cannot be encoded leaves the
    // existing file untouched.
    writeFileAtomically(location, encode(table));
}

PricingStore::LoadResult PricingStore::loadOrCreate(const fs::path& location,
                                                    const ResourceLookup& resources) {
    std::error_code ec;
    std::optional<std::string> notice;
    // Only a regular file is read: a folder or a pipe at the location is no table.
    if (fs::is_regular_file(location, ec)) {
        // A file whose bytes cannot be read skips decoding and is set aside just like one that
        // does not decode.
        if (const auto bytes = readFileBytes(location.string())) {
            try {
                return {decode(bytes->view()), std::nullopt};
            } catch (const StoreError&) {
                // Set aside below.
            }
        }
        // This must come before save() below, which replaces whatever is at the location.
        const auto quarantine = setAside(location);
        const std::string name = location.filename().string();
        if (!quarantine) {
            // Writing the built-in table now would destroy the user's only copy.
            return {bundledDefaults(resources),
                    name + " could not be read and could not be moved to " + quarantineFileName +
                        "; it was left as it is and built-in prices are in use"};
        }
        notice = name + " could not be read and was moved to " + *quarantine +
                 "; built-in prices are in use";
    }
    // Reached when no regular file was found, with no notice, or after a bad one was moved away.
    // Either way the location now gets the built-in table, and an error while saving goes to the
    // caller.
    PricingTable table = bundledDefaults(resources);
    save(table, location);
    return {std::move(table), std::move(notice)};
}

}  // namespace corvane
