#pragma once

#include <QWidget>

#include <optional>

namespace vexo {

class VexoIcon;
class VexoText;

enum class VexoEmptyStateLayout { page, list };

// Icon, title, description and action where a list or page has nothing to show or failed.
// Texts are passed in by the caller.
class VexoEmptyState : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString icon;
        QString title;
        std::optional<QString> description;
        std::optional<VexoEmptyStateLayout> layout;
        std::optional<bool> compact;
        std::optional<bool> fillViewport;
        double maxTextWidth = 240;
    };

    // action (optional) is taken over and centred below the texts.
    explicit VexoEmptyState(Options options, QWidget *action = nullptr, QWidget *parent = nullptr);

    // New texts (another language): each line keeps its natural width, as the first ones did. The
    // description applies only to a state made with one.
    void setTexts(const QString &title, const QString &description = {});

    [[nodiscard]] bool isCompactLook() const;
    [[nodiscard]] bool fills() const;
    [[nodiscard]] double circleDiameter() const;
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *descriptionText() const { return m_description; }
    [[nodiscard]] QWidget *block() const { return m_block; }

private:
    Options m_options;
    QWidget *m_block;
    VexoText *m_title;
    VexoText *m_description = nullptr;
};

} // namespace vexo
