#pragma once

#include "services/onboarding/onboarding_service.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vexo {

// One row of the extraction review. A meeting row carries the frequency it was said with: the
// frequency labels the row and the time is its text.
struct OnboardingReviewRow
{
    QString key;
    QString value;
    QString frequency; // only for a "meetingTime" row merged with its "meetingFrequency"
    bool confirmed = true;

    bool operator==(const OnboardingReviewRow &) const = default;
};

// What the user reviews after a spoken introduction: the extracted rows and the server's open
// follow-up questions. Each answer's fields merge in: a key already shown takes the new value (and
// is confirmed again), a new key adds a row. UI thread only.
class OnboardingExtractionReview
{
public:
    static inline const QString kMeetingFrequency = QStringLiteral("meetingFrequency");
    static inline const QString kMeetingTime = QStringLiteral("meetingTime");

    void merge(const OnboardingExtraction &extraction);
    // The question is answered: it leaves the list.
    void answered(const QString &question);
    void setValue(int row, const QString &value);
    void setConfirmed(int row, bool confirmed);

    [[nodiscard]] const QList<OnboardingReviewRow> &rows() const { return m_rows; }
    [[nodiscard]] const QStringList &questions() const { return m_questions; }
    [[nodiscard]] bool isEmpty() const { return m_rows.isEmpty(); }
    // The confirmed rows as the profile saves them, a meeting row as its frequency and its time.
    [[nodiscard]] QList<std::pair<QString, QString>> confirmedFields() const;
    // The confirmed value of a key (the last row of it), empty when there is none.
    [[nodiscard]] QString confirmedValue(const QString &key) const;

private:
    void put(OnboardingReviewRow row);

    QList<OnboardingReviewRow> m_rows;
    QStringList m_questions;
};

} // namespace vexo
