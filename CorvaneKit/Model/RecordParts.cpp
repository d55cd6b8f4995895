#include "CorvaneKit/Model/RecordParts.h"

#include "CorvaneKit/Support/Hashing.h"

namespace corvane {

PropertyValue PendingTool::encode() const { return encodePersisted(*this); }

PendingTool PendingTool::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<PendingTool>(value);
}

PropertyValue CopiedHistory::encode() const { return encodePersisted(*this); }

CopiedHistory CopiedHistory::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<CopiedHistory>(value);
}

PropertyValue FileChange::encode() const { return encodePersisted(*this); }

FileChange FileChange::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<FileChange>(value);
}

PropertyValue MessageUsage::encode() const { return encodePersisted(*this); }

MessageUsage MessageUsage::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<MessageUsage>(value);
}

PropertyValue RecordedFinish::encode() const { return encodePersisted(*this); }

RecordedFinish RecordedFinish::decode(const PropertyValue& value) {
    return KeyedDecoder::decodePersisted<RecordedFinish>(value);
}

}  // namespace corvane

std::size_t std::hash<corvane::PendingTool>::operator()(
    const corvane::PendingTool& tool) const noexcept {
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
