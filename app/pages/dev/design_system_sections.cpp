/*
 * Builds the body of one gallery category out of real widgets filled with sample text.
 * buildDesignSystemSection() looks up the category, showcases() picks the samples for its key, and
 * the result is stacked as header, badges, samples and inventory; a category without samples gets
 * a different section altogether. The small builders in between each return one fresh widget tree,
 * so two categories that use the same builder share no widgets. Nothing is kept between calls.
 * Texts, spacing and most colours are read once while building, so a change of language, style or
 * brightness shows up only after the section is built again.
 */
#include "design_system_sections.h"

#include "pages/dev/design_system_frame.h"
#include "pages/dev/design_system_taxonomy.h"
#include "pages/settings/settings_appearance_panel.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_header.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_inline_text_field.h"
#include "widgets/base/vexo_otp_field.h"
#include "widgets/base/vexo_search_field.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_drawer.h"
#include "widgets/base/vexo_menu.h"
#include "widgets/base/vexo_navigation_popup.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/vexo_translation_turn.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Takes the bare asset name, without folder or extension, and leaves the full path to VexoIcons.
// The names are plain ASCII literals, which fromLatin1 converts unchanged.
QString icon(const char *name) { return VexoIcons::assetPath(QString::fromLatin1(name)); }

// Stacks the items top to bottom in list order and takes them over from whatever parent they had.
// With a null parent the column itself is unowned, so the caller must hand it to another
// container.
QWidget *column(const QList<QWidget *> &items, int gap, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w); // owned by w
    // Layouts start with margins from the platform style; zeroing them keeps nested columns flush
    // with their surroundings, so the gap is the only space added.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    for (QWidget *item : items) {
        item->setParent(w);
        l->addWidget(item);
    }
    return w;
}

// Both metrics come from the theme that applies to the given widget and are cut to whole pixels,
// as layouts take int spacing: 8.5 would become 8. Builders that make a parentless column still
// pass the real parent here, since the theme is found through it.
int related(QWidget *parent) { return int(vexoSpace(parent).stackRelated()); }
int control(QWidget *parent) { return int(vexoSpace(parent).insetControl()); }

// Uses the control inset for both spacing arguments, so samples laid out this way share one rhythm
// across the gallery.
QWidget *wrap(const QList<QWidget *> &items, QWidget *parent)
{
    return ds::wrapRow(items, control(parent), control(parent), parent);
}

// An empty title falls back to the general live title. showcases() passes an empty one each time,
// so its samples all carry the same heading and caption.
QWidget *live(const QString &title, QWidget *content, const S &s, QWidget *parent)
{
    return ds::showcase(title.isEmpty() ? s.devDsLiveTitle() : title, s.devDsLiveCaption(), content, parent);
}

// ---- the product's components ----

QWidget *buttons(const S &s, QWidget *parent)
{
    // The variants come first, then the special states, in the order they appear in the row. The
    // handlers are no-op lambdas: they count as set, so the buttons have something to call, but a
    // click changes nothing in the app.
    QList<QWidget *> items;
    const std::pair<QString, VexoButtonVariant> list[] = {
        {s.commonSave(), VexoButtonVariant::primary},   {s.commonConfirm(), VexoButtonVariant::accent},
        {s.commonCancel(), VexoButtonVariant::secondary}, {s.commonMore(), VexoButtonVariant::ghost},
        {s.commonDelete(), VexoButtonVariant::danger},  {s.commonDone(), VexoButtonVariant::confirm}};
    for (const auto &[label, variant] : list)
        items << new VexoButton(label, [] {}, {.variant = variant});
    // An empty std::function tests false, unlike the no-op lambdas around it. Putting [] {} here
    // would lose the sample of a button that has no handler.
    items << new VexoButton(s.commonSave(), std::function<void()>(), {});
    items << new VexoButton(s.commonSave(), [] {}, {.loading = true});
    items << new VexoIconButton(icon("settings"), s.shellSettings(), [] {}, VexoIconButton::Options{});
    items << new VexoIconButton(icon("mic"), s.voiceSheetStart(), [] {}, VexoIconButton::Options{.selected = true});
    items << new VexoTextLink(s.commonMore(), [] {}, VexoTextLink::Options{});
    return wrap(items, parent);
}

QWidget *fields(const S &s, QWidget *parent)
{
    // The first field shows a label with a hint, the second a hint with an error and no label, so
    // the two together cover the normal and the failing look.
    return column({new VexoTextField({.label = s.devDsSampleMeetingTitle(), .hintText = s.devDsSampleMeetingHint()}),
                   new VexoTextField({.hintText = s.devDsSampleMeetingTitle(), .errorText = s.devDsSampleEmailError()})},
                  related(parent), parent);
}

