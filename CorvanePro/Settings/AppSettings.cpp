/*
 * Loads the user's settings from a QSettings store into plain fields and keeps the two in step.
 * The read helpers turn a missing or odd value into a default while the constructor runs;
 * afterwards the getters answer from the fields, not from the store. Setters update field and
 * store first and signal last, so a slot sees the new state. The factories differ in the file they
 * open and in whether it is emptied first. The remembered hosts are stored as two values, a map
 * and an age list, which have to name the same keys.
 */
#include "CorvanePro/Settings/AppSettings.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QStringList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "CorvaneKit/Summary/SummaryWriter.h"
#include "CorvaneKit/Support/HomeFolder.h"

namespace corvane {
namespace {

namespace Key {
// These strings are the names used in existing settings files. After a rename the old entry is no
// longer found and the setting starts from its default again.
constexpr const char* showMarlet = "showMarlet";
constexpr const char* expandMarletOnHover = "expandMarletOnHover";
constexpr const char* hotKeyEnabled = "hotKeyEnabled";
constexpr const char* notifyOnFinish = "notifyOnFinish";
constexpr const char* notifyOnWaiting = "notifyOnWaiting";
constexpr const char* waitingThresholdMinutes = "waitingThresholdMinutes";
constexpr const char* mutedUntil = "mutedUntil";
constexpr const char* watchedRoots = "watchedRoots";
constexpr const char* hasCompletedOnboarding = "hasCompletedOnboarding";
constexpr const char* recentSessionMinutes = "recentSessionMinutes";
constexpr const char* writeSummaries = "writeSummaries";
constexpr const char* summaryFolderPath = "summaryFolderPath";
constexpr const char* accessibilityGuideShown = "accessibilityGuideShown";
constexpr const char* rememberedHostApps = "rememberedHostApps";
// The dictionary has no order of its own; this list keeps its keys, set longest ago first.
constexpr const char* rememberedHostAppsOrder = "rememberedHostAppsOrder";
}  // namespace Key

// A stored boolean, also as the text "true", "false", "1" or "0"; anything else is the fallback.
bool readBool(const QSettings& store, const char* key, bool fallback) {
    // An INI file hands a stored boolean back as text, while a value set through the same
    // QSettings object can still be a real bool, so both forms are read. The text comparison is
    // case-sensitive: "True" gives the fallback.
    const QVariant value = store.value(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    }
    return fallback;
}

// A stored whole number, 0 when absent or unreadable, replaced by the fallback below 1.
std::int64_t readMinutes(const QSettings& store, const char* key, std::int64_t fallback) {
    const QVariant value = store.value(key);
    std::int64_t minutes = 0;
    // With a fallback of 3, the text "15" gives 15, while "0", "-4" and "2.5" give 3: the first
    // two are below 1, and the last does not parse as a whole number and counts as 0.
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: {
            bool ok = false;
            minutes = value.toLongLong(&ok);
            if (!ok) minutes = 0;
            break;
        }
        case QMetaType::QString: {
            bool ok = false;
            minutes = value.toString().toLongLong(&ok);
            if (!ok) minutes = 0;
            break;
        }
        default:
            break;
    }
    return minutes < 1 ? fallback : minutes;
}

// Absent, of another type, invalid or outside the range of Date all give no date. The range test
// matches the one in setMutedUntil(), so what that method stores can be read back.
std::optional<Date> readDate(const QSettings& store, const char* key) {
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QDateTime) return std::nullopt;
    const QDateTime date = value.toDateTime();
    if (!date.isValid()) return std::nullopt;
    const Date read(static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0);
    if (read < Date::distantPast() || read > Date::distantFuture()) return std::nullopt;
    return read;
}

// One value that is not text discards the whole map, not just its own entry. The result is then
// empty, and readHostAppsOrder() yields an empty order to go with it.
AppSettings::HostApps readHostApps(const QSettings& store) {
    const QVariant value = store.value(Key::rememberedHostApps);
    if (value.typeId() != QMetaType::QVariantMap) return {};
    AppSettings::HostApps hosts;
    const QVariantMap map = value.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return {};
        hosts.emplace(it.key().toStdString(), it.value().toString().toStdString());
    }
    return hosts;
}

