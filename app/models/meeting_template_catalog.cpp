/*
 * Builds the template catalogue and derives from it the chooser's categories and the templates
 * behind each. A category's key is either one of the two reserved keys or a group's templateType,
 * and templatesForCategory expects a key that categories() handed out. The recommended group is
 * kept apart from the others in both.
 */
#include "models/meeting_template_catalog.h"

#include "common/json_read.h"

namespace vexo {

using namespace json;

namespace {
// The server's type word for the recommended group. The chooser knows that group by recommendedKey
// instead.
const QLatin1String recommendType("RECOMMEND");

MeetingTemplateCatalog readCatalog(const auto &elements)
{
    MeetingTemplateCatalog catalog;
    for (const auto &element : elements) {
        const auto object = objectOrEmpty(element);
        MeetingTemplateTypeGroup group;
        group.templateType = trimmedText(object.value(QLatin1String("templateType")));
        // The type serves as the category key, so a group without one could not be selected and is
        // dropped.
        if (group.templateType.isEmpty())
            continue;
        group.templateName = trimmedTextOrNone(object.value(QLatin1String("templateName")));
        for (const auto &templateValue : arrayOrEmpty(object.value(QLatin1String("templates")))) {
            const auto t = objectOrEmpty(templateValue);
            MeetingTemplateDefinition definition { trimmedText(t.value(QLatin1String("id"))),
                trimmedText(t.value(QLatin1String("name"))), trimmedText(t.value(QLatin1String("description"))) };
            // Templates without an id are dropped. A group left with no templates still stays in
            // the catalogue and gets a category.
            if (!definition.id.isEmpty())
                group.templates.append(definition);
        }
        catalog.groups.append(group);
    }
    return catalog;
}

} // namespace

QString MeetingTemplateDefinition::displayName() const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? id : trimmed;
}

MeetingTemplateCatalog MeetingTemplateCatalog::fromJson(const QCborArray &json)
{
    return readCatalog(json);
}

MeetingTemplateCatalog MeetingTemplateCatalog::fromJson(const json::WireValue &json)
{
    return readCatalog(json.elements());
}

bool MeetingTemplateCatalog::hasRecommendedTemplates() const
{
    return std::any_of(groups.begin(), groups.end(), [](const MeetingTemplateTypeGroup &group) {
        return group.templateType == recommendType && !group.templates.isEmpty();
    });
}

QList<MeetingTemplateCategory> MeetingTemplateCatalog::categories() const
{
    QList<MeetingTemplateCategory> result;
    // The recommended entry comes first, and only when it has something to show. The "all" entry
    // is added regardless, so the result is never empty.
    if (hasRecommendedTemplates())
        result.append({ recommendedKey, ModelLabel::ofKey(MessageKey::meetingTemplateRecommended) });
    result.append({ allKey, ModelLabel::ofKey(MessageKey::meetingTemplateCategoryAll) });
    for (const MeetingTemplateTypeGroup &group : groups) {
        if (group.templateType == recommendType)
            continue;
        const QString name = group.templateName.value_or(QString()).trimmed();
        result.append({ group.templateType, ModelLabel::ofText(name.isEmpty() ? group.templateType : name) });
    }
    return result;
}

QList<MeetingTemplateDefinition> MeetingTemplateCatalog::templatesForCategory(const QString &key) const
{
    QList<MeetingTemplateDefinition> result;
    if (key == recommendedKey || key == allKey) {
        const bool wantRecommended = key == recommendedKey;
        for (const MeetingTemplateTypeGroup &group : groups) {
            // Takes the recommended groups for one key and the other groups for the other. With
            // groups RECOMMEND, A and B, "__all__" gives the templates of A and B only.
            if ((group.templateType == recommendType) == wantRecommended)
                result.append(group.templates);
        }
        return result;
    }
    // The first group of that type wins if a type occurs twice, and an unknown key gives an empty
    // list.
    for (const MeetingTemplateTypeGroup &group : groups) {
        if (group.templateType == key)
            return group.templates;
    }
    return result;
}

} // namespace vexo