// Label-and-value rows inside one outlined card, the last one read-only.
QWidget *inlineFields(const S &s)
{
    // The card starts without a parent and is taken over by the column in inputs(). Its margins
    // are zero so that the divider between the rows can run from edge to edge.
    auto *card = new VexoSurface({VexoSurfaceVariant::outline, QMargins(0, 0, 0, 0)});
    auto *rows = new QWidget;
    auto *l = new QVBoxLayout(rows); // owned by rows
    l->setContentsMargins(0, 0, 0, 0);
    // No spacing, as the divider alone separates the two rows; a gap here would detach it from
    // them.
    l->setSpacing(0);
    l->addWidget(new VexoInlineTextField(s.devDsSampleMeetingTitle(), s.devDsSampleMeetingHint(), true));
    l->addWidget(new VexoDivider());
    l->addWidget(new VexoInlineTextField(s.devDsSampleMeetingTitle(), s.devDsSampleEmailError(), false));
    // The rows are filled first and only then handed to the card; until this call nothing owns
    // them.
    card->setChild(rows);
    return card;
}

QWidget *inputs(const S &s, QWidget *parent)
{
    // Several of these options are filled by position rather than by name, so reordering the
    // fields of those structs would silently change the samples wherever the types still fit.
    return column({new VexoTextField({.label = s.devDsSampleMeetingTitle(), .hintText = s.devDsSampleMeetingHint()}),
                   new VexoSearchField(s.devDsSampleMeetingHint(), VexoTextFieldSize::standard, VexoTextFieldShape::standard, true),
                   new VexoTextArea({s.devDsSampleMeetingTitle(), s.devDsSampleSummaryDetail(), 3}),
                   new VexoOtpField(VexoOtpField::Options{QStringLiteral("4821"), 6, std::nullopt, false, false},
                                    std::function<void(const QString &)>()),
                   inlineFields(s)},
                  related(parent), parent);
}

QWidget *toggles(const S &s, QWidget *parent)
{
    // Each control appears once on and once off. The handlers take the new value and drop it, so
    // nothing outside the control learns of a click.
    return wrap({new VexoCheckbox({.value = true, .label = s.commonAll()}, std::function<void(bool)>([](bool) {})),
                 new VexoCheckbox({.value = false, .label = s.commonAll()}, std::function<void(bool)>([](bool) {})),
                 new VexoSwitch({.value = true, .label = s.settingsMenuNotifications()}, std::function<void(bool)>([](bool) {})),
                 new VexoSwitch({.value = false, .label = s.settingsMenuNotifications()}, std::function<void(bool)>([](bool) {}))},
                parent);
}

QWidget *choices(const S &s, QWidget *parent)
{
    // The segments are identified by the values 0, 1 and 2, not by their labels. QVariant(1)
    // equals the value of the week segment, so week is the selected one; renumbering the segments
    // means changing this value too.
    auto *segments = new VexoSegmentedControl(QList<VexoSegmentedControl::Segment>{{0, s.calendarViewDay()},
                                                                               {1, s.calendarViewWeek()},
                                                                               {2, s.calendarViewMonth()}},
                                              QVariant(1), VexoSegmentedSize::compact, [](const QVariant &) {});
    // One chip per case: selected, plain, soft, and one with an empty handler in place of a no-op.
    // The segmented control goes into the same wrapping row as the last item.
    return wrap({new VexoChip(s.commonAll(), [] {}, VexoChip::Options{.selected = true}),
                 new VexoChip(s.calendarViewWeek(), [] {}, VexoChip::Options{}),
                 new VexoChip(s.calendarViewMonth(), [] {}, VexoChip::Options{.appearance = VexoChipAppearance::soft}),
                 new VexoChip(s.calendarViewDay(), std::function<void()>(), VexoChip::Options{}), segments},
                parent);
}

QWidget *avatars(const S &s, QWidget *parent)
{
    QList<QWidget *> items;
    // Takes the first UTF-16 unit of the sample name, which is a whole letter for ordinary Latin
    // or CJK names. An empty name gives an empty initial.
    const QString initial = s.devDsSamplePerson().left(1);
    // Tone is the outer loop and size the inner, so the nine avatars read as three groups: brand
    // small, medium, large, then neutral, then soft.
    for (const VexoAvatarTone tone : {VexoAvatarTone::brand, VexoAvatarTone::neutral, VexoAvatarTone::soft}) {
        for (const VexoAvatarSize size : {VexoAvatarSize::sm, VexoAvatarSize::md, VexoAvatarSize::lg})
            items << new VexoAvatar({initial, size, tone});
    }
    return wrap(items, parent);
}