// The stored order, for the keys that are still there; keys it does not name count as oldest.
std::vector<std::string> readHostAppsOrder(const QSettings& store,
                                           const AppSettings::HostApps& hosts) {
    const QVariant value = store.value(Key::rememberedHostAppsOrder);
    QStringList stored;
    // One name reads back from the file as plain text.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QString) {
        stored = value.toStringList();
    }
    // The result names each key of `hosts` exactly once, which rememberHostApp() relies on. With
    // hosts a, b, c and the stored list c, a, c, x, the repeated c and the unknown x are dropped,
    // b is not listed and goes to the front, and the order becomes b, c, a.
    std::set<std::string> listed;
    std::vector<std::string> ordered;
    for (const QString& name : stored) {
        std::string key = name.toStdString();
        // A name missing from `hosts` must not get into `listed`, so the membership test comes
        // first. insert() copies the key, which leaves it intact for the move.
        if (hosts.count(key) && listed.insert(key).second) ordered.push_back(std::move(key));
    }
    std::vector<std::string> order;
    order.reserve(hosts.size());
    for (const auto& entry : hosts) {
        if (!listed.count(entry.first)) order.push_back(entry.first);
    }
    order.insert(order.end(), ordered.begin(), ordered.end());
    return order;
}

QString defaultSummaryFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QString::fromStdString(
        SummaryWriter::defaultDirectory(documents.toStdString()).string());
}

// Rounds to whole milliseconds, the resolution of QDateTime: 12.3456 s becomes 12346 ms and reads
// back as 12.346. The caller must have ruled out infinite and out-of-range dates, since the cast
// to qint64 is undefined for a value that does not fit.
QVariant storedDate(Date date) {
    const double milliseconds = std::round(date.secondsSince1970 * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
}

// On overflow the result sticks to the limit on the side of the true product: the lowest value
// when the signs differ, the highest when they agree. The builtin reports overflow without the
// undefined behaviour of a plain signed multiplication.
std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
}

