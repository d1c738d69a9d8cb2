#pragma once

#include <QTextBrowser>

#include <functional>

namespace vexo {

// A read-only, selectable Markdown document (no raw HTML) in the window's body type and colours;
// tapped links go to onLink instead of being followed. Follows the window's theme.
class VexoMarkdownView : public QTextBrowser
{
public:
    VexoMarkdownView(const QString &markdown, std::function<void(const QString &)> onLink, QWidget *parent = nullptr);

private:
    void restyle();
    // The importer bakes the application's stock link blue into each link, which is unreadable on
    // dark canvases: links take the theme's accent instead.
    void recolourLinks();
    // Imported blocks carry no spacing, so headings sat on the paragraph above them.
    void spaceBlocks();
};

} // namespace vexo