QWidget *badges(const S &s, QWidget *parent)
{
    QList<QWidget *> items;
    // The pending text stands in for two tones, accent and warning, so the label alone does not
    // tell which badge is meant; the tone beside it does.
    const std::pair<QString, VexoTone> list[] = {{s.calendarStatusDisconnected(), VexoTone::neutral},
                                                 {s.devDsSamplePending(), VexoTone::accent},
                                                 {s.devDsSampleSynced(), VexoTone::success},
                                                 {s.devDsSamplePending(), VexoTone::warning},
                                                 {s.devDsSampleFailed(), VexoTone::danger}};
    for (const auto &[label, tone] : list)
        items << new VexoBadge(label, tone);
    // A list of its own because dots take a status type and not a VexoTone. It has four entries
    // against five badges, with nothing to match the accent badge.
    const std::pair<QString, VexoStatusDotStatus> dots[] = {{s.calendarStatusDisconnected(), VexoStatusDotStatus::inactive},
                                                            {s.devDsSampleSynced(), VexoStatusDotStatus::success},
                                                            {s.devDsSamplePending(), VexoStatusDotStatus::warning},
                                                            {s.devDsSampleFailed(), VexoStatusDotStatus::danger}};
    for (const auto &[label, status] : dots)
        items << new VexoStatusDot({label, status, true});
    items << new VexoStatusGlyph({icon("check"), VexoTone::success, true, s.devDsSampleSynced()});
    items << new VexoStatusGlyph({icon("warning"), VexoTone::warning, true});
    items << new VexoSpinner();
    return wrap(items, parent);
}

QWidget *progress(const S &s, QWidget *parent)
{
    // The amounts are fractions of a whole, 1.0 being complete, so 0.82 is a bar at 82 percent.
    // Each bar has a different tone, which shows that the tone is chosen by the caller along with
    // the amount.
    return column({new VexoProgress({0.456, s.devDsSampleUpload(), VexoProgressTone::accent}),
                   new VexoProgress({1.0, s.devDsSampleTranscribed(), VexoProgressTone::success}),
                   new VexoProgress({0.82, s.devDsSampleStorage(), VexoProgressTone::warning})},
                  related(parent), parent);
}

QWidget *feedback(const S &s, QWidget *parent)
{
    // Made ahead of the column because the banner takes it as a separate widget argument, next to
    // its options.
    auto *action = new VexoButton(s.commonMore(), [] {}, {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs});
    // The two toasts mark the extremes: one with neither tone, icon, action label nor handler, the
    // other with all of them. The inline alert reuses the banner's options type but gets no action
    // widget.
    return column({new VexoBanner({s.devDsSampleSummaryReady(), s.devDsSampleSummaryDetail(), VexoTone::success, icon("check")},
                                  action),
                   new VexoInlineAlert(VexoBanner::Options{s.devDsSampleSyncDelay(), std::nullopt, VexoTone::warning}, nullptr),
                   new VexoStatusStrip({.message = s.devDsSampleUploadFailed(), .actionLabel = s.commonRetry()}),
                   new VexoToast(s.devDsSampleLinkCopied(), std::nullopt, QString(), QString(), std::function<void()>()),
                   new VexoToast(s.devDsSampleUploadFailed(), VexoTone::danger, icon("close"), s.commonRetry(), [] {})},
                  related(parent), parent);
}

QWidget *emptyAndLoading(const S &s, QWidget *parent)
{
    // Built without a parent, since the wrapping row below takes the column over. The spacing
    // still has to be read from the real parent.
    auto *skeletons = column({new VexoSkeleton(VexoSkeleton::Options{}), new VexoSkeleton(VexoSkeleton::Options{.width = 220.0})}, related(parent), nullptr);
    // Gives the placeholders a definite width inside the wrapping row. The second skeleton asks
    // for 220, which is 40 less than the column, so the pair looks like uneven lines of text.
    skeletons->setFixedWidth(260);
    return wrap({new VexoEmptyState({.icon = icon("doc"), .title = s.devDsSampleEmptyTitle(),
                                     .description = s.devDsSampleEmptyDetail()},
                                    new VexoButton(s.voiceSheetStart(), [] {}, {.size = VexoControlSize::xs})),
                 skeletons},
                parent);
}

QWidget *dialogPanel(const S &s, QWidget *parent)
{
    // The panel is placed in the page like any other widget instead of being opened as a window,
    // so it blocks nothing, and its close and action handlers do nothing.
    VexoDesktopDialogPanel::Options o;
    o.title = s.devDsSampleDeleteMeeting();
    o.message = s.devDsSampleDeleteDetail();
    o.onClose = [] {};
    o.primaryAction = VexoDesktopDialogAction{s.commonDelete(), [] {}, VexoButtonVariant::danger};
    o.secondaryAction = VexoDesktopDialogAction{s.commonCancel(), [] {}, VexoButtonVariant::secondary};
    o.width = VexoDesktopDialogWidth::compact;
    // The options are moved into the panel, so o must not be read after this line.
    return new VexoDesktopDialogPanel(std::move(o), parent);
}

