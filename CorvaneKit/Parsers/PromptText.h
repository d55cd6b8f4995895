#pragma once
// Turns the text of a user message into the prompt people see: without the agents' injected
// reminder, command and hook spans, and with white space collapsed. Shared by every log parser.

#include <string>
#include <string_view>

namespace corvane::PromptText {

// Removes each complete system-reminder, command-message, command-args, local-command-caveat and
// user-prompt-submit-hook span, keeps only the command name when the text names a command, then
// joins the words with single spaces. An unclosed span and everything after it stay.
std::string clean(std::string_view text);
// The same into `cleaned`, whose storage is reused: a reader of many prompts keeps one buffer.
void clean(std::string_view text, std::string& cleaned);

}  // namespace corvane::PromptText
