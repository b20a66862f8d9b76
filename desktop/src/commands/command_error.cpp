// The command layer's conversions of the errors of the layers below into its one error: each
// becomes its display text, which the page receives as it is. Argument failures and
// the integrations' sentences are texts already; the platform's errors reach the commands only
// inside those sentences.

#include "larkspire/client/client_error.hpp"
#include "larkspire/core/core_error.hpp"
#include "larkspire/desktop/shell/command_call.hpp"

namespace larkspire::desktop {

CommandError::CommandError(const client::ClientError& error) : text(error.message()) {}

CommandError::CommandError(const core::CoreError& error) : text(core::core_error_text(error)) {}

}  // namespace larkspire::desktop
