#pragma once

#include "models/meeting_template_catalog.h"
#include "models/meeting_template_note.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoDesktopWorkspaceDialogPanel;
class VexoDialogRoute;

// Lets the user pick a template for a further set of minutes: the catalogue's categories in a
// rail, the chosen category's templates as cards, the ones this meeting already has marked and
// not choosable. Loads the catalogue on opening and on retry; nothing is cached. UI thread only.
class MeetingTemplateChooserDialog : public QWidget
{
    Q_OBJECT

public:
    // Must not throw; a thrown failure counts as a failed load.
    using CatalogLoader = std::function<QCoro::Task<MeetingTemplateCatalogResult>()>;
    // Completes with none when the note was submitted, or the text of the failure.
    using SelectionCallback = std::function<QCoro::Task<std::optional<QString>>(MeetingTemplateDefinition)>;

    struct Options
    {
        CatalogLoader loadTemplates;
        QSet<QString> usedTemplateIds;
        SelectionCallback onSelected;
    };

    MeetingTemplateChooserDialog(Options options, QWidget *parent = nullptr);
    ~MeetingTemplateChooserDialog() override;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool submitting() const { return m_submitting; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_error; }
    // The category shown: the chosen one when the catalogue has it, else the first.
    [[nodiscard]] QString effectiveCategory() const;
    void selectCategory(const QString &key);
    void chooseTemplate(const MeetingTemplateDefinition &definition);
    void reload();

    // A card's title line, in multiples of the body font size.
    static constexpr double titleLineFactor = 1.4;
    // Room for the inset above and below, a title line, the gap and two description lines.
    [[nodiscard]] static double cardHeight(double fontSize, double lineHeight, double cardInset, double relatedGap);

signals:
    void submittingChanged(bool submitting);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    [[nodiscard]] QWidget *buildCatalogBody(QWidget *parent);
    [[nodiscard]] QWidget *buildErrorBody(QWidget *parent);
    void placeOverlay();

    Options m_options;
    QString m_categoryId = MeetingTemplateCatalog::recommendedKey;
    // What the last catalogue body showed, so the next one animates from it.
    std::optional<QString> m_shownCategory;
    std::optional<bool> m_shownSubmitting;
    bool m_submitting = false;
    bool m_loading = true;
    std::optional<MeetingTemplateCatalog> m_catalog;
    std::optional<QString> m_error;
    quint64 m_loadGeneration = 0;
    QWidget *m_body = nullptr;
    QWidget *m_overlay = nullptr;
};

struct MeetingTemplateChooserOptions
{
    QSet<QString> usedTemplateIds;
    MeetingTemplateChooserDialog::CatalogLoader loadTemplates;
    // The page's submission; none closes the chooser, a text is shown and keeps it open.
    MeetingTemplateChooserDialog::SelectionCallback onTemplateChosen;
};

// Opens the chooser in the wide workspace dialog; onClosed runs when it closes, however.
VexoDialogRoute *showMeetingTemplateChooserDialog(QWidget *context, MeetingTemplateChooserOptions options,
    std::function<void()> onClosed = {});

// The page's entry for a new template note: the limit notice when the meeting holds as many
// notes as it may, otherwise the chooser with the templates of its notes marked as used.
VexoDialogRoute *showMeetingTemplateChooserOrLimit(QWidget *context, const QList<MeetingTemplateNote> &notes,
    MeetingTemplateChooserDialog::CatalogLoader loadTemplates, MeetingTemplateChooserDialog::SelectionCallback onTemplateChosen,
    std::function<void()> onClosed = {});

} // namespace vexo