QWidget *surfaces(const S &s, QWidget *parent)
{
    QList<QWidget *> items;
    // One surface per variant with the same content and the same options, so that the variant is
    // the only thing that differs between them.
    for (const VexoSurfaceVariant variant :
         {VexoSurfaceVariant::card, VexoSurfaceVariant::subtle, VexoSurfaceVariant::elevated, VexoSurfaceVariant::outline}) {
        auto *surface = new VexoSurface({.variant = variant, .shadowMargin = 12});
        surface->setChild(new VexoText(s.devDsCatLayoutTitle(), {VexoTextVariant::label}));
        // A short label alone would leave the surfaces tiny; the common minimum gives them an area
        // large enough for background, border and shadow to be compared.
        surface->setMinimumSize(150, 84);
        items << surface;
    }
    return column({wrap(items, parent), new VexoDivider(), new VexoSectionLabel(s.devDsCatLayoutSubtitle())},
                  related(parent), parent);
}

QWidget *headers(const S &s, QWidget *parent)
{
    // The two kinds of header are stacked with a divider between them, so that it stays clear
    // where one ends and the other begins.
    return column({new VexoHeader(s.settingsMenuAccountSecurity(), s.devDsCatSettingsSubtitle()), new VexoDivider(),
                   new VexoPageHeader({s.shellNewRecentChat(), QStringLiteral("GPT"), icon("chat-bubble"), icon("chevron-down")})},
                  related(parent), parent);
}

QWidget *people(const S &s, QWidget *parent)
{
    // The rows are stacked with a gap of 0, as in a real list, and the first one's own divider
    // separates them. The second shows the selected state with a brand avatar and has no trailing
    // text.
    return column({new VexoCompactContactRow({.name = s.devDsSamplePerson(), .detail = s.devDsSampleRole(),
                                              .trailing = s.devDsSampleSynced(), .showDivider = true},
                                             [] {}, nullptr),
                   new VexoCompactContactRow({.name = s.devDsSamplePerson(), .avatarTone = VexoAvatarTone::brand,
                                              .detail = s.devDsSampleRole(), .selected = true},
                                             [] {}, nullptr)},
                  0, parent);
}

QWidget *translation(const S &s, QWidget *parent)
{
    // The accent is read from the parent's theme here and passed on as a plain colour, so this
    // value belongs to the style and brightness in force during the build.
    return new VexoTranslationTurn(s.devDsSamplePerson(), s.devDsSampleSummaryReady(), s.devDsSampleSummaryDetail(),
                                   s.devDsSampleTranscribed(), vexo(parent).actionAccent, parent);
}

QWidget *actionGroup(const S &s, QWidget *parent)
{
    return new VexoDesktopActionGroup({.primaryLabel = s.commonSave(), .onPrimary = [] {},
                                       .secondaryLabel = s.commonCancel(), .onSecondary = [] {}},
                                      parent);
}

// Returns a row without a parent; the caller has to place it in a menu or layout, which then owns
// it. Only the sign-out rows ask for the destructive look.
VexoMainNavigationPopupMenuItem *navRow(const QString &label, const char *iconName, bool destructive = false)
{
    VexoMainNavigationPopupMenuItem::Options o;
    o.label = label;
    o.onTap = [] {};
    o.iconAsset = icon(iconName);
    o.destructive = destructive;
    return new VexoMainNavigationPopupMenuItem(o);
}

QWidget *menus(const S &s, QWidget *parent)
{
    // Shows similar content in two forms: VexoMenu receives the list of entries, while the popup
    // panel further down receives one finished widget. Both get the width 240, so they can be
    // compared side by side.
    auto *menu = new VexoMenu({navRow(s.shellSubscription(), "skills-star"), new VexoMainNavigationPopupDivider(),
                               navRow(s.shellSettings(), "settings"), navRow(s.shellSignOut(), "sign-out", true)},
                              240);
    auto *panelColumn = new QWidget;
    auto *cl = new QVBoxLayout(panelColumn); // owned by panelColumn
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(4);
    // This row carries an avatar as its leading widget in place of an icon and sets no tap
    // handler, which is why it is not made through navRow().
    VexoMainNavigationPopupMenuItem::Options profile;
    profile.label = s.devDsSamplePerson();
    profile.leading = new VexoAvatar({s.devDsSamplePerson().left(1), VexoAvatarSize::sm, VexoAvatarTone::brand});
    cl->addWidget(new VexoMainNavigationPopupMenuItem(profile, panelColumn));
    cl->addWidget(new VexoMainNavigationPopupDivider(panelColumn));
    cl->addWidget(new VexoMainNavigationPopupStatRow(s.devDsSampleStorage(), QStringLiteral("12%"), panelColumn));
    // navRow() gives no parent, unlike the rows above that name panelColumn; adding them to its
    // layout makes them its children all the same.
    cl->addWidget(navRow(s.shellSettings(), "settings"));
    cl->addWidget(navRow(s.shellSignOut(), "sign-out", true));
    return wrap({menu, new VexoMainNavigationPopupPanel(panelColumn, 240)}, parent);
}

