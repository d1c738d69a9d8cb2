#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QStackedLayout;

namespace vexo {

class VexoIconButton;
class VexoMarkdownView;
class VexoText;

// The whole file as UTF-8 text; none when it cannot be read or is not valid UTF-8. Blocks on the
// file; safe on any thread.
[[nodiscard]] std::optional<QString> readUtf8TextFile(const QString &path);

// A Markdown file shown by the app itself over the whole window: a title bar with the close button
// at its leading edge and the file's name, and below it a spinner while the file is read, then the
// text rendered as Markdown (selectable, scrolled) or a note that it could not be read. Follows the
// window's theme and language. UI thread only.
class MarkdownFilePreviewPage : public QWidget
{
    Q_OBJECT

public:
    enum class State { reading, shown, readFailed };

    // onClose runs when the close button is pressed, told whether the text had been read.
    MarkdownFilePreviewPage(const QString &displayName, std::function<void(bool read)> onClose,
                            QWidget *parent = nullptr);

    // The read's outcome: the text to render, or none when it could not be read.
    void showText(const std::optional<QString> &text);

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoIconButton *closeButton() const { return m_close; }
    // The rendered document; none until the text was read.
    [[nodiscard]] VexoMarkdownView *documentView() const { return m_view; }
    [[nodiscard]] VexoText *failureText() const { return m_failure; }
    // As large as the window lets it be.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    State m_state = State::reading;
    // Holds the column, so the page's size comes from the window and never from its content.
    QWidget *m_frame;
    QStackedLayout *m_body;
    VexoText *m_title;
    VexoIconButton *m_close;
    VexoText *m_failure;
    VexoMarkdownView *m_view = nullptr;
};

// Opens the page over context's window and reads the file off the UI thread. Completes when the
// page has closed: true when its close button closed it after the text was read, false when the
// text could not be read or the page was left another way (Esc).
QCoro::Task<bool> showMarkdownFilePreviewPage(QWidget *context, QString path, QString displayName);

} // namespace vexo
