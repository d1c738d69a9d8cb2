#pragma once

#include "services/meeting/word_interpret_controller.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vexo {

class VexoIcon;

enum class MeetingWordInterpretPanelVariant { docked, floating };

// How the panel's result section reads the controller.
struct MeetingWordInterpretResultMode
{
    bool hasContent = false;
    bool busy = false;
    bool failed = false;

    [[nodiscard]] static MeetingWordInterpretResultMode of(const QString &content, MeetingWordInterpretStatus status, bool isLoading);
};

// The selection as the chip quotes it: trimmed, and in “ ” unless it is already quoted.
[[nodiscard]] QString meetingQuotedSelection(const QString &text);
// The error the panel shows: the server's words when it sent some, else the kind's text.
[[nodiscard]] QString meetingWordInterpretErrorText(const S &s, const WordInterpretController &controller);

// Three 4 px dots, the highlighted one moving every 400 ms while shown.
class MeetingWordInterpretLoadingDots : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingWordInterpretLoadingDots(QWidget *parent = nullptr);
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_timer;
    int m_index = 0;
};

// The selected text on the soft accent: a caption, then the quoted selection in at most 4 lines.
class MeetingSelectedTextChip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxLines = 4;

    explicit MeetingSelectedTextChip(QWidget *parent = nullptr);
    void setSelection(const QString &text);
    // The lines drawn at a width, the last one cut with an ellipsis when more follows.
    [[nodiscard]] QStringList linesFor(int width) const;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QFont textFont() const;
    [[nodiscard]] QFont captionFont() const;

    QString m_quoted;
    QString m_caption;
};

// The explanation of a selected span of the transcript, in every state of the word-explanation
// controller: loading, streaming text, text with an error under it, an error alone.
class MeetingWordInterpretPanel : public QWidget
{
    Q_OBJECT

public:
    MeetingWordInterpretPanel(WordInterpretController *controller, MeetingWordInterpretPanelVariant variant,
                              std::function<void()> onClose, std::function<void()> onRetry, QWidget *parent = nullptr);

    // Reads the controller again (the page calls it on its coalesced rebuild).
    void refresh();
    [[nodiscard]] MeetingWordInterpretPanelVariant variant() const { return m_variant; }
    [[nodiscard]] QString chipText() const;
    [[nodiscard]] bool showsLoading() const;
    [[nodiscard]] bool showsContent() const;
    [[nodiscard]] QString shownContent() const;
    [[nodiscard]] bool showsError() const;
    [[nodiscard]] QString shownError() const;
    [[nodiscard]] bool offersRetry() const;
    void triggerRetry();
    [[nodiscard]] QWidget *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    QPointer<WordInterpretController> m_controller;
    MeetingWordInterpretPanelVariant m_variant;
    std::function<void()> m_onClose;
    std::function<void()> m_onRetry;
    QLabel *m_title;
    VexoIcon *m_docIcon = nullptr;
    QWidget *m_close;
    MeetingSelectedTextChip *m_chip;
    QScrollArea *m_scroll;
    QLabel *m_content;
    QWidget *m_loading;
    QLabel *m_loadingLabel;
    QLabel *m_error;
    bool m_retryOffered = false;
};

} // namespace vexo
