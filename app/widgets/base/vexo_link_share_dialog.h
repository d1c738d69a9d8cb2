#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoButton;
class VexoDialogRoute;
class VexoTextField;

enum class VexoLinkShareAction { email };

struct VexoLinkShareResult
{
    VexoLinkShareAction action = VexoLinkShareAction::email;
    QString link; // what the field held when the action was taken
};

// Copies the text (for example to the clipboard) and answers through done: true once copied.
// The answer may come later; an answer after the dialog closed is ignored.
using VexoLinkShareCopy = std::function<void(const QString &text, std::function<void(bool copied)> done)>;

// The editable link with its copy and e-mail buttons.
class VexoLinkShareDialogBody : public QWidget
{
    Q_OBJECT

public:
    VexoLinkShareDialogBody(const QString &link, VexoLinkShareCopy onCopy,
                            std::function<void(const QString &)> onEmail, QWidget *parent = nullptr);

    // A different link replaces the field's text and clears the copied mark.
    void setLink(const QString &link);
    [[nodiscard]] bool copied() const { return m_copied; }
    [[nodiscard]] VexoTextField *field() const { return m_field; }
    [[nodiscard]] VexoButton *copyButton() const { return m_copy; }
    [[nodiscard]] VexoButton *emailButton() const { return m_email; }
    [[nodiscard]] QString copyIconAsset() const;

private:
    void copyLink();
    void setCopied(bool copied);

    QString m_link;
    VexoLinkShareCopy m_onCopy;
    std::function<void(const QString &)> m_onEmail;
    VexoTextField *m_field;
    VexoButton *m_copy;
    VexoButton *m_email;
    bool m_copied = false;
};

struct VexoLinkShareDialogOptions
{
    QString title;
    QString caption; // shown only when it holds more than white space
    QString link;
    VexoLinkShareCopy onCopy;
    QString key; // the panel's identity (object name), e.g. "meeting-share-dialog"
};

// Shows a link the caller just created: the user may edit, copy or hand it to e-mail. onResult
// gets the e-mail choice with the field's text, or none when the dialog closed any other way.
VexoDialogRoute *showVexoLinkShareDialog(QWidget *context, VexoLinkShareDialogOptions options,
                                         std::function<void(std::optional<VexoLinkShareResult>)> onResult);

} // namespace vexo