QWidget *singleSelect(const S &s, QWidget *parent)
{
    // Zero margins let the list entries reach the card's border, so the list decides its own
    // insets.
    auto *card = new VexoSurface({VexoSurfaceVariant::outline, QMargins(0, 0, 0, 0), std::nullopt, true}, parent);
    // The string "en" refers to an entry by its key, not its label, so it must stay equal to one
    // of the keys in the list for a language to be shown as chosen.
    card->setChild(new VexoSingleSelectList({{QStringLiteral("zh"), s.meetingTranslationLangZh()},
                                             {QStringLiteral("en"), s.meetingTranslationLangEn()},
                                             {QStringLiteral("ja"), s.meetingTranslationLangJa()},
                                             {QStringLiteral("ko"), s.meetingTranslationLangKo(), std::nullopt, true}},
                                            QStringLiteral("en"), [](const QVariant &) {}, s.devDsCatSelectionTitle()));
    // Stops the list from stretching over the full width of a wide window; in a narrower one it
    // can still shrink.
    card->setMaximumWidth(420);
    return card;
}

QWidget *waveforms(QWidget *parent)
{
    // The row is made before its content because the levels object needs it as a parent. Its
    // layout follows only at the end, once the waveforms exist.
    auto *row = new QWidget(parent);
    auto *levels = new VoiceprintLevels(row); // owned by row
    // The 17 readings go in one at a time, oldest first, through the same helper for each, and
    // before any waveform is made. The motion mode is the same as the one given to the waveforms
    // below; change both together.
    for (const double v : {5.0, 20.0, 45.0, 70.0, 90.0, 60.0, 35.0, 55.0, 80.0, 100.0, 75.0, 40.0, 25.0, 50.0, 30.0, 12.0, 4.0})
        pushVoiceprintVolumeSample(*levels, v, VexoVoiceprintMotionMode::scrollLeft);
    QList<QWidget *> items;
    const std::pair<VexoVoiceprintWaveformState, VexoVoiceprintTone> samples[] = {
        {VexoVoiceprintWaveformState::idle, VexoVoiceprintTone::standard},
        {VexoVoiceprintWaveformState::recording, VexoVoiceprintTone::standard},
        {VexoVoiceprintWaveformState::recording, VexoVoiceprintTone::accent},
        {VexoVoiceprintWaveformState::ambient, VexoVoiceprintTone::standard},
        {VexoVoiceprintWaveformState::previewing, VexoVoiceprintTone::accent}};
    // The idle sample gets no levels at all. The other four share the one object, so a further
    // reading pushed into it would concern all of them.
    for (const auto &[state, tone] : samples)
        items << new VexoVoiceprintWaveform(state, tone, state == VexoVoiceprintWaveformState::idle ? nullptr : levels,
                                            VexoVoiceprintMotionMode::scrollLeft);
    auto *l = new QHBoxLayout(row); // owned by row
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(control(parent));
    for (QWidget *item : items)
        l->addWidget(item);
    // Takes up the spare width, so the waveforms stay together at the left instead of spreading
    // out.
    l->addStretch(1);
    return row;
}

QWidget *drawer(const S &s, QWidget *parent)
{
    auto *list = column({new VexoText(s.devDsSampleSummaryReady(), {.variant = VexoTextVariant::body}),
                         new VexoText(s.devDsSampleSyncDelay(), {.variant = VexoTextVariant::body}),
                         new VexoText(s.devDsSampleUpload(), {.variant = VexoTextVariant::body})},
                        4, nullptr);
    // The cast holds because column() installs a QVBoxLayout, which is a QBoxLayout; giving
    // column() another kind of layout would break this line. The stretch pushes the three texts to
    // the top of the drawer.
    static_cast<QBoxLayout *>(list->layout())->addStretch(1);
    VexoDrawer::Options o;
    // Set in the options so that the drawer is open from construction, with no call needed to open
    // it.
    o.open = true;
    o.title = s.devDsCatWorkspacesTitle();
    o.child = list;
    o.onClose = [] {};
    auto *d = new VexoDrawer(o, parent);
    // A fixed size keeps the drawer a small sample inside its showcase rather than letting it grow
    // with the page.
    d->setFixedSize(360, 220);
    return d;
}

// ---- foundations ----

