/*
 * Wires the test-mode runner and the screenshot renderers into the launch seams, then hands them
 * with the command line to runProgram, whose result becomes the exit status.
 */
#include <filesystem>
#include <memory>
#include <optional>

#include "CorvaneKit/Support/MallocTuning.h"
#include "CorvanePro/Screenshots/ScreenshotRunner.h"
#include "CorvanePro/Shell/Program.h"
#include "CorvanePro/TestMode/TestModeRunner.h"

int main(int argc, char** argv) {
    corvane::limitMallocArenas();
    corvane::LaunchSeams seams;
    seams.makeTestModeRunner = [](const std::optional<QUrl>& reportURL)
        -> std::unique_ptr<corvane::TestModeRunnerInterface> {
        std::optional<std::filesystem::path> report;
        // Without a URL the report stays nullopt, which keeps "no report" distinct from an empty
        // path.
        if (reportURL) report = reportURL->toLocalFile().toStdString();
        return std::make_unique<corvane::TestModeRunner>(std::move(report));
    };
    seams.renderScreenshots = &corvane::ScreenshotRunner::renderScreenshots;
    seams.renderCaptures = &corvane::ScreenshotRunner::renderCaptures;
    return corvane::runProgram(argc, argv, std::move(seams));
}
