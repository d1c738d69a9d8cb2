/*
 * Lets the user pick a meeting template: it loads a catalogue, shows the categories in a rail
 * beside a two-column grid of cards, and hands the picked template to a callback. State changes
 * end in rebuild, which discards the body and makes a new one from m_loading, m_error, m_catalog
 * and m_submitting. While a submission runs, reload, selectCategory and chooseTemplate return at
 * once and an overlay covers the body. The functions at the end put the chooser in a dialog route,
 * which closes once the callback reports no failure, or show the limit dialog in its place.
 */
#include "widgets/minutes/meeting_template_chooser_dialog.h"

#include "models/model_texts.h"
#include "services/minutes/meeting_template_note_rules.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_workspace_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_template_dialogs.h"
#include "widgets/minutes/minutes_dialog_close_guard.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vexo {

namespace {

constexpr int chooserRailWidth = 236;
constexpr int chooserChangeMs = 200;
// Used for a template that already has a note and, while a submission runs, for the whole grid.
constexpr double chooserDisabledOpacity = 0.5;

// The widgets are rebuilt on every change, so each one eases from the look its predecessor had.
QVariantAnimation *startChooserChange(QWidget *owner, const char *name, double from, double to,
    const std::function<void(double)> &apply)
{
    auto *animation = new QVariantAnimation(owner); // owned by owner, kept for the next look
    animation->setObjectName(QString::fromLatin1(name));
    animation->setDuration(chooserChangeMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [apply](const QVariant &value) { apply(value.toDouble()); });
    // Applied by hand so the widget has its starting look before the first tick. When from equals
    // to, the animation is not started and this call alone sets the look.
    apply(from);
    if (from != to)
        animation->start();
    return animation;
}

// A failed load or a thrown loader both read as no catalogue.
QCoro::Task<MeetingTemplateCatalogResult> loadChooserCatalogGuarded(MeetingTemplateChooserDialog::CatalogLoader loader)
{
    // The loader is a by-value parameter, so the coroutine frame keeps it alive while the load is
    // suspended, even if the dialog that passed it is destroyed.
    try {
        co_return co_await loader();
    } catch (const std::exception &error) {
        qWarning().noquote() << "[TemplateChooser] catalogue load threw:" << error.what();
    } catch (...) {
        qWarning().noquote() << "[TemplateChooser] catalogue load threw";
    }
    // Both catches end here. reload counts a result without a catalogue as failed and falls back
    // on the standard text when there is no message.
    co_return MeetingTemplateCatalogResult {};
}

// A selection whose callback threw counts as failed without a text of its own.
QCoro::Task<std::optional<QString>> chooseTemplateGuarded(MeetingTemplateChooserDialog::SelectionCallback callback,
    MeetingTemplateDefinition definition)
{
    try {
        co_return co_await callback(std::move(definition));
    } catch (const std::exception &error) {
        qWarning().noquote() << "[TemplateChooser] selection threw:" << error.what();
    } catch (...) {
        qWarning().noquote() << "[TemplateChooser] selection threw";
    }
    // An empty string and not nullopt, because nullopt stands for success. chooseTemplate does not
    // look at the value; it needs the task to finish normally so that it can clear m_submitting.
    co_return QString();
}

// The page's submission as the chooser sees it: closes the chooser on success, shows the failure
// over it otherwise. Everything it needs is copied into the frame, which may outlive the dialog.
QCoro::Task<std::optional<QString>> submitChosenTemplate(MeetingTemplateChooserDialog::SelectionCallback chosen,
    QPointer<VexoDialogRoute> route, MeetingTemplateDefinition definition)
{
    // If chosen throws, the lines below are skipped: the route stays open and the exception
    // travels on to chooseTemplateGuarded, which logs it.
    const std::optional<QString> failure = co_await chosen(std::move(definition));
    // The route may have been closed or destroyed during the await, so both are checked here. Then
    // nullopt closes it, a text is shown as a toast, and an empty text leaves the chooser open
    // without a message.
    if (route && !route->isClosed()) {
        if (!failure)
            route->close();
        else if (!failure->isEmpty())
            showVexoToast(route, *failure);
    }
    co_return failure;
}

// A category in the rail; the chosen one sits on the soft accent.
class ChooserCategoryChip : public QWidget
{
public:
    // selected and wasSelected set the two ends of the ease: a newly chosen chip goes from 0 to 1,
    // the one left behind from 1 to 0, and a chip whose state did not change is drawn at its final
    // level at once. An empty onTap makes the chip inert.
    ChooserCategoryChip(const QString &label, bool selected, bool wasSelected, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        auto *row = new QHBoxLayout(this); // owned by this
        const int inset = static_cast<int>(vexoSpace(parent).insetControl());
        row->setContentsMargins(inset, inset, inset, inset);
        // A label longer than the rail is wide ("Recommended for this meeting") wraps rather than
        // being cut: the chip grows a line.
        auto *text = new VexoText(label,
            { VexoTextVariant::body, selected ? VexoTextTone::primary : VexoTextTone::secondary,
                selected ? VexoTextWeight::semibold : VexoTextWeight::regular },
            this);
        text->setObjectName(QStringLiteral("meeting-template-category-label"));
        text->setWordWrap(true);
        row->addWidget(text);
        setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        startChooserChange(this, "meeting-template-chip-change", wasSelected ? 1 : 0, selected ? 1 : 0, [this](double level) {
            m_level = level;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_level <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = vexo(this).actionAccentSoft.toQColor();
        // The level scales the colour's own alpha, so a soft accent with alpha 0.8 is drawn at 0.4
        // halfway through the ease.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * m_level));
        painter.setBrush(fill);
        const double radius = vexoShape(this).containerCard();
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and inside the chip, so a press that is dragged off before
        // letting go chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    double m_level = 0; // 0 plain, 1 on the soft accent
    std::function<void()> m_onTap;
};

// One template: name (with the "generated" tag when used) and two lines of description.
class ChooserTemplateCard : public QWidget
{
public:
    // used and disabled are separate: used greys the name, adds the tag and picks the subtle fill,
    // while disabled fades the card and drops its callback. buildCatalogBody passes a used
    // template as disabled too, but a running submission disables cards that are not used.
    ChooserTemplateCard(const MeetingTemplateDefinition &definition, bool used, bool disabled, bool wasDisabled,
        std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_used(used)
        , m_onTap(disabled ? std::function<void()>() : std::move(onTap))
    {
        const S texts = windowTexts(parent);
        const auto space = vexoSpace(parent);
        auto *column = new QVBoxLayout(this); // owned by this
        const int inset = static_cast<int>(space.insetCard());
        column->setContentsMargins(inset, inset, inset, inset);
        column->setSpacing(static_cast<int>(space.stackRelated()));
        auto *top = new QHBoxLayout;
        top->setSpacing(static_cast<int>(space.inlineTight()));
        // The title line is as tall as the card height allows for it, so the description keeps
        // room for its two lines.
        const VexoTextStyle &bodyStyle = vexoText(parent).bodyMedium;
        // Rounded up so the fixed height does not cut the line by a fraction of a pixel; a style
        // without a font size counts as 14.
        const int titleLine = static_cast<int>(std::ceil(bodyStyle.fontSize.value_or(14) * MeetingTemplateChooserDialog::titleLineFactor));
        auto *name = new VexoText(definition.displayName(),
            { VexoTextVariant::body, used ? VexoTextTone::secondary : VexoTextTone::primary, VexoTextWeight::semibold, {}, {}, 1, true }, this);
        name->setObjectName(QStringLiteral("meeting-template-card-name"));
        name->setFixedHeight(titleLine);
        top->addWidget(name, 1);
        if (used) {
            auto *tag = new VexoText(texts.meetingTemplateGenerated(), { VexoTextVariant::caption, VexoTextTone::tertiary }, this);
            tag->setObjectName(QStringLiteral("meeting-template-card-generated"));
            tag->setFixedHeight(titleLine);
            top->addWidget(tag);
        }
        column->addLayout(top);
        const QString description = definition.displayDescription();
        auto *body = new VexoText(description.isEmpty() ? texts.commonEmpty() : description,
            { VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular, {}, Qt::AlignLeft | Qt::AlignTop, 2, true }, this);
        body->setObjectName(QStringLiteral("meeting-template-card-description"));
        body->setWordWrap(true);
        column->addWidget(body, 1, Qt::AlignTop);
        // A card that stays disabled starts and ends at 0.5, so a rebuild does not make it flash
        // to full opacity first.
        startChooserChange(this, "meeting-template-card-change", wasDisabled ? chooserDisabledOpacity : 1,
            disabled ? chooserDisabledOpacity : 1, [this](double opacity) { setOpacity(opacity); });
        setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    [[nodiscard]] bool used() const { return m_used; }

private:
    // Fully opaque cards carry no effect, so they draw directly and get their shadow.
    void setOpacity(double opacity)
    {
        if (opacity >= 1) {
            // Passing null also deletes the installed effect, so the next fade finds none and
            // makes a new one.
            if (graphicsEffect())
                setGraphicsEffect(nullptr);
        } else {
            auto *fade = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
            if (!fade) {
                fade = new QGraphicsOpacityEffect(this); // owned by this
                setGraphicsEffect(fade);
            }
            fade->setOpacity(opacity);
        }
        if (parentWidget())
            parentWidget()->update(); // the grid's shadow follows
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = vexoShape(this).containerCard();
        painter.setPen(QPen(vexo(this).borderDefault.toQColor(), 1));
        painter.setBrush(m_used ? vexo(this).backgroundSubtle.toQColor() : vexo(this).backgroundSurface.toQColor());
        // Half a pixel inwards on each side keeps the 1 px border, which is centred on its path,
        // from being clipped at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    bool m_used;
    std::function<void()> m_onTap;
};

// The card grid; paints the raised cards' shadows under them.
class ChooserCardGrid : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // A widget cannot paint outside its own rectangle and Qt paints a parent before its children,
    // so the grid draws the shadows and they end up beneath the cards. Used cards and cards with
    // an opacity effect get none.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const double radius = vexoShape(this).containerCard();
        // The search relies on the grid's direct child widgets being cards and nothing else, as
        // buildCatalogBody sets it up: ChooserTemplateCard has no Q_OBJECT, so the match is made
        // on QWidget's meta object.
        for (const ChooserTemplateCard *card : findChildren<ChooserTemplateCard *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!card->used() && !card->graphicsEffect())
                m_shadows.paint(painter, QRectF(card->geometry()), radius, vexoEffects(this).card);
        }
    }

private:
    VexoShadowPainter m_shadows;
};

// Covers the body while loading or submitting: a veil, a spinner, and no input getting through.
class ChooserBusyOverlay : public QWidget
{
public:
    explicit ChooserBusyOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("meeting-template-chooser-overlay"));
        auto *column = new QVBoxLayout(this); // owned by this
        auto *spinner = new VexoSpinner(this);
        spinner->setColor(vexo(parent).actionAccent);
        column->addWidget(spinner, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor veil = vexo(this).backgroundElevated.toQColor();
        veil.setAlphaF(0.72f);
        painter.fillRect(rect(), veil);
    }
    // Qt hands a mouse event that a widget ignores to its parent. Accepting both press and release
    // ends them here, above the cards and chips.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

MeetingTemplateChooserDialog::MeetingTemplateChooserDialog(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("meeting-template-chooser"));
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    reload();
}

MeetingTemplateChooserDialog::~MeetingTemplateChooserDialog() = default;

double MeetingTemplateChooserDialog::cardHeight(double fontSize, double lineHeight, double cardInset, double relatedGap)
{
    // Two insets, the title line, the gap and two lines of description. With an inset of 16, font
    // size 14, line height 1.6, gap 8 and a title factor of, say, 1.5 this is 32 + 21 + 8 + 44.8 =
    // 105.8, which buildCatalogBody rounds up to 106.
    return 2 * cardInset + fontSize * titleLineFactor + relatedGap + 2 * fontSize * lineHeight;
}

// Gives the category to show without writing it back to m_categoryId. If "b" was picked and a
// reload brings only "a" and "c", the first one, "a", is shown; should a later load contain "b"
// again, the user's pick returns. Without a catalogue, or with one that has no categories, the
// stored key comes back as it is.
QString MeetingTemplateChooserDialog::effectiveCategory() const
{
    if (!m_catalog)
        return m_categoryId;
    const QList<MeetingTemplateCategory> categories = m_catalog->categories();
    for (const MeetingTemplateCategory &category : categories) {
        if (category.key == m_categoryId)
            return m_categoryId;
    }
    return categories.isEmpty() ? m_categoryId : categories.first().key;
}

void MeetingTemplateChooserDialog::selectCategory(const QString &key)
{
    if (m_submitting)
        return;
    m_categoryId = key;
    rebuild();
}

void MeetingTemplateChooserDialog::reload()
{
    if (m_submitting)
        return;
    // Each load takes the next number, and an answer with an older number is dropped. If load 1 is
    // still running when load 2 starts, its result finds 2 in m_loadGeneration and returns without
    // touching the busy state that load 2 still needs.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_error.reset();
    rebuild();
    if (!m_options.loadTemplates) {
        m_loading = false;
        m_error = windowTexts(this).meetingTemplateCatalogLoadFailed();
        rebuild();
        return;
    }
    QCoro::connect(loadChooserCatalogGuarded(m_options.loadTemplates), this, [this, generation](MeetingTemplateCatalogResult result) {
        if (generation != m_loadGeneration)
            return;
        m_loading = false;
        // A catalogue that arrives with a message that is not blank counts as failed too, and is
        // discarded in favour of the error body. A message of nothing but spaces does not spoil a
        // catalogue; without one it is replaced by the standard text.
        const bool failed = !result.catalog || (result.errorMessage && !result.errorMessage->trimmed().isEmpty());
        if (failed) {
            m_catalog.reset();
            const QString message = result.errorMessage.value_or(QString()).trimmed();
            m_error = message.isEmpty() ? windowTexts(this).meetingTemplateCatalogLoadFailed() : message;
        } else {
            m_catalog = std::move(result.catalog);
            m_error.reset();
        }
        rebuild();
    });
}

void MeetingTemplateChooserDialog::chooseTemplate(const MeetingTemplateDefinition &definition)
{
    // Checked here as well as in the cards, so the rules hold whichever way the call comes: one
    // submission at a time, none during a load, and no template that already has a note.
    if (m_submitting || m_loading || m_options.usedTemplateIds.contains(definition.id) || !m_options.onSelected)
        return;
    // Set before rebuild, which reads it to leave chips and cards without callbacks and to raise
    // the overlay.
    m_submitting = true;
    rebuild();
    emit submittingChanged(true);
    QPointer<MeetingTemplateChooserDialog> self(this);
    // definition may refer to the copy held by the tapped card's own callback. rebuild has merely
    // scheduled that card for deletion, so the reference is still good here, where it is copied
    // into the coroutine. The outcome is ignored because the callback itself deals with success
    // and failure; what is left is to undo the busy state.
    QCoro::connect(chooseTemplateGuarded(m_options.onSelected, definition), this, [self](const std::optional<QString> &) {
        if (!self)
            return;
        // Cleared and rebuilt before the signal, so listeners meet a chooser that already takes
        // input again.
        self->m_submitting = false;
        self->rebuild();
        emit self->submittingChanged(false);
    });
}

void MeetingTemplateChooserDialog::rebuild()
{
    // Often runs inside the mouse handler of a chip or card in this very body, so the old body is
    // hidden at once but deleted later; deleting it directly would destroy the widget whose
    // handler is still on the stack.
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
        m_body = nullptr;
    }
    // Loading comes first and shows an empty widget under the overlay, whatever was there before.
    // buildCatalogBody reads m_catalog unchecked; that holds because a finished load leaves either
    // m_error or m_catalog set.
    if (m_loading)
        m_body = new QWidget(this);
    else if (m_error)
        m_body = buildErrorBody(this);
    else
        m_body = buildCatalogBody(this);
    layout()->addWidget(m_body);
    m_body->show();
    if (m_loading || m_submitting) {
        if (!m_overlay)
            m_overlay = new ChooserBusyOverlay(this);
        placeOverlay();
        m_overlay->show();
        // The body was added after the overlay on later rebuilds and would lie on top of it, so
        // the overlay is raised each time.
        m_overlay->raise();
    } else if (m_overlay) {
        m_overlay->hide();
    }
}

// Needs m_error to be set, which rebuild checks before calling. The equal stretches above and
// below keep the message and the retry button in the middle.
QWidget *MeetingTemplateChooserDialog::buildErrorBody(QWidget *parent)
{
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("meeting-template-chooser-error"));
    auto *column = new QVBoxLayout(body);
    column->addStretch(1);
    auto *text = new VexoText(*m_error, { VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular, {}, Qt::AlignCenter }, body);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(static_cast<int>(vexoSpace(parent).stackRelated()));
    std::function<void()> onRetry;
    if (!m_submitting)
        onRetry = [this] { reload(); };
    auto *retry = new VexoButton(windowTexts(parent).commonRetry(), std::move(onRetry), { VexoButtonVariant::primary, VexoControlSize::xs }, body);
    retry->setObjectName(QStringLiteral("meeting-template-chooser-retry"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

QWidget *MeetingTemplateChooserDialog::buildCatalogBody(QWidget *parent)
{
    const S texts = windowTexts(parent);
    const auto space = vexoSpace(parent);
    const QString effective = effectiveCategory();
    auto *body = new QWidget(parent);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *rail = new QWidget(body);
    rail->setObjectName(QStringLiteral("meeting-template-chooser-rail"));
    rail->setFixedWidth(chooserRailWidth);
    auto *chips = new QVBoxLayout(rail);
    const int inset = static_cast<int>(space.insetCard());
    chips->setContentsMargins(inset, inset, inset, inset);
    chips->setSpacing(static_cast<int>(space.inlineTight()));
    for (const MeetingTemplateCategory &category : m_catalog->categories()) {
        std::function<void()> onTap;
        if (!m_submitting)
            onTap = [this, key = category.key] { selectCategory(key); };
        const bool selected = category.key == effective;
        // On the first build no category has been shown yet, so the chip starts in its final state
        // and nothing eases.
        const bool wasSelected = m_shownCategory ? category.key == *m_shownCategory : selected;
        auto *chip = new ChooserCategoryChip(modelLabelText(category.label, texts), selected, wasSelected, std::move(onTap), rail);
        chip->setObjectName(QStringLiteral("meeting-template-category-") + category.key);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    row->addWidget(rail);
    // Stored after the loop, which compares against the category of the previous body; stored any
    // earlier, it would make each chip start from its end state and the ease would be lost.
    m_shownCategory = effective;
    row->addWidget(new VexoDivider(Qt::Vertical, std::nullopt, body));

    const QList<MeetingTemplateDefinition> templates = m_catalog->templatesForCategory(effective);
    if (templates.isEmpty()) {
        auto *empty = new VexoText(texts.commonEmpty(), { VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular, {}, Qt::AlignCenter }, body);
        empty->setObjectName(QStringLiteral("meeting-template-chooser-empty"));
        row->addWidget(empty, 1);
        return body;
    }
    auto *scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("meeting-template-grid-") + effective);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *grid = new ChooserCardGrid(scroll);
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(inset, inset, inset, inset);
    cells->setSpacing(inset);
    const VexoTextStyle &bodyStyle = vexoText(parent).bodyMedium;
    // One height for all cards, worked out from the text style and not from the content, so rows
    // line up whether a description is empty or fills both lines. Missing style values count as 14
    // and 1.6.
    const int height = static_cast<int>(std::ceil(cardHeight(bodyStyle.fontSize.value_or(14), bodyStyle.height.value_or(1.6), space.insetCard(),
        space.stackRelated())));
    for (qsizetype i = 0; i < templates.size(); ++i) {
        const MeetingTemplateDefinition &definition = templates[i];
        const bool used = m_options.usedTemplateIds.contains(definition.id);
        // m_shownSubmitting is the state the last grid was built with. When a submission starts, a
        // free card was enabled and is now disabled, so it fades from 1 to 0.5, and back when it
        // ends; a used card stays at 0.5. The first grid has no predecessor and does not fade.
        const bool wasDisabled = m_shownSubmitting.value_or(m_submitting) || used;
        // The callback captures its own copy of the definition, since the list it comes from is
        // local and ends with this method.
        auto *card = new ChooserTemplateCard(definition, used, m_submitting || used, wasDisabled,
            [this, definition] { chooseTemplate(definition); }, grid);
        card->setObjectName(QStringLiteral("meeting-template-card-") + definition.id);
        card->setFixedHeight(height);
        // Filled row by row: the fifth template, i = 4, lands in row 2, column 0.
        cells->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    m_shownSubmitting = m_submitting;
    cells->setColumnStretch(0, 1);
    cells->setColumnStretch(1, 1);
    // The first row without cards takes the spare height, which keeps the cards at the top. Five
    // templates fill rows 0 to 2 and row (5 + 1) / 2 = 3 stretches; four fill rows 0 and 1, and
    // row 2 stretches.
    cells->setRowStretch(static_cast<int>((templates.size() + 1) / 2), 1);
    scroll->setWidget(grid);
    // The panel's surface shows through instead of the scroll area's own window colour.
    scroll->viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    row->addWidget(scroll, 1);
    return body;
}

void MeetingTemplateChooserDialog::placeOverlay()
{
    // The overlay is not in the layout, so it gets its geometry by hand, from rebuild and on each
    // resize. Before the first rebuild has made it there is nothing to place.
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

void MeetingTemplateChooserDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

VexoDialogRoute *showMeetingTemplateChooserDialog(QWidget *context, MeetingTemplateChooserOptions options, std::function<void()> onClosed)
{
    QPointer<QWidget> page(context);
    // The builder holds options by reference and moves its members out, so it has to run before
    // this function returns, and no more than once.
    return showVexoWorkspaceDialog(
        context,
        [&options, page](VexoDialogRoute *route) -> QWidget * {
            QPointer<VexoDialogRoute> guard(route);
            MeetingTemplateChooserDialog::Options dialog;
            dialog.loadTemplates = std::move(options.loadTemplates);
            dialog.usedTemplateIds = std::move(options.usedTemplateIds);
            // The lambda is not mutable, so chosen is copied into each submission and remains for
            // another try after a failure. The route is held through a QPointer because a
            // submission may outlast it.
            dialog.onSelected = [chosen = std::move(options.onTemplateChosen), guard](MeetingTemplateDefinition definition) {
                return submitChosenTemplate(chosen, guard, std::move(definition));
            };
            // Parented first so it reads the window's texts; the panel takes it over.
            auto *chooser = new MeetingTemplateChooserDialog(std::move(dialog), route);
            VexoDesktopWorkspaceDialogPanel::Options panel;
            panel.title = windowTexts(route).meetingTemplateChooserTitle();
            panel.body = chooser;
            panel.onClose = route->closer();
            auto *frame = new VexoDesktopWorkspaceDialogPanel(std::move(panel), route); // taken over by the route
            QPointer<MeetingTemplateChooserDialog> watched(chooser);
            // The predicate watches the chooser through a QPointer, so it answers false once the
            // chooser is gone and does not read a deleted widget.
            new MinutesDialogCloseGuard(route, [watched] { return watched && watched->submitting(); }); // owned by route
            // An empty callback takes the close button out of use for the length of a submission;
            // afterwards it gets a fresh closer from the route.
            QObject::connect(chooser, &MeetingTemplateChooserDialog::submittingChanged, frame, [frame, route](bool submitting) {
                if (VexoIconButton *close = frame->closeButton())
                    close->setOnPressed(submitting ? std::function<void()>() : route->closer());
            });
            return frame;
        },
        [onClosed = std::move(onClosed)](std::optional<QVariant>) {
            if (onClosed)
                onClosed();
        });
}

VexoDialogRoute *showMeetingTemplateChooserOrLimit(QWidget *context, const QList<MeetingTemplateNote> &notes,
    MeetingTemplateChooserDialog::CatalogLoader loadTemplates, MeetingTemplateChooserDialog::SelectionCallback onTemplateChosen,
    std::function<void()> onClosed)
{
    // Checked before anything else, so at the limit no catalogue is loaded and the loader and
    // selection callback are dropped. onClosed is passed on in both cases.
    if (meetingTemplateNoteLimitReached(notes))
        return showMeetingTemplateLimitDialog(context, std::move(onClosed));
    MeetingTemplateChooserOptions options;
    options.usedTemplateIds = usedMeetingTemplateIds(notes);
    options.loadTemplates = std::move(loadTemplates);
    options.onTemplateChosen = std::move(onTemplateChosen);
    return showMeetingTemplateChooserDialog(context, std::move(options), std::move(onClosed));
}

} // namespace vexo
