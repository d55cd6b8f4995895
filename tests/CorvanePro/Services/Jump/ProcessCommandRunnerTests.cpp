/*
 * Runs small standard programs to check that arguments pass without a shell, that failure differs
 * from empty output, and that extra environment and the time limit take effect.
 */
#include "CorvanePro/Services/Jump/ProcessCommandRunner.h"

#include <gtest/gtest.h>

#include "tests/CorvanePro/Support/QtPrinters.h"

namespace corvane {
namespace {

TEST(ProcessCommandRunner, ArgumentsReachTheProgramAsTheyAre) {
    const ProcessCommandRunner runner;
    // printf repeats its format for each further argument, so the bars show where one argument
    // ends and the next starts.
    const auto output = runner.run("printf", {"%s|", "$(id)", "a b", "; rm -rf ~", "\"", "*"});
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, "$(id)|a b|; rm -rf ~|\"|*|");
}

TEST(ProcessCommandRunner, FailuresAnswerNothing) {
    const ProcessCommandRunner runner;
    EXPECT_FALSE(runner.run("false", {}));
    EXPECT_FALSE(runner.run("corvane-no-such-program", {}));
    // Success with no output still gives a value, though an empty one.
    EXPECT_TRUE(runner.run("true", {}));
}

TEST(ProcessCommandRunner, EnvironmentIsAddedToOurs) {
    const ProcessCommandRunner runner;
    QProcessEnvironment extra;
    extra.insert("CORVANE_JUMP_TEST", "value with spaces");
    const auto output = runner.run("env", {}, extra);
    ASSERT_TRUE(output);
    // The order of env's output is not fixed, so the variable may be on the first line or a later
    // one.
    EXPECT_TRUE(output->contains("\nCORVANE_JUMP_TEST=value with spaces\n") ||
                output->startsWith("CORVANE_JUMP_TEST=value with spaces\n"));
    EXPECT_TRUE(output->contains("PATH="));
}

TEST(ProcessCommandRunner, ACommandThatRunsTooLongIsKilled) {
    // A longer limit is cut to 2000 ms.
    EXPECT_EQ(ProcessCommandRunner(60000).timeoutMilliseconds(), 2000);
    const ProcessCommandRunner runner(100);
    EXPECT_FALSE(runner.run("sleep", {"30"}));
}

}  // namespace
}  // namespace corvane