// Assigns before signalling, so a slot that calls the getter sees the new value. An equal value
// returns early, which also ends a loop of two objects setting each other through their signals.
template <class T>
void update(AppSettings* settings, T& field, T value, void (AppSettings::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    emit(settings->*changed)();
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// defaults_ has to stay declared first, because the others read through it and the parameter is
// empty after the move; rememberedHostApps_ has to stay ahead of hostAppsOrder_, which is built
// from it. A stored summary folder is taken as it is, even when empty; the default folder applies
// only when the value is absent or not text.
AppSettings::AppSettings(std::unique_ptr<QSettings> defaults, const QString& home, QObject* parent)
    : QObject(parent),
      defaults_(std::move(defaults)),
      showMarlet_(readBool(*defaults_, Key::showMarlet, true)),
      expandMarletOnHover_(readBool(*defaults_, Key::expandMarletOnHover, true)),
      hotKeyEnabled_(readBool(*defaults_, Key::hotKeyEnabled, true)),
      notifyOnFinish_(readBool(*defaults_, Key::notifyOnFinish, true)),
      notifyOnWaiting_(readBool(*defaults_, Key::notifyOnWaiting, true)),
      waitingThresholdMinutes_(readMinutes(*defaults_, Key::waitingThresholdMinutes, 3)),
      mutedUntil_(readDate(*defaults_, Key::mutedUntil)),
      roots_(loadRoots(*defaults_, home)),
      hasCompletedOnboarding_(readBool(*defaults_, Key::hasCompletedOnboarding, false)),
      recentSessionMinutes_(readMinutes(*defaults_, Key::recentSessionMinutes, 30)),
      writeSummaries_(readBool(*defaults_, Key::writeSummaries, true)),
      summaryFolderPath_(defaults_->value(Key::summaryFolderPath).typeId() == QMetaType::QString
                             ? defaults_->value(Key::summaryFolderPath).toString()
                             : defaultSummaryFolder()),
      accessibilityGuideShown_(readBool(*defaults_, Key::accessibilityGuideShown, false)),
      rememberedHostApps_(readHostApps(*defaults_)),
      hostAppsOrder_(readHostAppsOrder(*defaults_, rememberedHostApps_)) {}

// GenericConfigLocation does not contain the application or organisation name, so the folder is
// the same whatever names the running QCoreApplication carries.
QString AppSettings::settingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
           organizationName;
}

std::unique_ptr<AppSettings> AppSettings::standard() {
    // Giving a path and a format ties the store to this one file, instead of letting QSettings
    // derive a place from the application's names.
    auto store = std::make_unique<QSettings>(settingsFolder() + '/' + applicationName + ".ini",
                                             QSettings::IniFormat);
    return std::make_unique<AppSettings>(std::move(store), QString::fromStdString(homeFolder()));
}

std::unique_ptr<AppSettings> AppSettings::openEmptiedSuite(const QString& suite,
                                                           const QString& home,
                                                           const QString& folder) {
    const QString path = folder + '/' + suite + ".ini";
    auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Emptying has to come before the AppSettings is built, because its constructor reads the keys
    // just once. sync() forces the write now, so that status() reports a failure here and not at
    // some later save.
    store->clear();
    store->sync();
    if (store->status() != QSettings::NoError || !store->isWritable()) {
        throw SuiteError("The settings file " + path.toStdString() + " cannot be written");
    }
    return std::make_unique<AppSettings>(std::move(store), home);
}

std::unique_ptr<AppSettings> AppSettings::forTestMode(const QString& folder) {
    auto settings = openEmptiedSuite(testModeSuite, QString::fromStdString(homeFolder()), folder);
    // These calls write their keys even where the value equals the default, as with showMarlet, so
    // the test setup does not depend on the defaults in the constructor.
    settings->setHasCompletedOnboarding(true);
    settings->setShowMarlet(true);
    settings->setWriteSummaries(true);
    settings->setHotKeyEnabled(false);
    return settings;
}

std::unique_ptr<AppSettings> AppSettings::forScreenshots(const QString& folder) {
    return openEmptiedSuite(screenshotsSuite, demoHome, folder);
}

// The store is written before the comparison in update(), so choosing the current default still
// records it. Setting notifyOnFinish to true in a fresh file adds the key but sends no signal.
void AppSettings::setBool(bool& field, bool value, const char* key,
                          void (AppSettings::*changed)()) {
    defaults_->setValue(key, value);
    update(this, field, value, changed);
}

void AppSettings::setMinutes(std::int64_t& field, std::int64_t value, const char* key,
                             void (AppSettings::*changed)()) {
    // QVariant has a constructor for qint64 but none for long, which std::int64_t is on 64-bit
    // Linux; without the cast the call would be ambiguous.
    defaults_->setValue(key, static_cast<qint64>(value));
    update(this, field, value, changed);
}

void AppSettings::setShowMarlet(bool value) {
    setBool(showMarlet_, value, Key::showMarlet, &AppSettings::showMarletChanged);
}

void AppSettings::setExpandMarletOnHover(bool value) {
    setBool(expandMarletOnHover_, value, Key::expandMarletOnHover,
            &AppSettings::expandMarletOnHoverChanged);
}

void AppSettings::setHotKeyEnabled(bool value) {
    setBool(hotKeyEnabled_, value, Key::hotKeyEnabled, &AppSettings::hotKeyEnabledChanged);
}

void AppSettings::setNotifyOnFinish(bool value) {
    setBool(notifyOnFinish_, value, Key::notifyOnFinish, &AppSettings::notifyOnFinishChanged);
}

void AppSettings::setNotifyOnWaiting(bool value) {
    setBool(notifyOnWaiting_, value, Key::notifyOnWaiting, &AppSettings::notifyOnWaitingChanged);
}

void AppSettings::setWaitingThresholdMinutes(std::int64_t value) {
    setMinutes(waitingThresholdMinutes_, value, Key::waitingThresholdMinutes,
               &AppSettings::waitingThresholdMinutesChanged);
}

void AppSettings::setMutedUntil(std::optional<Date> value) {
    // A date no QDateTime can hold is not stored.
    if (value && std::isfinite(value->secondsSince1970) && *value >= Date::distantPast() &&
        *value <= Date::distantFuture()) {
        defaults_->setValue(Key::mutedUntil, storedDate(*value));
    } else {
        defaults_->remove(Key::mutedUntil);
    }
    // The field takes the value as given, without the rounding of storedDate() and even when the
    // key was removed for being out of range. Until the next start it can therefore differ from
    // what the store holds.
    update(this, mutedUntil_, value, &AppSettings::mutedUntilChanged);
}

void AppSettings::setRoots(Roots value) {
    // The comparison needs the old list and saveRoots() encodes roots_, so the assignment has to
    // stand between the two.
    const bool changed = roots_ != value;
    roots_ = std::move(value);
    saveRoots();
    if (changed) emit rootsChanged();
}

void AppSettings::setHasCompletedOnboarding(bool value) {
    setBool(hasCompletedOnboarding_, value, Key::hasCompletedOnboarding,
            &AppSettings::hasCompletedOnboardingChanged);
}

void AppSettings::setRecentSessionMinutes(std::int64_t value) {
    setMinutes(recentSessionMinutes_, value, Key::recentSessionMinutes,
               &AppSettings::recentSessionMinutesChanged);
}

void AppSettings::setWriteSummaries(bool value) {
    setBool(writeSummaries_, value, Key::writeSummaries, &AppSettings::writeSummariesChanged);
}

void AppSettings::setSummaryFolderPath(const QString& value) {
    defaults_->setValue(Key::summaryFolderPath, value);
    update(this, summaryFolderPath_, value, &AppSettings::summaryFolderPathChanged);
}

void AppSettings::setAccessibilityGuideShown(bool value) {
    setBool(accessibilityGuideShown_, value, Key::accessibilityGuideShown,
            &AppSettings::accessibilityGuideShownChanged);
}

// The new order is worked out while rememberedHostApps_ still holds the old map, which tells kept
// keys from new ones. From the order b, a and a new map with a and c, b drops out and the order
// becomes a, c. Unlike in rememberHostApp(), a kept key with a changed host does not move. The
// size limit is not applied here.
void AppSettings::setRememberedHostApps(HostApps value) {
    // Keys kept keep their age; new ones count as just set.
    std::vector<std::string> order;
    order.reserve(value.size());
    for (const auto& key : hostAppsOrder_) {
        if (value.count(key)) order.push_back(key);
    }
    for (const auto& entry : value) {
        if (!rememberedHostApps_.count(entry.first)) order.push_back(entry.first);
    }
    hostAppsOrder_ = std::move(order);
    const bool changed = rememberedHostApps_ != value;
    rememberedHostApps_ = std::move(value);
    writeHostApps();
    if (changed) emit rememberedHostAppsChanged();
}

// A known pair returns without renewing its age. A session whose host changed is taken out of the
// order and appended again, so it counts as the newest.
void AppSettings::rememberHostApp(const std::string& bundleID, const std::string& sessionKey) {
    const auto found = rememberedHostApps_.find(sessionKey);
    if (found != rememberedHostApps_.end() && found->second == bundleID) return;
    if (found != rememberedHostApps_.end()) {
        // erase() needs a real position. find() delivers one because hostAppsOrder_ holds each key
        // of the map exactly once; anything that changes one of the two must change the other.
        hostAppsOrder_.erase(std::find(hostAppsOrder_.begin(), hostAppsOrder_.end(), sessionKey));
    }
    rememberedHostApps_[sessionKey] = bundleID;
    hostAppsOrder_.push_back(sessionKey);
    // Usually one step, from 401 entries back to 400, but a map loaded from the file or set as a
    // whole can be larger. The new key sits at the back, so it outlasts the ones removed from the
    // front.
    while (rememberedHostApps_.size() > maxRememberedHostApps) {
        rememberedHostApps_.erase(hostAppsOrder_.front());
        hostAppsOrder_.erase(hostAppsOrder_.begin());
    }
    writeHostApps();
    emit rememberedHostAppsChanged();
}

// Rewrites both values in full, so the stored list names the same keys as the stored map.
// QVariantMap sorts by key, which is why the age cannot be read from it.
void AppSettings::writeHostApps() {
    QVariantMap map;
    for (const auto& [key, bundleID] : rememberedHostApps_) {
        map.insert(QString::fromStdString(key), QString::fromStdString(bundleID));
    }
    QStringList order;
    order.reserve(static_cast<qsizetype>(hostAppsOrder_.size()));
    for (const auto& key : hostAppsOrder_) order.push_back(QString::fromStdString(key));
    defaults_->setValue(Key::rememberedHostApps, map);
    defaults_->setValue(Key::rememberedHostAppsOrder, order);
}

// Returns a copy of the current values, which later setter calls do not alter. A threshold of 3
// minutes becomes 180.0 seconds.
NotificationRules AppSettings::notificationRules() const {
    return NotificationRules{
        .notifyOnFinish = notifyOnFinish_,
        .notifyOnWaiting = notifyOnWaiting_,
        .waitingThreshold = static_cast<double>(saturatingProduct(waitingThresholdMinutes_, 60)),
        .mutedUntil = mutedUntil_,
    };
}

void AppSettings::saveRoots() {
    const auto encoded = WatchedRoot::encodeList(roots_);
    if (!encoded) return;
    defaults_->setValue(Key::watchedRoots, QByteArray::fromStdString(*encoded));
}

// Starts from the built-in roots and returns just those when the stored value is absent, of
// another type or not a JSON array. With built-in A and B and stored A switched off, user folder C
// and a former built-in D, the result is A switched off, B, C.
AppSettings::Roots AppSettings::loadRoots(const QSettings& defaults, const QString& home) {
    Roots roots = WatchedRoot::defaults(home.toStdString());
    const QVariant value = defaults.value(Key::watchedRoots);
    QByteArray data;
    if (value.typeId() == QMetaType::QByteArray) {
        data = value.toByteArray();
    } else if (value.typeId() == QMetaType::QString) {
        data = value.toString().toUtf8();
    } else {
        return roots;
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which is not
    // an array and so ends at the next line.
    const auto json = nlohmann::json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (!json.is_array()) return roots;

    Roots stored;
    stored.reserve(json.size());
    for (const auto& element : json) {
        try {
            stored.push_back(WatchedRoot::fromJSON(element));
        } catch (const WatchedRootDecodeError&) {
            // One unreadable entry costs only itself.
        }
    }
    // Fixed before user folders are appended, so that isBuiltInPath() goes on comparing with the
    // built-in roots alone while the list grows.
    const std::size_t builtInCount = roots.size();
    const auto isBuiltInPath = [&](const std::string& path) {
        return std::any_of(roots.begin(), roots.begin() + static_cast<std::ptrdiff_t>(builtInCount),
                           [&](const WatchedRoot& root) { return root.path == path; });
    };
    // Only the switch is taken over, so the other fields of a built-in root come from the program
    // and not from an old file. This has to run before the loop below, which moves entries out of
    // `stored`.
    for (std::size_t i = 0; i < builtInCount; ++i) {
        const auto twin = std::find_if(stored.begin(), stored.end(), [&](const WatchedRoot& root) {
            return root.path == roots[i].path;
        });
        if (twin != stored.end()) roots[i].isEnabled = twin->isEnabled;
    }
    // An entry marked built-in is dropped even if its path is no longer among the built-in roots,
    // for example after the home folder changed.
    for (auto& root : stored) {
        if (root.isBuiltIn || isBuiltInPath(root.path)) continue;
        roots.push_back(std::move(root));
    }
    return roots;
}

}  // namespace corvane
