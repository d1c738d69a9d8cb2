/*
 * Chooses the error line for a sign-in attempt that failed, by method and by the phase it ended
 * in. The result is a function of the text catalogue and not a finished string, so the caller can
 * ask again after a language change. An empty function means there is no error to show, and
 * callers have to test for it before calling.
 */
#include "pages/auth/web_sign_in_texts.h"

namespace vexo {

namespace {

// Holds on to the getter, not its text; the catalogue is supplied when the line is drawn.
WebSignInText catalogueLine(QString (S::*getter)() const)
{
    return [getter](const S &s) { return (s.*getter)(); };
}

// The name is captured by value, so the function can outlive the caller's string.
WebSignInText providerLoginFailedLine(const QString &provider)
{
    return [provider](const S &s) { return s.authErrorProviderLoginFailed(provider); };
}

// Expired and timed-out links give no line here, because the panel shows them as a step of their
// own.
WebSignInText emailText(const WebSignInOutcome &outcome)
{
    switch (outcome.phase) {
    case WebSignInPhase::startFailed:
        return catalogueLine(&S::authErrorSendEmailFailed);
    case WebSignInPhase::consumed:
        return catalogueLine(&S::authErrorLinkConsumed);
    case WebSignInPhase::failed:
    case WebSignInPhase::browserFailed:
        return catalogueLine(&S::authErrorProviderFailed);
    case WebSignInPhase::verified:
    case WebSignInPhase::expired:
    case WebSignInPhase::timedOut:
    case WebSignInPhase::canceled:
        break;
    }
    return {};
}

// Expiry can arrive as a phase or as a failure code: a failed outcome with the code "expired"
// reads the same as the expired phase, and an unknown code falls to the general provider line.
WebSignInText googleText(const WebSignInOutcome &outcome)
{
    const QString google = QStringLiteral("Google");
    switch (outcome.phase) {
    case WebSignInPhase::expired:
        return catalogueLine(&S::authErrorGoogleLoginExpired);
    case WebSignInPhase::consumed:
        return catalogueLine(&S::authErrorGoogleLoginConsumed);
    case WebSignInPhase::failed:
        // The server's own failure words, where they name one of the two, read as such.
        if (outcome.failureCode == QLatin1String("expired"))
            return catalogueLine(&S::authErrorGoogleLoginExpired);
        if (outcome.failureCode == QLatin1String("consumed"))
            return catalogueLine(&S::authErrorGoogleLoginConsumed);
        return catalogueLine(&S::authErrorProviderFailed);
    case WebSignInPhase::startFailed:
    case WebSignInPhase::browserFailed:
    case WebSignInPhase::timedOut:
        return providerLoginFailedLine(google);
    case WebSignInPhase::verified:
    case WebSignInPhase::canceled:
        break;
    }
    return {};
}

// Unlike Google, the failure code is not looked at: consumed and failed share one line that names
// the provider.
WebSignInText appleText(const WebSignInOutcome &outcome)
{
    switch (outcome.phase) {
    case WebSignInPhase::startFailed:
        return catalogueLine(&S::authErrorAppleUnavailable);
    case WebSignInPhase::browserFailed:
        return catalogueLine(&S::authErrorAppleOpenBrowserFailed);
    case WebSignInPhase::timedOut:
        return catalogueLine(&S::authErrorAppleTimedOut);
    case WebSignInPhase::expired:
        return catalogueLine(&S::authErrorAppleTokenExpired);
    case WebSignInPhase::consumed:
    case WebSignInPhase::failed:
        return providerLoginFailedLine(QStringLiteral("Apple"));
    case WebSignInPhase::verified:
    case WebSignInPhase::canceled:
        break;
    }
    return {};
}

} // namespace

// Apple is handled after the switch, so each path returns a value.
WebSignInText webSignInErrorText(WebSignInMethod method, const WebSignInOutcome &outcome)
{
    switch (method) {
    case WebSignInMethod::email:
        return emailText(outcome);
    case WebSignInMethod::google:
        return googleText(outcome);
    case WebSignInMethod::apple:
        break;
    }
    return appleText(outcome);
}

} // namespace vexo
