/*
 * Collects extracted fields into an editable list with one row per key, plus the questions still
 * open. Each extraction goes through merge, which folds a meeting's frequency into its time row
 * and hands the rows to put. The user's edits and ticks then change rows by index, and
 * confirmedFields turns the result back into key and value pairs, splitting the meeting row again.
 */
#include "services/onboarding/onboarding_extraction_review.h"

namespace vexo {

void OnboardingExtractionReview::put(OnboardingReviewRow row)
{
    for (OnboardingReviewRow &shown : m_rows) {
        if (shown.key == row.key) {
            // The whole row is replaced in place: it keeps its position, but an edited value, a
            // cleared tick and an earlier frequency are overwritten.
            shown = std::move(row);
            return;
        }
    }
    m_rows.append(std::move(row));
}

void OnboardingExtractionReview::merge(const OnboardingExtraction &extraction)
{
    // Both values are gathered before any row is built, because the two fields may come in either
    // order.
    QString frequency;
    QString time;
    for (const OnboardingExtractedField &field : extraction.fields) {
        if (field.key == kMeetingFrequency)
            frequency = field.value;
        else if (field.key == kMeetingTime)
            time = field.value;
    }
    // A frequency and a time said together are one meeting: one row, not two.
    const bool meeting = !frequency.isEmpty() && !time.isEmpty();
    for (const OnboardingExtractedField &field : extraction.fields) {
        if (meeting && field.key == kMeetingFrequency)
            continue;
        OnboardingReviewRow row{field.key, field.value, {}, true};
        if (meeting && field.key == kMeetingTime)
            row.frequency = frequency;
        put(std::move(row));
    }
    for (const QString &question : extraction.questions) {
        if (!m_questions.contains(question))
            m_questions.append(question);
    }
}

void OnboardingExtractionReview::answered(const QString &question)
{
    m_questions.removeAll(question);
}

void OnboardingExtractionReview::setValue(int row, const QString &value)
{
    // An index outside the list is ignored.
    if (row >= 0 && row < m_rows.size())
        m_rows[row].value = value;
}

void OnboardingExtractionReview::setConfirmed(int row, bool confirmed)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].confirmed = confirmed;
}

QList<std::pair<QString, QString>> OnboardingExtractionReview::confirmedFields() const
{
    QList<std::pair<QString, QString>> fields;
    for (const OnboardingReviewRow &row : m_rows) {
        const QString value = row.value.trimmed();
        // Blanking the time of a meeting row leaves out its frequency too, since both hang on this
        // one check.
        if (!row.confirmed || value.isEmpty())
            continue;
        if (!row.frequency.isEmpty())
            fields.append({kMeetingFrequency, row.frequency});
        fields.append({row.key, value});
    }
    return fields;
}

QString OnboardingExtractionReview::confirmedValue(const QString &key) const
{
    QString value;
    for (const OnboardingReviewRow &row : m_rows) {
        // The loop runs on after a match, so a later confirmed row would win, even with a blank
        // value.
        if (row.key == key && row.confirmed)
            value = row.value.trimmed();
    }
    return value;
}

} // namespace vexo
