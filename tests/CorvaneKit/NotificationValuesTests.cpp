/*
 * Checks the values behind notifications and the sink that records them. One helper builds the
 * intents, which are turned into ids, compared, hashed, and encoded to a keyed dictionary and
 * back. The mute rules take the same encode and decode path, and also answer whether a mute is in
 * force at a given time. The last tests deliver intents to the sink, first in sequence and then
 * from four threads, and compare what was recorded with what was sent.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>

#include "CorvaneKit/Notifications/NotificationIntent.h"
#include "CorvaneKit/Notifications/NotificationRules.h"
#include "CorvaneKit/Notifications/RecordingNotificationSink.h"

using namespace corvane;

namespace {

// Kind and time are the sole inputs and the texts are fixed, so any difference between two intents
// in these tests comes from one of those two.
NotificationIntent intentAt(double seconds,
                            NotificationKind kind = NotificationKind::waitingForInput) {
    return {kind, "claude:abc", "marlet-demo is waiting for you", "Claude Code has waited 3m.",
            Date(seconds)};
}

}  // namespace

TEST(NotificationKind, RawValuesAreTheCaseNames) {
    EXPECT_EQ(rawValue(NotificationKind::sessionFinished), "sessionFinished");
    EXPECT_EQ(fromRawValue<NotificationKind>("waitingForInput"), NotificationKind::waitingForInput);
    EXPECT_EQ(fromRawValue<NotificationKind>("SessionFinished"), std::nullopt);
    EXPECT_EQ(allCases<NotificationKind>(),
              (std::array{NotificationKind::sessionFinished, NotificationKind::waitingForInput}));
}

TEST(NotificationIntent, IdEndsInTheWholeSecondsTowardZero) {
    // The fraction is cut off, not floored: -1.5 gives -1, and -0.4 gives a plain 0 with no minus
    // sign. NaN and 1e300 have no 64-bit integer value and a bare cast of them is undefined in
    // C++, so the id must settle them first, as 0 and as the largest 64-bit integer.
    const struct {
        double seconds;
        const char* id;
    } cases[] = {
        {90.7, "waitingForInput|claude:abc|90"},
        {-0.4, "waitingForInput|claude:abc|0"},
        {-1.5, "waitingForInput|claude:abc|-1"},
        {std::numeric_limits<double>::quiet_NaN(), "waitingForInput|claude:abc|0"},
        {1e300, "waitingForInput|claude:abc|9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(intentAt(c.seconds).id(), c.id) << c.seconds;
    EXPECT_EQ(intentAt(5, NotificationKind::sessionFinished).id(), "sessionFinished|claude:abc|5");
}

TEST(NotificationIntent, KeyedFormRoundTripsAndRequiresEveryKey) {
    // A half second is exact in binary, so the round trip can be compared with plain equality and
    // also shows that the fraction the id drops is kept here.
    const NotificationIntent intent = intentAt(1'700'000'000.5);
    const PropertyValue form = intent.encode();
    EXPECT_EQ(NotificationIntent::decode(form), intent);
    EXPECT_EQ(*form.asDictionary()->at("kind").asString(), "waitingForInput");

    for (const char* key : {"kind", "sessionID", "title", "body", "date"}) {
        // A fresh copy each time means exactly one key is absent, so the failure belongs to the
        // key named in the message.
        PropertyValue::Dictionary missing = *form.asDictionary();
        missing.erase(key);
        EXPECT_THROW(NotificationIntent::decode(missing), PropertyDecodeError) << key;
    }
    // The value has the right type but names no case, so decoding must fail and not fall back to
    // some default kind.
    PropertyValue::Dictionary unknownKind = *form.asDictionary();
    unknownKind["kind"] = "reminder";
    EXPECT_THROW(NotificationIntent::decode(unknownKind), PropertyDecodeError);
}

TEST(NotificationIntent, EqualIntentsHashAlike) {
    EXPECT_EQ(std::hash<NotificationIntent>()(intentAt(3)),
              std::hash<NotificationIntent>()(intentAt(3)));
    EXPECT_NE(intentAt(3), intentAt(4));
}

TEST(NotificationRules, MuteHoldsStrictlyBeforeItsEnd) {
    NotificationRules rules;
    EXPECT_EQ(rules, (NotificationRules{true, true, 180, std::nullopt}));
    EXPECT_FALSE(rules.isMuted(Date(100)));

    rules.muteForOneHour(Date(100));
    // One hour is 3600 seconds, so a mute begun at 100 ends at 3700. The end itself is outside the
    // mute: 3699.9 is muted and 3700 is not.
    EXPECT_EQ(rules.mutedUntil, Date(3700));
    EXPECT_TRUE(rules.isMuted(Date(3699.9)));
    EXPECT_FALSE(rules.isMuted(Date(3700)));

    rules.unmute();
    EXPECT_FALSE(rules.isMuted(Date(200)));

    EXPECT_TRUE(isMuted(Date(700), Date(100)));
    EXPECT_FALSE(isMuted(Date(99), Date(100)));
    EXPECT_FALSE(isMuted(std::nullopt, Date(100)));
}

TEST(NotificationRules, KeyedFormOmitsAnAbsentMute) {
    NotificationRules rules{false, true, 60, std::nullopt};
    PropertyValue form = rules.encode();
    EXPECT_EQ(form.asDictionary()->count("mutedUntil"), 0u);
    EXPECT_EQ(NotificationRules::decode(form), rules);

    // The form was encoded before this assignment and still lacks the mute, which is why the loop
    // below can reuse it to test the required keys.
    rules.mutedUntil = Date(5000);
    EXPECT_EQ(NotificationRules::decode(rules.encode()), rules);
    EXPECT_EQ(std::hash<NotificationRules>()(rules),
              std::hash<NotificationRules>()(NotificationRules::decode(rules.encode())));

    for (const char* key : {"notifyOnFinish", "notifyOnWaiting", "waitingThreshold"}) {
        PropertyValue::Dictionary missing = *form.asDictionary();
        missing.erase(key);
        EXPECT_THROW(NotificationRules::decode(missing), PropertyDecodeError) << key;
    }
    // An absent mute is accepted, but one that is present with the wrong type is an error and is
    // not read as "not muted".
    PropertyValue::Dictionary wrongMute = *form.asDictionary();
    wrongMute["mutedUntil"] = "tomorrow";
    EXPECT_THROW(NotificationRules::decode(wrongMute), PropertyDecodeError);
}

TEST(RecordingNotificationSink, KeepsEveryIntentInDeliveryOrder) {
    const std::shared_ptr<NotificationSink> sink = std::make_shared<RecordingNotificationSink>();
    const auto& recorder = static_cast<const RecordingNotificationSink&>(*sink);
    EXPECT_TRUE(recorder.delivered().empty());
    sink->deliver(intentAt(2));
    // The second intent carries the earlier time, so the comparison would fail if the sink sorted
    // by date.
    sink->deliver(intentAt(1, NotificationKind::sessionFinished));
    EXPECT_EQ(recorder.delivered(),
              (std::vector{intentAt(2), intentAt(1, NotificationKind::sessionFinished)}));
}

TEST(RecordingNotificationSink, DeliveringFromSeveralThreadsLosesNone) {
    RecordingNotificationSink sink;
    constexpr int perThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable changes and then goes
        // away. Each intent gets a unique second: thread 2 sends 4000 to 5999.
        threads.emplace_back([&sink, t] {
            for (int i = 0; i < perThread; ++i) sink.deliver(intentAt(t * perThread + i));
        });
    }
    // These reads overlap the deliveries, so how far the writers have got is unknown and just the
    // upper limit of 8000 can be checked. The exact count has to wait for the joins.
    for (int i = 0; i < 100; ++i) EXPECT_LE(sink.delivered().size(), 4u * perThread);
    for (auto& thread : threads) thread.join();

    const auto delivered = sink.delivered();
    ASSERT_EQ(delivered.size(), 4u * perThread);
    // Each thread's intents keep their own order.
    std::vector<double> last(4, -1);
    for (const auto& intent : delivered) {
        // Dividing by the block size recovers the sender: 4001 / 2000 is cut to 2. The last seen
        // values start at -1 because thread 0 begins at second 0.
        const auto t = static_cast<std::size_t>(intent.date.secondsSince1970 / perThread);
        EXPECT_GT(intent.date.secondsSince1970, last[t]);
        last[t] = intent.date.secondsSince1970;
    }
}
