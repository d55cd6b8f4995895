/*
 * Builds a JSON tree from the report's fields and passes it to JSONWriter, so that a caller gets
 * either the whole text or nothing.
 */
#include "CorvanePro/TestMode/TestModeReport.h"

#include <nlohmann/json.hpp>

#include "CorvaneKit/Support/InternetDateTime.h"
#include "CorvaneKit/Support/JSONWriter.h"
#include "CorvaneKit/Support/RawValue.h"

namespace corvane {
namespace {

using nlohmann::json;

json stepValue(const TestModeStep& step) {
    // Each inner pair starts with a string, which is what makes nlohmann::json read the list as an
    // object and not as an array.
    return {{"name", step.name},
            {"passed", step.passed},
            {"seconds", step.seconds},
            {"detail", step.detail}};
}

json intentValue(const NotificationIntent& intent) {
    return {{"kind", std::string(rawValue(intent.kind))},
            {"sessionID", intent.sessionID},
            {"title", intent.title},
            {"body", intent.body},
            {"date", internetDateTime(intent.date, false)}};
}

}  // namespace

std::optional<std::string> TestModeReport::encoded() const {
    json steps = json::array();
    // The local array hides the member of the same name, hence `this->`.
    for (const TestModeStep& step : this->steps) steps.push_back(stepValue(step));
    json intents = json::array();
    for (const NotificationIntent& intent : notifications) intents.push_back(intentValue(intent));

    json report = {
        {"passed", passed},
        {"steps", std::move(steps)},
        {"notifications", std::move(intents)},
        {"startedAt", internetDateTime(startedAt, false)},
        {"finishedAt", internetDateTime(finishedAt, false)},
        {"note", note},
    };
    if (summaryPath) report["summaryPath"] = *summaryPath;
    // Only the writer's JSONWriteError becomes an empty result; another exception passes through
    // to the caller.
    try {
        return JSONWriter::pretty(report);
    } catch (const JSONWriteError&) {
        return std::nullopt;
    }
}

}  // namespace corvane
