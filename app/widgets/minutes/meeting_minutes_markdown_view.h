#pragma once

#include <QTextEdit>

namespace vexo {

class MeetingMinutesMarkdownImages;

// Minutes Markdown shown read-only the way the editor shows it (tables with their header
// shading, nested lists, quotes), as tall as its content; the page around it scrolls.
class MeetingMinutesMarkdownView : public QTextEdit
{
    Q_OBJECT

public:
    explicit MeetingMinutesMarkdownView(const QString &markdown, QWidget *parent = nullptr);

    void setMarkdownText(const QString &markdown);
    [[nodiscard]] const QString &markdownText() const { return m_markdown; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void render();

    // Follows a picture's arrival: the view takes its document's new height.
    void fitHeight();

    QString m_markdown;
    MeetingMinutesMarkdownImages *m_images = nullptr;
};

} // namespace vexo
