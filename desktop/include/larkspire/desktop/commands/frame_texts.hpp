#pragma once
// The error texts the command frame answers itself, before any operation runs.

#include <string>
#include <string_view>

namespace larkspire::desktop {

// "invalid args `{key}` for command `{command}`: {description}"
std::string argument_error_text(std::string_view key, std::string_view command,
                                std::string_view description);
// "command {command} missing required key {key}"
std::string missing_key_description(std::string_view command, std::string_view key);
// "state not managed for field `{key}` on command `{command}`. You must call `.manage()` before
// using this command"
std::string state_not_managed_text(std::string_view key, std::string_view command);

// The answer to a failure that nothing foresaw (an exception, a service that is not set up); it
// tells nothing of the failure itself.
inline constexpr std::string_view kUnforeseenFailureText = "the command failed unexpectedly";

// The state keys.
inline constexpr std::string_view kAppStateKey = "state";
inline constexpr std::string_view kIntegrationKey = "integration";

}  // namespace larkspire::desktop
