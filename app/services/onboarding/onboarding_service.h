#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class HttpManager;

// An industry the profile step can offer: its code and, when the server names it, its name.
struct OnboardingIndustry
{
    QString code;
    QString name;

    bool operator==(const OnboardingIndustry &) const = default;
};

// What the server knows of the user's first run.
struct ProfileOnboardingContext
{
    bool completed = false; // true only when the server's value is the JSON true
    QList<OnboardingIndustry> industries;

    bool operator==(const ProfileOnboardingContext &) const = default;

    [[nodiscard]] static ProfileOnboardingContext fromJson(const QJsonObject &content);
};

// The profile the last step saves: the industry code, the company and the industry's details by
// their field name ("field1", "field2", "term").
struct OnboardingProfile
{
    QString industry;
    QString company;
    QList<std::pair<QString, QString>> details;

    [[nodiscard]] QJsonObject toJson() const;
};

// One field the server took from a spoken introduction or an answer, by its key ("company",
// "role", "meetingFrequency", ...).
struct OnboardingExtractedField
{
    QString key;
    QString value;

    bool operator==(const OnboardingExtractedField &) const = default;
};

// What the server took from an introduction: its fields and the questions it asks next.
struct OnboardingExtraction
{
    QList<OnboardingExtractedField> fields;
    QStringList questions;

    [[nodiscard]] static OnboardingExtraction fromJson(const QJsonObject &content);
};

// The context query: failed (the server could not be asked or refused), or its content (none
// when the server answered without one).
struct OnboardingContextAnswer
{
    bool ok = false;
    std::optional<ProfileOnboardingContext> context;
};

// REST client of the first-run onboarding. Stateless; no call throws.
class OnboardingService
{
public:
    static inline const QString kContextPath = QStringLiteral("/quarnasst-management/api/user/onboarding/context");
    static inline const QString kProfilePath = QStringLiteral("/quarnasst-management/api/user/onboarding/profile");
    static inline const QString kExtractPath = QStringLiteral("/quarnasst-management/api/user/onboarding/profile/extract");
    static inline const QString kCompletePath = QStringLiteral("/quarnasst-management/api/user/onboarding/complete");

    explicit OnboardingService(HttpManager &http);

    QCoro::Task<OnboardingContextAnswer> fetchContext();
    QCoro::Task<bool> saveProfile(OnboardingProfile profile);
    QCoro::Task<bool> complete();
    // None when the server could not be asked or refused.
    QCoro::Task<std::optional<OnboardingExtraction>> extractFromText(QString text);
    QCoro::Task<std::optional<OnboardingExtraction>> extractFromAudio(QString audioUrl);

private:
    QCoro::Task<std::optional<OnboardingExtraction>> extract(QJsonObject body);

    HttpManager &m_http;
};

} // namespace vexo
