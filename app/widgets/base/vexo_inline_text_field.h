/*
 * Pairs a label with a line editor and keeps its own enabled flag, separate from QWidget's enabled
 * state, which restyle() applies to the editor.
 */
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace vexo {

class VexoText;

// A borderless "label: value" row for form cards; the surrounding card draws the frame.
class VexoInlineTextField : public QWidget
{
    Q_OBJECT

public:
    VexoInlineTextField(const QString &label, std::optional<QString> hintText = std::nullopt, bool enabled = true,
                        QWidget *parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString &text);
    void setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }
    void setEnabledFlag(bool enabled);

    [[nodiscard]] VexoText *labelText() const { return m_label; }
    [[nodiscard]] QLineEdit *editor() const { return m_editor; }
    [[nodiscard]] bool isEnabledFlag() const { return m_enabled; }

private:
    void restyle();

    // Both widgets are children of this row, which deletes them; callers of the accessors must
    // not.
    VexoText *m_label;
    QLineEdit *m_editor;
    bool m_enabled;
    // Holds one callback: setOnChanged() replaces the previous one, and empty means nobody is
    // told.
    std::function<void(const QString &)> m_onChanged;
};

} // namespace vexo
