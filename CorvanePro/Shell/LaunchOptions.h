#pragma once
// The launch mode chosen by the command line and the environment, parsed once at start-up.

#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "CorvaneKit/Support/RawValue.h"

namespace corvane {

struct LaunchOptions {
    enum class Mode { screenshots, captures, normal, testMode, unitTestHost };

    Mode mode = Mode::normal;
    // screenshots and captures only: the output folder, a file URL whose path ends in "/".
    QUrl outputFolder;
    // testMode only: where the self-test report goes; absent means the runner's default.
    std::optional<QUrl> reportURL;
    // testMode only.
    bool exitWhenDone = false;

    // `arguments` is the full list with the program path first. Relative paths are resolved
    // against `workingDirectory`, "~" against the environment's HOME.
    static LaunchOptions parse(const QStringList& arguments, const QProcessEnvironment& environment,
                               const QString& workingDirectory);

    // The element after the first occurrence of `flag`, whatever it is; absent when the flag
    // is missing or stands last.
    static std::optional<QString> value(const QString& flag, const QStringList& arguments);

    bool operator==(const LaunchOptions&) const = default;

    // What a command line that asks for no mode gets: printed, then the process ends.
    struct Reply {
        int exitStatus = 0;
        QString standardOutput;
        QString standardError;
    };

    // The answer to "--help", "-h", "--version" or the first unknown option, whichever comes
    // first; absent when the program should start. Qt's own options count as known.
    static std::optional<Reply> reply(const QStringList& arguments);
};

template <>
struct EnumCases<LaunchOptions::Mode> {
    using Mode = LaunchOptions::Mode;
    static constexpr std::array<std::pair<Mode, std::string_view>, 5> cases{{
        {Mode::screenshots, "screenshots"},
        {Mode::captures, "captures"},
        {Mode::normal, "normal"},
        {Mode::testMode, "testMode"},
        {Mode::unitTestHost, "unitTestHost"},
    }};
};

}  // namespace corvane