// A colour chip with its hex value.
class Swatch : public QWidget
{
public:
    // Keeps the shown colour apart from the theme: the colour is whatever the caller passes, while
    // border and corner radius follow the place where the swatch sits.
    Swatch(const QString &name, VexoColor color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        auto *l = new QVBoxLayout(this); // owned by this
        // The top 40 pixels are kept free for the chip that paintEvent() draws down to about 35,
        // which leaves some 5 pixels above the name. Changing the chip's height means changing
        // this margin as well.
        l->setContentsMargins(0, 40, 0, 0);
        l->setSpacing(0);
        l->addWidget(new VexoText(name, {.variant = VexoTextVariant::micro, .tone = VexoTextTone::secondary, .maxLines = 1,
                                         .ellipsis = true}, this));
        // The mask keeps the low 24 bits, dropping the alpha byte, and the number is padded to six
        // hex digits: 0xFF0A1B2C gives "#0A1B2C" and 0xFF0000FF gives "#0000FF". A translucent
        // colour therefore shows the same text as its opaque form.
        l->addWidget(new VexoMonoLabel(QStringLiteral("#%1").arg(color.argb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper(),
                                       VexoTextTone::meta, VexoTextWeight::regular, std::nullopt, this));
        // One width for all swatches makes wrapped rows line up as a grid. Names too long for it
        // are cut with an ellipsis on their single line.
        setFixedWidth(112);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border colour is looked up at each paint from the theme around the swatch, not from
        // the theme whose colour is shown. Swatches of the dark palette on a light page thus have
        // the light page's border.
        p.setPen(QPen(vexo(this).borderDefault.toQColor(), 1));
        p.setBrush(m_color.toQColor());
        const double radius = vexoShape(this).containerCompact();
        // The half-pixel offset puts the 1 pixel pen exactly on whole pixels: at a width of 112
        // the outline runs from 0.5 to 111.5, so its strokes cover the first and last pixel
        // columns and stay sharp.
        p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, 34), radius, radius);
    }

private:
    // Held by value, because the themes built in colors() are locals that are gone long before the
    // swatch is painted.
    VexoColor m_color;
};

// Returns the swatches without a parent; the caller must pass them to a container such as wrap().
// The role names are identifiers and are not translated.
QList<QWidget *> swatchesOf(const VexoColors &c)
{
    const std::pair<const char *, VexoColor> roles[] = {
        {"background.canvas", c.backgroundCanvas}, {"background.chrome", c.backgroundChrome},
        {"background.elevated", c.backgroundElevated}, {"background.subtle", c.backgroundSubtle},
        {"text.primary", c.textPrimary}, {"text.secondary", c.textSecondary}, {"border.default", c.borderDefault},
        {"action.primary", c.actionPrimary}, {"action.accent", c.actionAccent}, {"action.accentSoft", c.actionAccentSoft},
        {"status.success", c.statusSuccess}, {"status.warning", c.statusWarning}, {"status.danger", c.statusDanger}};
    QList<QWidget *> out;
    for (const auto &[name, color] : roles)
        out << new Swatch(QString::fromLatin1(name), color, nullptr);
    return out;
}

// Gives two showcases for the chosen style, light and then dark, and a third that compares the
// accent colours of all styles.
QList<QWidget *> colors(VexoThemeStyle style, const VexoDesignStyleCatalog *catalog, const S &s, QWidget *parent)
{
    QList<QWidget *> out;
    for (const VexoBrightness b : {VexoBrightness::light, VexoBrightness::dark}) {
        // The theme is built afresh for each brightness instead of being read from the parent, so
        // both palettes appear whichever brightness the gallery is set to.
        const VexoThemeData theme = VexoTheme::build(b, style, catalog);
        const QString mode = b == VexoBrightness::dark ? s.settingsAppearanceDark() : s.settingsAppearanceLight();
        out << ds::showcase(SettingsAppearancePanel::styleLabel(s, style) + QStringLiteral(" · ") + mode, QString(),
                            wrap(swatchesOf(theme.colors), parent), parent);
    }
    QList<QWidget *> styles;
    // Each style becomes a small column with its light accent above its dark one. Both swatches
    // bear the style's name, so only their position tells the brightness.
    for (const VexoThemeStyle other : allVexoThemeStyles()) {
        const VexoColors light = VexoTheme::build(VexoBrightness::light, other, catalog).colors;
        const VexoColors dark = VexoTheme::build(VexoBrightness::dark, other, catalog).colors;
        const QString label = SettingsAppearancePanel::styleLabel(s, other);
        styles << column({new Swatch(label, light.actionAccent, nullptr), new Swatch(label, dark.actionAccent, nullptr)},
                         related(parent), nullptr);
    }
    out << ds::showcase(s.devDsCatColorsSubtitle(), QString(), wrap(styles, parent), parent);
    return out;
}

QWidget *typography(const S &s, QWidget *parent)
{
    QList<QWidget *> rows;
    const VexoTextVariant variants[] = {VexoTextVariant::display, VexoTextVariant::title, VexoTextVariant::titleSmall,
                                        VexoTextVariant::bodyLarge, VexoTextVariant::body, VexoTextVariant::nav,
                                        VexoTextVariant::label, VexoTextVariant::caption, VexoTextVariant::micro};
    for (const VexoTextVariant v : variants) {
        auto *row = new QWidget;
        auto *l = new QHBoxLayout(row); // owned by row
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(control(parent));
        auto *name = new VexoMonoLabel(textVariantName(v), VexoTextTone::meta, VexoTextWeight::medium, std::nullopt, row);
        // The fixed width makes the samples of all rows start at the same x, however long the
        // variant's name is.
        name->setFixedWidth(120);
        l->addWidget(name);
        // The added time puts digits and a colon into each sample, whatever the language of the
        // text. The stretch of 1 gives the sample all the width left by the name.
        l->addWidget(new VexoText(s.devDsSampleSummaryReady() + QStringLiteral(" 12:30"), {.variant = v}, row), 1);
        rows << row;
    }
    return column(rows, related(parent), parent);
}

