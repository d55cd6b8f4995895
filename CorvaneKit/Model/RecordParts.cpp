/*
 * Converts the small parts of a session record to property dictionaries and back, and hashes three
 * of them. Each encoder leaves out an optional that is absent, and the matching decoder asks for
 * that key as optional, the others as required. Each decoder fills its struct by position, so its
 * arguments follow the member order in the struct and not the key order of the encoder.
 */
#include "CorvaneKit/Model/RecordParts.h"

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

// The encoders emplace in key order, which appends; a listed initializer would copy every value.
PropertyValue PendingTool::encode() const {
    PropertyValue::Dictionary d;
    // Three is the most entries there can be; a call without a timestamp writes two.
    d.reserve(3);
    d.emplace("id", id);
    d.emplace("name", name);
    if (since) d.emplace("since", *since);
    return d;
}

PendingTool PendingTool::decode(const PropertyValue& value) {
    KeyedDecoder d(value);
    return {d.required<std::string>("id"), d.required<std::string>("name"),
            d.optional<Date>("since")};
}

PropertyValue CopiedHistory::encode() const {
    PropertyValue::Dictionary d;
    d.reserve(5);
    d.emplace("copying", copying);
    if (firstCopiedAt) d.emplace("firstCopiedAt", *firstCopiedAt);
    if (lastCopiedAt) d.emplace("lastCopiedAt", *lastCopiedAt);
    if (sectionBegan) d.emplace("sectionBegan", *sectionBegan);
    if (sessionId) d.emplace("sessionId", *sessionId);
    return d;
}

CopiedHistory CopiedHistory::decode(const PropertyValue& value) {
    KeyedDecoder d(value);
    // The last three arguments share one type, so swapping two of them would still compile and
    // silently exchange the times. They have to stay in the order sectionBegan, firstCopiedAt,
    // lastCopiedAt.
    return {d.optional<std::string>("sessionId"), d.required<bool>("copying"),
            d.optional<Date>("sectionBegan"), d.optional<Date>("firstCopiedAt"),
            d.optional<Date>("lastCopiedAt")};
}

PropertyValue FileChange::encode() const {
    PropertyValue::Dictionary d;
    d.reserve(3);
    d.emplace("edits", edits);
    // The kind is stored through its encoded form, not as the enumerator's number, so the
    // enumerators can be reordered without changing saved data.
    d.emplace("kind", encodeProperty(kind));
    d.emplace("path", path);
    return d;
}

FileChange FileChange::decode(const PropertyValue& value) {
    KeyedDecoder d(value);
    return {d.required<std::string>("path"), d.required<Kind>("kind"),
            d.required<std::int64_t>("edits")};
}

PropertyValue MessageUsage::encode() const {
    PropertyValue::Dictionary d;
    d.reserve(5);
    d.emplace("day", day);
    d.emplace("id", id);
    d.emplace("model", model);
    d.emplace("tier", encodeProperty(tier));
    d.emplace("usage", usage.encode());
    return d;
}

MessageUsage MessageUsage::decode(const PropertyValue& value) {
    KeyedDecoder d(value);
    // Id, model and day are all strings, so only their position here tells them apart.
    return {d.required<std::string>("id"), d.required<std::string>("model"),
            d.required<std::string>("day"), d.required<PriceTier>("tier"),
            d.required<TokenUsage>("usage")};
}

PropertyValue RecordedFinish::encode() const {
    PropertyValue::Dictionary d;
    d.reserve(2);
    // The optional key comes first because "detail" sorts before "reason".
    if (detail) d.emplace("detail", *detail);
    d.emplace("reason", encodeProperty(reason));
    return d;
}

RecordedFinish RecordedFinish::decode(const PropertyValue& value) {
    KeyedDecoder d(value);
    return {d.required<FinishReason>("reason"), d.optional<std::string>("detail")};
}

}  // namespace corvane

std::size_t std::hash<corvane::PendingTool>::operator()(
    const corvane::PendingTool& tool) const noexcept {
    // A hash may draw only on members that operator== compares; these are all three of them. The
    // same holds for the two hashes below.
    return corvane::hashValues(tool.id, tool.name, tool.since);
}

std::size_t std::hash<corvane::FileChange>::operator()(
    const corvane::FileChange& change) const noexcept {
    return corvane::hashValues(change.path, change.kind, change.edits);
}

std::size_t std::hash<corvane::MessageUsage>::operator()(
    const corvane::MessageUsage& message) const noexcept {
    return corvane::hashValues(message.id, message.model, message.day, message.tier, message.usage);
}
