// The binary property list reader through the index loader: an index that loads saves and loads
// again into equal records and cursors. The one change a save may make is the one it is meant to:
// a date in the second before the format's reference date is written at a whole second, as
// libplist would misread its sign.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "CorvaneKit/Monitor/IndexStore.h"
#include "CorvaneKit/Support/PlistScalars.h"
#include "tests/fuzz/FuzzChecks.h"

using namespace corvane;
namespace fs = std::filesystem;

namespace {

// The folder is made once per process; its two files have fixed names and are rewritten for later
// inputs.
const fs::path& workFolder() {
    static const fs::path folder = fuzz::makeWorkFolder("index");
    return folder;
}

// Sorting by id makes the comparison independent of the order in which records are iterated. The
// pointers refer into the file passed in, which must stay unchanged until encoding is done.
std::vector<PropertyValue> encodedRecords(const IndexStore::IndexFile& file) {
    std::vector<const SessionRecord*> sorted;
    for (const auto& record : file.records) sorted.push_back(&record);
    std::sort(sorted.begin(), sorted.end(),
              [](const SessionRecord* a, const SessionRecord* b) { return a->id < b->id; });
    std::vector<PropertyValue> encoded;
    for (const auto* record : sorted) encoded.push_back(record->encode());
    return encoded;
}

// Both ends are excluded: 978307199.5 is inside, while 978307199 and 978307200 are not and must
// come back exactly.
bool inTheSecondBeforeTheReferenceDate(Date date) {
    constexpr double reference = 978'307'200;
    return date.secondsSince1970 > reference - 1 && date.secondsSince1970 < reference;
}

// Walks both values in step, calling itself for array elements and dictionary values, so a date at
// any depth gets the exception.
bool savedAsLoaded(const PropertyValue& loaded, const PropertyValue& reloaded) {
    const auto* loadedDate = std::get_if<Date>(&loaded.storage());
    const auto* reloadedDate = std::get_if<Date>(&reloaded.storage());
    // Must come before the plain equality at the end, which would compare the unrounded seconds.
    // Here the two dates match if the codec would write the same seconds for both.
    if (loadedDate && reloadedDate && inTheSecondBeforeTheReferenceDate(*loadedDate))
        return PlistCodec::writtenDateSeconds(*loadedDate) ==
               PlistCodec::writtenDateSeconds(*reloadedDate);
    if (const auto* array = loaded.asArray()) {
        const auto* other = reloaded.asArray();
        // The four-iterator form of equal also fails on different lengths, and a null other means
        // the value is no longer an array.
        return other && std::equal(array->begin(), array->end(), other->begin(), other->end(),
                                   savedAsLoaded);
    }
    if (const auto* dictionary = loaded.asDictionary()) {
        const auto* other = reloaded.asDictionary();
        return other && std::equal(dictionary->begin(), dictionary->end(), other->begin(),
                                   other->end(), [](const auto& a, const auto& b) {
                                       return a.first == b.first &&
                                              savedAsLoaded(a.second, b.second);
                                   });
    }
    return loaded == reloaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path input = workFolder() / "index.plist";
    const fs::path again = workFolder() / "again.plist";
    {
        // The inner scope closes the stream, which flushes the bytes to disk before load reads
        // them.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto loaded = IndexStore::load(input.string());
    // Most arbitrary bytes are no index, and refusing them is a valid result; from here on, a
    // failed save or reload aborts.
    if (!loaded) return 0;
    for (const auto& record : loaded->records) fuzz::checkRecord(record);
    for (const auto& [path, cursor] : loaded->cursors) fuzz::checkText(path);

    FUZZ_CHECK(IndexStore::save(*loaded, again.string()));
    const auto reloaded = IndexStore::load(again.string());
    FUZZ_CHECK(reloaded.has_value());
    FUZZ_CHECK(savedAsLoaded(PropertyValue(encodedRecords(*loaded)),
                             PropertyValue(encodedRecords(*reloaded))));
    // Equal sizes, together with finding each loaded path below, show that the reloaded index has
    // no extra cursor either.
    FUZZ_CHECK(reloaded->cursors.size() == loaded->cursors.size());
    for (const auto& [path, cursor] : loaded->cursors) {
        const auto found = reloaded->cursors.find(path);
        FUZZ_CHECK(found != reloaded->cursors.end());
        // The fingerprint and mtime are compared by name, so the check holds whatever the cursor's
        // own equality covers.
        FUZZ_CHECK(found->second == cursor && found->second.fingerprint == cursor.fingerprint &&
                   found->second.mtime == cursor.mtime);
    }
    return 0;
}