// A name, a value and an optional sample bar of that length.
QWidget *scaleRow(const QString &name, double value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row); // owned by row
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(control(parent));
    auto *label = new VexoMonoLabel(name, VexoTextTone::secondary, VexoTextWeight::medium, std::nullopt, row);
    // Fixed widths for name and number turn separate rows into aligned columns, so the bars share
    // a starting edge and their lengths can be compared.
    label->setFixedWidth(200);
    l->addWidget(label);
    // The default number format drops needless decimals: 12.0 prints as "12" and 12.5 as "12.5".
    auto *number = new VexoMonoLabel(QString::number(value), VexoTextTone::meta, VexoTextWeight::regular, std::nullopt, row);
    number->setFixedWidth(48);
    l->addWidget(number);
    auto *bar = new QWidget(row);
    // Two pixels per unit, so a value of 16 gives a bar of 32. Values below 0.5 would come out as
    // 0 and are raised to 1, which leaves a visible mark even for zero.
    bar->setFixedSize(std::max(1, int(value * 2)), 8);
    // A plain child widget does not paint its palette background by itself; without this flag the
    // colour set below would not show.
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, vexo(parent).actionAccent.toQColor());
    bar->setPalette(pal);
    l->addWidget(bar);
    l->addStretch(1);
    return row;
}

QWidget *metrics(QWidget *parent)
{
    const VexoSpaceMetrics sp = vexoSpace(parent);
    const VexoShapeMetrics sh = vexoShape(parent);
    // The values come from the metrics of the parent's theme, so they are those of the style being
    // viewed. Spacing rows come first, then the shape radii.
    const std::pair<const char *, double> rows[] = {
        {"space.inline.tight", sp.inlineTight()}, {"space.stack.related", sp.stackRelated()},
        {"space.inset.control", sp.insetControl()}, {"space.inset.card", sp.insetCard()},
        {"space.page.gutter", sp.pageGutter()}, {"space.section.default", sp.sectionDefault()},
        {"space.section.spacious", sp.sectionSpacious()}, {"shape.control.default", sh.controlDefault()},
        {"shape.container.card", sh.containerCard()}, {"shape.overlay.dialog", sh.overlayDialog()}};
    QList<QWidget *> out;
    for (const auto &[name, value] : rows)
        out << scaleRow(QString::fromLatin1(name), value, parent);
    return column(out, related(parent), parent);
}

QWidget *icons(QWidget *parent)
{
    QList<QWidget *> out;
    // Each name serves both as the asset to load and as the caption under it, so an entry must
    // match an existing icon exactly.
    for (const char *name : {"back", "settings", "mic", "bell", "globe", "shield", "user", "search", "share", "trash",
                             "refresh", "check", "close", "warning", "info", "doc", "chat-bubble", "sliders",
                             "model-grid", "credit-card", "sign-out", "ellipsis", "chevron-down"}) {
        auto *cell = new QWidget;
        auto *l = new QVBoxLayout(cell); // owned by cell
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        auto *glyph = new VexoIcon(icon(name), cell);
        glyph->setFixedSize(24, 24);
        l->addWidget(glyph, 0, Qt::AlignHCenter);
        l->addWidget(new VexoMonoLabel(QString::fromLatin1(name), VexoTextTone::meta, VexoTextWeight::regular, std::nullopt,
                                       cell),
                     0, Qt::AlignHCenter);
        // Equal cell widths keep the icons in a regular grid when the row wraps, although the
        // captions differ in length.
        cell->setFixedWidth(88);
        out << cell;
    }
    return wrap(out, parent);
}

QWidget *overview(const S &s, QWidget *parent)
{
    QList<QWidget *> rows;
    // Groups follow the order of kDsGroups, and within a group the categories keep their taxonomy
    // order. A group with no category would still get its heading, with an empty line below.
    for (const DsGroup group : kDsGroups) {
        QStringList titles;
        for (const DsCategory &c : dsTaxonomy()) {
            if (c.group == group)
                titles << QString::fromLatin1(c.number) + QLatin1Char(' ') + (s.*c.title)();
        }
        auto *row = column({new VexoText(dsGroupLabel(group, s), {VexoTextVariant::label, VexoTextTone::primary,
                                                                  VexoTextWeight::semibold}),
                            new VexoText(titles.join(QStringLiteral(" · ")), {VexoTextVariant::caption, VexoTextTone::secondary})},
                           int(vexoSpace(parent).inlineTight()), nullptr);
        // Item 1 is the joined title line, as column() adds its items in list order. The cast
        // relies on that, so an item inserted before it needs a new index. Wrapping is needed
        // because a group's titles can exceed one line.
        static_cast<VexoText *>(row->layout()->itemAt(1)->widget())->setWordWrap(true);
        rows << row;
    }
    return column(rows, related(parent), parent);
}

