#pragma once

#include <QString>

namespace vexo {

// HTML for Markdown the server wrote (interpretations, template notes). Raw HTML never passes
// through, pictures become their alternative text (nothing is fetched from the network or read
// from disk), and links keep only http, https and mailto targets. A single line break inside a
// paragraph stays a soft break (no line break) unless hardBreaks is set.
[[nodiscard]] QString meetingServerMarkdownHtml(const QString &markdown, bool hardBreaks = false);

} // namespace vexo
