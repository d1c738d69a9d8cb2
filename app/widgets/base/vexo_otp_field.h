#pragma once

#include "theme/design_style/vexo_css_color.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vexo {

class VexoText;
class VexoOtpCells;

// The one-time-code input: a row of cells drawn over one hidden line edit that holds the whole
// code. Controlled: the owner keeps the code, passes it back as value and gets every edit
// through onChanged. UI thread only.
class VexoOtpField : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString value;
        int length = 6;
        std::optional<QString> errorText;
        bool autofocus = false;
        bool authLayout = false;
    };

    explicit VexoOtpField(Options options, std::function<void(const QString &)> onChanged,
                          QWidget *parent = nullptr);

    // New options from the owner: syncs the hidden input and refocuses after a rejected code.
    void setOptions(const Options &options);
    [[nodiscard]] const Options &options() const { return m_options; }

    [[nodiscard]] QLineEdit *editor() const { return m_editor; }
    [[nodiscard]] QWidget *cells() const;
    [[nodiscard]] VexoText *errorLabel() const { return m_error; }
    [[nodiscard]] bool isFocused() const;
    [[nodiscard]] int filled() const { return int(m_options.value.size()); }
    [[nodiscard]] bool isCellActive(int index) const;
    [[nodiscard]] bool cellShowsCaret(int index) const;
    [[nodiscard]] VexoColor cellBorderColor(int index) const;
    [[nodiscard]] VexoColor digitColor() const;
    [[nodiscard]] double caretOpacity() const { return m_caretOpacity; }
    [[nodiscard]] QSizeF cellSize() const;
    [[nodiscard]] double cellGap() const;

    // Digits only, cut to length: what typing and pasting leave in the input.
    [[nodiscard]] static QString filterCode(const QString &text, int length);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onEdited(const QString &text);
    void onFocusChanged();
    void restyle();

    Options m_options;
    std::function<void(const QString &)> m_onChanged;
    QLineEdit *m_editor;
    VexoOtpCells *m_cells;
    VexoText *m_error;
    QWidget *m_stack = nullptr;
    QString m_lastReported;
    QVariantAnimation m_caret;
    double m_caretOpacity = 0;
    bool m_autofocusDone = false;
};

} // namespace vexo