// The live showcases of a category, by its key; none for a category the product has no components of.
QList<QWidget *> showcases(const QString &key, VexoThemeStyle style, const VexoDesignStyleCatalog *catalog, const S &s,
                           QWidget *parent)
{
    // The keys are compared exactly, including case. The builders run only inside the branch that
    // matches, so no widgets are made for the other categories.
    const auto is = [&key](const char *k) { return key == QLatin1String(k); };
    const auto one = [&](QWidget *content) { return QList<QWidget *>{live(QString(), content, s, parent)}; };
    if (is("overview"))
        return one(overview(s, parent));
    // Returned as it is, without one() or live(), because colors() already wraps its parts in
    // showcases with titles of their own. It is also the only branch that needs the style and the
    // catalog.
    if (is("colors"))
        return colors(style, catalog, s, parent);
    if (is("typography"))
        return one(typography(s, parent));
    if (is("metrics"))
        return one(metrics(parent));
    if (is("icons"))
        return one(icons(parent));
    if (is("controls"))
        return {live(QString(), buttons(s, parent), s, parent), live(QString(), fields(s, parent), s, parent),
                live(QString(), toggles(s, parent), s, parent), live(QString(), avatars(s, parent), s, parent)};
    if (is("layout"))
        return one(surfaces(s, parent));
    if (is("actions"))
        return {live(QString(), buttons(s, parent), s, parent), live(QString(), actionGroup(s, parent), s, parent)};
    // Several keys may share a branch when the same components serve them; each call still builds
    // its own set.
    if (is("inputs") || is("auth-onboarding"))
        return one(inputs(s, parent));
    if (is("selection"))
        return {live(QString(), toggles(s, parent), s, parent), live(QString(), choices(s, parent), s, parent),
                live(QString(), singleSelect(s, parent), s, parent)};
    if (is("status"))
        return {live(QString(), badges(s, parent), s, parent), live(QString(), progress(s, parent), s, parent),
                live(QString(), feedback(s, parent), s, parent), live(QString(), emptyAndLoading(s, parent), s, parent)};
    if (is("overlays"))
        return {live(QString(), dialogPanel(s, parent), s, parent), live(QString(), menus(s, parent), s, parent),
                live(QString(), feedback(s, parent), s, parent)};
    if (is("shell") || is("navigation") || is("detail"))
        return {live(QString(), headers(s, parent), s, parent), live(QString(), choices(s, parent), s, parent)};
    if (is("lists") || is("knowledge-people"))
        return {live(QString(), people(s, parent), s, parent), live(QString(), avatars(s, parent), s, parent)};
    if (is("workspaces"))
        return {live(QString(), surfaces(s, parent), s, parent), live(QString(), drawer(s, parent), s, parent)};
    if (is("conversation"))
        return one(translation(s, parent));
    if (is("recording"))
        return {live(QString(), waveforms(parent), s, parent), live(QString(), translation(s, parent), s, parent)};
    if (is("time-task") || is("resources-device"))
        return {live(QString(), progress(s, parent), s, parent), live(QString(), badges(s, parent), s, parent)};
    if (is("settings"))
        return {live(QString(), headers(s, parent), s, parent), live(QString(), toggles(s, parent), s, parent)};
    if (is("share-billing"))
        return {live(QString(), feedback(s, parent), s, parent), live(QString(), actionGroup(s, parent), s, parent)};
    // Reached by any key without a branch above. The empty list is a signal and not an error:
    // buildDesignSystemSection() answers it with the product category section, so a category newly
    // added to the taxonomy works before it has samples.
    return {};
}

} // namespace

QWidget *buildDesignSystemSection(const QString &key, VexoThemeStyle style, const VexoDesignStyleCatalog *catalog,
                                  const S &s, QWidget *parent)
{
    const DsCategory &category = dsCategoryByKey(key);
    // Uses the key of the category that was found, not the one asked for, so the samples always
    // belong to the same category as the header and the inventory.
    const QList<QWidget *> shown = showcases(QLatin1String(category.key), style, catalog, s, parent);
    // Checked before the header and badges are made; doing it later would leave those widgets as
    // stray children of the parent when the other section is returned.
    if (shown.isEmpty())
        return ds::productCategorySection(category, s, parent);
    QList<QWidget *> children{ds::sectionHeader(category, s, parent)};
    // Badges and inventory both describe the category's items, so they appear or stay away
    // together: the badges above the samples, the full list below them.
    if (!category.items.empty())
        children << ds::coverageBadges(category, s, parent);
    children << shown;
    if (!category.items.empty())
        children << ds::inventoryShowcase(category, s, parent);
    // The order of this list is the order on the page, which is why the pieces are appended in
    // sequence above.
    return ds::sectionBody(children, parent);
}

} // namespace vexo
