#pragma once

#include "services/chat/render/chat_markdown_image_source.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vexo {

struct ChatMarkdownConfig;
class VexoMediaImage;

// One Markdown image of a reply: an https picture through the window's image loader, or a bundled
// asset; at most 300 px high, scaled to fit and kept at the start edge. A remote picture takes no
// room until its first frame; a failed, refused, oversized or too slow one shows the error box.
class ChatMarkdownImage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLoadTimeoutMs = 20000;
    static constexpr qint64 kMaxPixels = 40'000'000;

    ChatMarkdownImage(const QString &url, const ChatMarkdownConfig &config, QWidget *parent = nullptr);

    [[nodiscard]] const ChatMarkdownImageSource &source() const { return m_source; }
    [[nodiscard]] bool showsError() const { return m_error != nullptr; }
    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QSizeF pictureSizeFor(int width) const;
    void startLoading();
    void showPicture(const QImage &picture);
    void showError();
    void placeError();
    void onRemoteState();

    ChatMarkdownImageSource m_source;
    double m_maxHeight;
    double m_radius;
    double m_gap;
    QImage m_picture;
    QPointer<VexoMediaImage> m_loader;
    QWidget *m_error = nullptr;
    QTimer m_timeout;
    bool m_loadStarted = false;
};

// The box shown in place of an image that cannot be shown.
[[nodiscard]] QWidget *createChatMarkdownImageError(const ChatMarkdownConfig &config, QWidget *parent);

} // namespace vexo
