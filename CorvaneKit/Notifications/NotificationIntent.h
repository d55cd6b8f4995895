#pragma once
// One notification the monitor wants shown, and its two kinds.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "CorvaneKit/Support/Date.h"
#include "CorvaneKit/Support/PropertyValue.h"
#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

enum class NotificationKind { sessionFinished, waitingForInput };

template <>
struct EnumCases<NotificationKind> {
    static constexpr std::array<std::pair<NotificationKind, std::string_view>, 2> cases{{
        {NotificationKind::sessionFinished, "sessionFinished"},
        {NotificationKind::waitingForInput, "waitingForInput"},
    }};
};

struct NotificationIntent {
    NotificationKind kind = NotificationKind::sessionFinished;
    // The session's record key (agent raw value, ":", session id).
    std::string sessionID;
    std::string title;
    // May hold a line feed.
    std::string body;
    // When the engine made the intent.
    Date date;

    // kind "|" sessionID "|" whole seconds since 1970: the notification's request identifier.
    std::string id() const;

    // Keys "kind", "sessionID", "title", "body", "date".
    PropertyValue encode() const;
    // Throws PropertyDecodeError unless all five keys hold values of their types.
    static NotificationIntent decode(const PropertyValue& value);

    bool operator==(const NotificationIntent&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::NotificationIntent> {
    std::size_t operator()(const corvane::NotificationIntent& intent) const noexcept;
};
