#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class S;
class VexoButton;
class VexoSheetHeader;
class VexoSheetScrim;
class VexoText;
class VexoTextField;

// Texts of the share sheet; each absent one falls back to the catalogue.
struct VexoShareSheetCopy
{
    std::optional<QString> closeLabel;
    std::optional<QString> otherWaysLabel;
    std::optional<QString> linkLabel;
    std::optional<QString> copiedLabel;
    std::optional<QString> copyLinkLabel;
    std::optional<QString> emailLabel;
    std::optional<QString> systemShareLabel;

    [[nodiscard]] VexoShareSheetCopy resolve(const S &texts) const;
};

// The link field with its copy button, e-mail and system-share buttons and the expiry line.
// Every callback receives the text the field holds at the moment of the press.
class VexoShareSheetBody : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString link;
        QString expiryText;
        VexoShareSheetCopy copy;
        std::function<void(const QString &)> onCopy;
        std::function<void(const QString &)> onEmail;
        std::function<void(const QString &)> onSystemShare;
    };

    explicit VexoShareSheetBody(Options options, QWidget *parent = nullptr);

    [[nodiscard]] bool copied() const { return m_copied; }
    [[nodiscard]] VexoTextField *linkField() const { return m_field; }
    [[nodiscard]] VexoButton *copyButton() const { return m_copyButton; }
    [[nodiscard]] VexoButton *emailButton() const { return m_email; }
    [[nodiscard]] VexoButton *systemShareButton() const { return m_system; }
    [[nodiscard]] VexoText *otherWaysLabel() const { return m_otherWays; }
    [[nodiscard]] VexoText *expiryLabel() const { return m_expiry; }

private:
    void copyLink();

    Options m_options;
    VexoShareSheetCopy m_copy;
    VexoTextField *m_field;
    VexoButton *m_copyButton;
    VexoButton *m_email;
    VexoButton *m_system;
    VexoText *m_otherWays = nullptr;
    VexoText *m_expiry = nullptr;
    bool m_copied = false;
};

// A centred share panel over a dimmed area filling its parent. It only reports what the user
// chose; closing (scrim, close button, Esc) calls onClose and leaves removal to the caller.
class VexoShareSheet : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString link;
        std::function<void()> onClose;
        std::function<void(const QString &)> onCopy;
        std::function<void(const QString &)> onEmail;
        std::function<void(const QString &)> onSystemShare;
        VexoShareSheetCopy copy;
    };

    explicit VexoShareSheet(Options options, QWidget *parent);

    [[nodiscard]] VexoSheetScrim *scrim() const { return m_scrim; }
    [[nodiscard]] VexoSheetHeader *header() const { return m_header; }
    [[nodiscard]] VexoShareSheetBody *body() const { return m_body; }
    [[nodiscard]] QWidget *panel() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    void requestClose();

    Options m_options;
    VexoSheetScrim *m_scrim;
    QWidget *m_panel;
    VexoSheetHeader *m_header;
    VexoShareSheetBody *m_body;
};

// Shows the share sheet over context's window; closing it calls onClose and then removes it.
// Returns the sheet (owned by the window).
VexoShareSheet *showVexoShareSheet(QWidget *context, VexoShareSheet::Options options);

} // namespace vexo
