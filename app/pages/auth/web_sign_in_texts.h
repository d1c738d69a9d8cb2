#pragma once

#include "generated/l10n.h"
#include "services/auth/desktop_web_sign_in.h"

#include <functional>

namespace vexo {

enum class WebSignInMethod { email, google, apple };

// The error line a settled sign-in shows, in the window's texts; none for a sign-in that worked,
// was canceled, or (by e-mail) ran out, which shows its own step instead.
using WebSignInText = std::function<QString(const S &)>;
[[nodiscard]] WebSignInText webSignInErrorText(WebSignInMethod method, const WebSignInOutcome &outcome);

} // namespace vexo
