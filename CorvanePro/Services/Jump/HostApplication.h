#pragma once
// The running application whose window hosts an agent process, and the key under which a
// lookup for a process may be remembered.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "CorvaneKit/Monitor/AgentProcess.h"
#include "CorvaneKit/Support/Date.h"

namespace corvane {

struct DesktopWindow;

struct HostApplication {
    std::int32_t pid = 0;
    // What identifies the application across runs: its desktop entry id, else its WM_CLASS
    // class, else its WM_CLASS instance.
    QString identifier;
    QString wmInstance;
    QString wmClass;
    QString desktopID;
    QString localizedName;  // may be empty

    // The application that owns `window`.
    static HostApplication of(const DesktopWindow& window);
    // Whether `id` names this application: its desktop id or either part of its WM_CLASS,
    // compared without regard to case. An empty `id` names an application without identifier.
    bool hasIdentifier(const QString& id) const;
    // Its name for people: the localized name, or "app" when it has none.
    QString displayName() const;

    bool operator==(const HostApplication&) const = default;
};

// A process as a host cache may remember it. Process ids are reused, so the start time tells a
// later process with the same id apart from the one that was looked up.
struct HostProcessKey {
    std::int32_t pid = 0;
    std::optional<Date> startedAt;  // absent when unknown: then the id alone is trusted

    static HostProcessKey of(const AgentProcess& process) {
        return {process.pid, process.startedAt};
    }

    bool operator==(const HostProcessKey&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::HostProcessKey> {
    std::size_t operator()(const corvane::HostProcessKey& key) const noexcept;
};
