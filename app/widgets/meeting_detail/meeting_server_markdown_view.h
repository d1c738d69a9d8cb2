#pragma once

#include <QTextBrowser>

namespace vexo {

// Selectable Markdown the server wrote, read-only. Raw HTML and pictures never reach the
// document, and the document itself never loads a resource (network, disk or Qt resources).
class MeetingServerMarkdownView : public QTextBrowser
{
    Q_OBJECT

public:
    explicit MeetingServerMarkdownView(const QString &markdown, QWidget *parent = nullptr);

    void setMarkdownText(const QString &markdown);
    [[nodiscard]] const QString &markdownText() const { return m_markdown; }

    [[nodiscard]] QVariant loadResource(int type, const QUrl &name) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_markdown;
};

} // namespace vexo
