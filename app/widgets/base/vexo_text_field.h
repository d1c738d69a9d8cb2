#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "theme/vexo_type_scale.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace vexo {

class VexoText;

enum class VexoTextFieldSize { standard, compact, auth };
enum class VexoTextFieldShape { standard, rectangular };

// Box metrics that follow from the size, shape and line count.
struct VexoTextFieldMetrics
{
    double minHeight = 36;
    double radius = 0;
    double paddingLeft = 0;
    double paddingRight = 0;
    double textPaddingVertical = 0;
    double textPaddingRight = 0;
    VexoTextStyle textStyle;
    VexoColor hintColor;
    VexoColor idleBorder;
    bool slotsCentred = true;
    double gap = 8;
};

// The bare editor inside the kit's fields: transparent, borderless, the theme's text, hint and
// selection colours, the style's font and the given text padding.
void styleVexoBareEditor(QWidget *editor, const VexoTextStyle &textStyle, VexoColor hintColor, int paddingVertical,
                         int paddingRight);

// The boxed text input: optional label above, prefix and suffix slots, helper or error below.
// Texts are passed in by the caller. UI thread only.
class VexoTextField : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<QString> label;
        std::optional<QString> hintText;
        std::optional<QString> helperText;
        std::optional<QString> errorText;
        VexoTextFieldSize size = VexoTextFieldSize::standard;
        VexoTextFieldShape shape = VexoTextFieldShape::standard;
        bool enabled = true;
        std::optional<int> maxLines = 1; // none: unlimited
        std::optional<int> minLines;
        bool expands = false;
        bool autofocus = false;
        std::optional<VexoColor> fillColor;
        bool password = false;
    };

    explicit VexoTextField(Options options, QWidget *parent = nullptr);

    void setOptions(const Options &options);
    [[nodiscard]] const Options &options() const { return m_options; }
    // Slots take the control icon size and the tertiary text colour; the field owns them.
    void setPrefix(QWidget *prefix);
    void setSuffix(QWidget *suffix);

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    void setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }
    void setOnSubmitted(std::function<void(const QString &)> onSubmitted) { m_onSubmitted = std::move(onSubmitted); }

    [[nodiscard]] bool isMultiline() const;
    [[nodiscard]] VexoTextFieldMetrics metrics() const;
    // The border colour the box is heading to (error, focus, idle).
    [[nodiscard]] VexoColor targetBorderColor() const;
    [[nodiscard]] VexoColor currentBorderColor() const { return m_border; }
    [[nodiscard]] QWidget *editor() const;
    [[nodiscard]] QWidget *box() const { return m_box; }
    [[nodiscard]] VexoText *messageLabel() const { return m_message; }
    [[nodiscard]] bool hasEditorFocus() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void restyle();
    void animateBorder();

    Options m_options;
    std::function<void(const QString &)> m_onChanged;
    std::function<void(const QString &)> m_onSubmitted;
    QWidget *m_box;
    VexoText *m_label;
    VexoText *m_message;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QPointer<QWidget> m_prefix;
    QPointer<QWidget> m_suffix;
    VexoColor m_border;
    QVariantAnimation m_borderAnimation;
    bool m_autofocusDone = false;
};

} // namespace vexo
