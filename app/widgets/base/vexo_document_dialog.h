#pragma once

#include "utils/external_url.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vexo {

class VexoDialogRoute;

// Moves an agreement link to where it should open (for example resolveProtocolAgreementHref
// with the window's share host and language); other links pass unchanged.
using VexoProtocolLinkResolver = std::function<QString(const std::optional<QString> &target)>;

// A tapped document link: resolved, then opened in the browser only when it is an http or https
// address; every other scheme is refused (and logged). True when the launcher opened it.
bool handleProtocolMarkdownLinkTap(const ExternalUrlLauncher &launcher, const std::optional<QString> &target,
                                   const VexoProtocolLinkResolver &resolve = {});

struct VexoProtocolMarkdownDialogOptions
{
    // The document; empty: the sample agreement.
    QString markdown;
    // Where links go; none: the desktop's default browser.
    ExternalUrlLauncher launcher;
    VexoProtocolLinkResolver resolveLink;
};

// The sample agreement document rendered from Markdown (no raw HTML) in a standard dialog with
// one confirm button. onClosed runs once the dialog has closed, however it closed.
VexoDialogRoute *showProtocolMarkdownDialog(QWidget *context, VexoProtocolMarkdownDialogOptions options = {},
                                            std::function<void()> onClosed = {});

} // namespace vexo
