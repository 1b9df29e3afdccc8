#include "cli/dispatch.hpp"

namespace orvane::cli {

Result<void> run_command(Args) {
    return fail("Эта команда пока не поддерживается");
}

}  // namespace orvane::cli
