#pragma once

#include "common/wire_tree.h"

#include "models/model_texts.h"

#include <QCborArray>
#include <QList>
#include <QString>

#include <optional>

namespace vexo {

struct MeetingTemplateDefinition
{
    QString id;
    QString name;
    QString description;

    [[nodiscard]] QString displayName() const;
    [[nodiscard]] QString displayDescription() const { return description.trimmed(); }
};

struct MeetingTemplateTypeGroup
{
    QString templateType; // "RECOMMEND" for the recommended group
    std::optional<QString> templateName;
    QList<MeetingTemplateDefinition> templates;
};

struct MeetingTemplateCategory
{
    QString key; // "__recommended__", "__all__" or a group's templateType
    ModelLabel label;
};

// The template chooser's catalogue, in server order.
struct MeetingTemplateCatalog
{
    QList<MeetingTemplateTypeGroup> groups;

    static inline const QString recommendedKey = QStringLiteral("__recommended__");
    static inline const QString allKey = QStringLiteral("__all__");

    [[nodiscard]] static MeetingTemplateCatalog fromJson(const QCborArray &json);
    // The groups of an array; nothing for anything else.
    [[nodiscard]] static MeetingTemplateCatalog fromJson(const json::WireValue &json);
    [[nodiscard]] bool hasRecommendedTemplates() const;
    [[nodiscard]] QList<MeetingTemplateCategory> categories() const;
    [[nodiscard]] QList<MeetingTemplateDefinition> templatesForCategory(const QString &key) const;
};

struct MeetingTemplateCatalogResult
{
    std::optional<MeetingTemplateCatalog> catalog;
    std::optional<QString> errorMessage;
};

} // namespace vexo
