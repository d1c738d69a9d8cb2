// Menus, tooltips, message boxes, file dialogs and the kit's dialogs that are open while their
// window switches theme or language show the new colours and words at once, on screen, not only
// when they next open.

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/qt_dialog_translations.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/business/camera_permission_dialog.h"
#include "widgets/chat/composer_attachment_menu.h"
#include "widgets/chat/connector_incomplete_permissions_dialog.h"
#include "services/recording/meeting_record_session.h"
#include "utils/display_format.h"
#include "widgets/record/meeting_record_dialog_prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vexo::open_popups_switch {
namespace {

int apart(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// What the screen shows of widget: its window's backing store, not a fresh rendering, so a popup
// that was never drawn again still shows its old colours.
QImage shownPixels(QWidget *widget)
{
    QWidget *top = widget->window();
    const QImage window = top->screen()->grabWindow(top->winId()).toImage();
    return window.copy(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()));
}

// The colour of an area's pixels that lies farthest from its ground: the ink of its glyphs.
QColor strongestInk(const QImage &image, const QColor &ground)
{
    QColor strongest = ground;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); apart(c, ground) > apart(strongest, ground))
                strongest = c;
    return strongest;
}

VexoThemeData classic(VexoBrightness brightness)
{
    return VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr);
}

// A window as the app shows one: a root with its language, theme and direction inside a plain
// top-level window (the engine's), and a button deep in a page that popups open from.
struct SwitchingWindow
{
    SwitchingWindow()
    {
        S::load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
        frame = std::make_unique<QWidget>();
        auto *fill = new QVBoxLayout(frame.get()); // owned by the frame
        fill->setContentsMargins(0, 0, 0, 0);
        root = new QWidget(frame.get());
        fill->addWidget(root);
        texts = new WindowTextsScope(root, facility); // owned by the root
        theme = new VexoThemeScope(root, classic(VexoBrightness::light));
        auto *layout = new QVBoxLayout(root); // owned by the root
        auto *page = new QWidget(root);
        layout->addWidget(page);
        auto *inner = new QVBoxLayout(page); // owned by the page
        owner = new QPushButton(QStringLiteral("open"), page);
        inner->addWidget(owner);
        frame->resize(900, 640);
        frame->show();
        QApplication::setActiveWindow(frame.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    ~SwitchingWindow()
    {
        QToolTip::hideText();
        frame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    [[nodiscard]] const VexoColors &colors() const { return theme->theme().colors; }
    [[nodiscard]] S s() const { return S::of(facility); }

    void switchTheme(VexoBrightness brightness) const
    {
        theme->setTheme(classic(brightness));
        QCoreApplication::processEvents();
    }

    // As the window's locale controller does: the catalogue, the direction, then the followers.
    void switchLanguage(const QString &language, const QString &country)
    {
        const InterfaceLocale locale = InterfaceLocale::fromSubtags(language, country);
        S::load(facility, locale);
        root->setLayoutDirection(layoutDirectionOf(locale));
        texts->notifyChanged();
        // Qt tells its own widgets of new translations through posted events.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    MessageFacility facility;
    std::unique_ptr<QWidget> frame;
    QWidget *root = nullptr;
    WindowTextsScope *texts = nullptr;
    VexoThemeScope *theme = nullptr;
    QPushButton *owner = nullptr;
    // What a question asked through them needs while it waits; gone only after the window.
    std::unique_ptr<MeetingRecordDialogPrompts> prompts;
};

// One kind of popup: how it opens from the owner button, the part of it that shows its theme,
// and how that part looks in a theme's colours.
struct PopupCase
{
    const char *name;
    std::function<QWidget *(SwitchingWindow &)> open;
    // Where the popup's ground lies in a popup of a size, and the colours of its ground and of
    // the text in its part that holds words.
    QPoint (*ground)(QSize);
    VexoColor VexoColors::*groundColor;
    VexoColor VexoColors::*inkColor;
    const char *wordsPart = nullptr; // the object name of the child holding them; the popup itself when none
};

QPoint leadingMiddle(QSize size) { return {2, size.height() / 2}; }
QPoint nearCorner(QSize) { return {2, 2}; }
QPoint alongTheTop(QSize) { return {40, 3}; }

QWidget *openMenu(SwitchingWindow &window)
{
    auto *menu = new QMenu(window.owner); // owned by the owner
    addWindowTextAction(menu, [](const S &s) { return s.msgCopy(); });
    menu->popup(window.owner->mapToGlobal(window.owner->rect().bottomLeft()));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    return menu;
}

// The tip Qt shows for widget's own tip text, once it is on screen.
QWidget *showTipOf(QWidget *widget)
{
    QToolTip::showText(widget->mapToGlobal(widget->rect().center()), widget->toolTip(), widget);
    QWidget *tip = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QObject *child : widget->children())
            if (child->inherits("QTipLabel") && static_cast<QWidget *>(child)->isVisible())
                tip = static_cast<QWidget *>(child);
        return tip != nullptr;
    }));
    return tip;
}

QWidget *openTooltip(SwitchingWindow &window)
{
    bindWindowTexts(window.owner, [owner = window.owner](const S &s) { owner->setToolTip(s.msgCopy()); });
    return showTipOf(window.owner);
}

// The composer's add button, as the chat page holds it.
QWidget *openComposerAddTip(SwitchingWindow &window)
{
    auto *menu = new ComposerAttachmentMenu({}, {}, window.owner->parentWidget()); // owned by the page
    window.owner->parentWidget()->layout()->addWidget(menu); // shown with the page
    QCoreApplication::processEvents();
    auto *button = menu->findChild<QWidget *>(QStringLiteral("chat-input-add-button"));
    EXPECT_NE(button, nullptr);
    return button ? showTipOf(button) : nullptr;
}

// Worded as the app words its own questions, with one of Qt's standard buttons beside.
QWidget *openMessageBox(SwitchingWindow &window, QWidget *parent)
{
    // The window's language for Qt's own texts, whichever window set them last.
    followQtTranslationsOf(window.owner);
    auto *box = new QMessageBox(parent); // owned by the parent
    box->setStandardButtons(QMessageBox::Cancel);
    bindWindowTexts(box, [box](const S &s) { box->setText(s.translationMicPermissionBody()); });
    box->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
    return box;
}

QWidget *openFileDialog(SwitchingWindow &window)
{
    // Given the page's top-level window, as a save dialog is.
    auto *dialog = new QFileDialog(window.owner->window()); // owned by the window
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return dialog;
}

QWidget *openConfirmation(SwitchingWindow &window)
{
    VexoDialogRoute *route = showVexoConfirmationDialog(
        window.owner,
        [](const S &s) { return VexoConfirmationTexts{s.shellSignOutTitle(), s.shellSignOutMessage(), s.shellSignOutConfirm(), {}}; },
        {}, {});
    EXPECT_NE(route, nullptr);
    QCoreApplication::processEvents();
    return route ? route->findChild<VexoDesktopDialogPanel *>() : nullptr;
}

// The panel of the question open over the window: the one the app asked last.
QWidget *openQuestion(SwitchingWindow &window)
{
    QCoreApplication::processEvents();
    VexoDesktopDialogPanel *panel = nullptr;
    for (VexoDialogRoute *route : window.frame->findChildren<VexoDialogRoute *>()) {
        if (route->isClosed())
            continue;
        // The panel itself, or held in a surface of the dialog's own.
        panel = qobject_cast<VexoDesktopDialogPanel *>(route->content());
        if (!panel && route->content())
            panel = route->content()->findChild<VexoDesktopDialogPanel *>();
    }
    EXPECT_NE(panel, nullptr);
    return panel;
}

// An awaited question keeps running once its task is let go; the dialog is what the test reads.
template<typename Flow> QWidget *askAndRead(SwitchingWindow &window, Flow flow)
{
    auto asking = flow(window.owner);
    Q_UNUSED(asking);
    return openQuestion(window);
}

// The recording's questions, asked over the window as a recording session asks them.
MeetingRecordDialogPrompts &recordingPrompts(SwitchingWindow &window)
{
    window.prompts = std::make_unique<MeetingRecordDialogPrompts>(window.owner);
    return *window.prompts;
}

// The words of an open question, each where the person reads it.
struct QuestionWords
{
    QString title;
    QString message;
    QString confirm;
    QString cancel;
};

void expectQuestion(QWidget *popup, const QuestionWords &words)
{
    auto *panel = qobject_cast<VexoDesktopDialogPanel *>(popup);
    ASSERT_NE(panel, nullptr);
    QStringList labels;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(words.title)) << words.title.toStdString() << " in " << labels.join(u'|').toStdString();
    EXPECT_TRUE(labels.contains(words.message)) << words.message.toStdString() << " in " << labels.join(u'|').toStdString();
    EXPECT_EQ(panel->primaryButton()->label(), words.confirm);
    if (words.cancel.isEmpty()) {
        EXPECT_EQ(panel->secondaryButton(), nullptr);
    } else {
        ASSERT_NE(panel->secondaryButton(), nullptr);
        EXPECT_EQ(panel->secondaryButton()->label(), words.cancel);
    }
    EXPECT_EQ(panel->accessibleName(), words.title);
}

// The words of an open dialog whose body holds its texts and buttons: the panel's title (it
// names the panel), each text where the person reads it, each button's label by its key, and
// the name of its close button (none when it has no close button).
void expectBodyWords(QWidget *popup, const QString &title, const QStringList &texts,
                     const std::vector<std::pair<const char *, QString>> &buttons, const QString &close)
{
    auto *panel = qobject_cast<VexoDesktopDialogPanel *>(popup);
    ASSERT_NE(panel, nullptr);
    QStringList labels;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        labels << label->text();
    for (const QString &text : texts)
        EXPECT_TRUE(labels.contains(text)) << text.toStdString() << " in " << labels.join(u'|').toStdString();
    EXPECT_EQ(panel->accessibleName(), title);
    for (const auto &[key, label] : buttons) {
        const auto *button = panel->findChild<VexoButton *>(QString::fromLatin1(key));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_EQ(button->label(), label) << key;
        EXPECT_EQ(button->accessibleName(), label) << key;
    }
    if (close.isEmpty()) {
        EXPECT_EQ(panel->closeButton(), nullptr);
    } else {
        ASSERT_NE(panel->closeButton(), nullptr);
        EXPECT_EQ(panel->closeButton()->accessibleName(), close);
    }
}

QCoro::Task<bool> retryThatFails() { co_return false; }

// The unsent-audio question after its retry failed, showing the note that says so.
QWidget *openHeldAudioAfterFailedRetry(SwitchingWindow &window)
{
    QWidget *popup = askAndRead(window, [&window](QWidget *) { return recordingPrompts(window).heldAudioUnsent(retryThatFails); });
    auto *panel = qobject_cast<VexoDesktopDialogPanel *>(popup);
    EXPECT_NE(panel, nullptr);
    if (!panel || !panel->primaryButton())
        return popup;
    QWidget *again = panel->primaryButton();
    QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
    const auto *note = panel->findChild<QWidget *>(QStringLiteral("meeting-held-audio-retry-failed"));
    EXPECT_NE(note, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return note && note->isVisibleTo(panel); }));
    return popup;
}

QString maxDurationMessage(const S &s)
{
    return s.meetingRecordMaxDurationMessage(formatArchiveDuration(s, MeetingRecordSession::maxSessionDurationMs));
}

const PopupCase kPopupCases[] = {
    {"menu", openMenu, leadingMiddle, &VexoColors::backgroundElevated, &VexoColors::textPrimary},
    {"tooltip", openTooltip, nearCorner, &VexoColors::actionPrimary, &VexoColors::textInverse},
    {"message box", [](SwitchingWindow &w) { return openMessageBox(w, w.owner); }, nearCorner,
     &VexoColors::backgroundCanvas, &VexoColors::textPrimary, "qt_msgbox_label"},
    {"file dialog", openFileDialog, nearCorner, &VexoColors::backgroundCanvas, &VexoColors::textPrimary, "lookInLabel"},
    {"confirmation dialog", openConfirmation, alongTheTop, &VexoColors::backgroundElevated, &VexoColors::textPrimary},
};

TEST(OpenPopupsSwitch, AnOpenPopupShowsItsWindowsNewThemeOnScreenAndTheOldOneBack)
{
    for (const PopupCase &kind : kPopupCases) {
        SCOPED_TRACE(kind.name);
        SwitchingWindow window;
        QPointer<QWidget> popup = kind.open(window);
        ASSERT_FALSE(popup.isNull());
        QWidget *words = kind.wordsPart ? popup->findChild<QWidget *>(QString::fromLatin1(kind.wordsPart)) : popup.data();
        ASSERT_NE(words, nullptr);
        const QColor lightGround = (classic(VexoBrightness::light).colors.*kind.groundColor).toQColor();
        ASSERT_NE(lightGround, (classic(VexoBrightness::dark).colors.*kind.groundColor).toQColor());
        for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark, VexoBrightness::light}) {
            SCOPED_TRACE(brightness == VexoBrightness::dark ? "dark" : "light");
            if (brightness != window.theme->theme().brightness)
                window.switchTheme(brightness);
            ASSERT_FALSE(popup.isNull());
            ASSERT_TRUE(popup->isVisible()) << "the switch closed it";
            const QColor ground = (window.colors().*kind.groundColor).toQColor();
            const QColor ink = (window.colors().*kind.inkColor).toQColor();
            const QPoint at = kind.ground(popup->size());
            // Drawn again within the event loop's next turns; a bound keeps a busy machine from failing it.
            const bool drawn = QTest::qWaitFor([&] { return shownPixels(popup).pixelColor(at) == ground; }, 2000);
            EXPECT_TRUE(drawn) << shownPixels(popup).pixelColor(at).name().toStdString() << " for "
                               << ground.name().toStdString();
            const QColor drawnInk = strongestInk(shownPixels(words), ground);
            EXPECT_LT(apart(drawnInk, ink), 90) << drawnInk.name().toStdString() << " for " << ink.name().toStdString();
            // A menu's corners outside its rounded panel show its own surface, not the window's canvas.
            if (qobject_cast<QMenu *>(popup.data())) {
                EXPECT_EQ(shownPixels(popup).pixelColor(0, 0).name().toStdString(), ground.name().toStdString());
            }
            // The fields inside a dialog draw as the window's fields do: outlined in its border or focus colour.
            for (QLineEdit *field : popup->findChildren<QLineEdit *>()) {
                if (field->isVisible() && field->hasFrame()) {
                    const QImage box = shownPixels(field);
                    const VexoColor border = field->hasFocus() ? window.colors().borderFocus : window.colors().borderDefault;
                    EXPECT_EQ(box.pixelColor(0, box.height() / 2).name().toStdString(),
                              border.toQColor().name().toStdString())
                        << field->objectName().toStdString();
                }
            }
            // Its own look stays: a menu's and a tip's type is the theme's, not the window's body text.
            if (qobject_cast<QMenu *>(popup.data())) {
                EXPECT_EQ(popup->font().pixelSize(), window.theme->theme().textTheme.bodyMedium.toFont().pixelSize());
            } else if (popup->inherits("QTipLabel")) {
                EXPECT_EQ(popup->font().pixelSize(), window.theme->theme().textTheme.bodySmall.toFont().pixelSize());
            }
        }
    }
}

// The words each open popup shows, as they should read in the window's language now.
struct WordedCase
{
    const char *name;
    std::function<QWidget *(SwitchingWindow &)> open;
    // language: "zh" or "en".
    std::function<void(QWidget *popup, const S &s, const QString &language)> expectWords;
};

QString qtCancel(const QString &language)
{
    // Qt's own Chinese for its Cancel button; English where it has no translation loaded.
    return language == u"zh" ? QStringLiteral("取消") : QStringLiteral("Cancel");
}

TEST(OpenPopupsSwitch, AnOpenPopupTakesItsWindowsNewLanguage)
{
    const WordedCase cases[] = {
        {"menu", openMenu,
         [](QWidget *popup, const S &s, const QString &) {
             const QList<QAction *> actions = static_cast<QMenu *>(popup)->actions();
             ASSERT_EQ(actions.size(), 1);
             EXPECT_EQ(actions.first()->text(), s.msgCopy());
         }},
        {"tooltip", openTooltip,
         [](QWidget *popup, const S &s, const QString &) {
             ASSERT_TRUE(popup->isVisible());
             EXPECT_EQ(static_cast<QLabel *>(popup)->text(), s.msgCopy());
         }},
        {"composer add button's tip", openComposerAddTip,
         [](QWidget *popup, const S &s, const QString &) {
             ASSERT_TRUE(popup->isVisible());
             EXPECT_EQ(static_cast<QLabel *>(popup)->text(), s.composerAddMenuTrigger());
         }},
        {"message box", [](SwitchingWindow &w) { return openMessageBox(w, w.owner); },
         [](QWidget *popup, const S &s, const QString &language) {
             auto *box = static_cast<QMessageBox *>(popup);
             EXPECT_EQ(box->text(), s.translationMicPermissionBody());
             EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), qtCancel(language));
         }},
        {"confirmation dialog", openConfirmation,
         [](QWidget *popup, const S &s, const QString &) {
             auto *panel = static_cast<VexoDesktopDialogPanel *>(popup);
             QStringList labels;
             for (const QLabel *label : panel->findChildren<QLabel *>())
                 labels << label->text();
             EXPECT_TRUE(labels.contains(s.shellSignOutTitle())) << labels.join(u'|').toStdString();
             EXPECT_TRUE(labels.contains(s.shellSignOutMessage())) << labels.join(u'|').toStdString();
             EXPECT_EQ(panel->primaryButton()->label(), s.shellSignOutConfirm());
             EXPECT_EQ(panel->secondaryButton()->label(), s.commonCancel());
         }},
        {"camera permission question",
         [](SwitchingWindow &w) {
             showCameraPermissionDialog(w.owner, [](const S &s) { return s.cameraPurposeAvatar(); }, {}, {});
             return openQuestion(w);
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectQuestion(popup, {s.cameraPermissionTitle(), s.cameraPermissionBody(s.cameraPurposeAvatar()),
                                    s.cameraPermissionOpenSettings(), s.commonCancel()});
         }},
        {"recording that could not start",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) {
                 return recordingPrompts(w).startFailed({MeetingRecordText::connectFailed, {}});
             });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectQuestion(popup, {s.meetingRecordStartFailed(), s.meetingRecordConnectFailed(), s.meetingRetry(),
                                    s.meetingCancel()});
         }},
        {"recording that could not be finished",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) { return recordingPrompts(w).stopFailed(); });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectQuestion(popup, {s.meetingFinalizeFailedTitle(), s.meetingFinalizeFailedMessage(), s.meetingRetry(),
                                    s.meetingFinalizeFailedLater()});
         }},
        {"recorded audio not yet sent",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) { return recordingPrompts(w).heldAudioUnsent({}); });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectQuestion(popup, {s.meetingHeldAudioUnsentTitle(), s.meetingHeldAudioUnsentMessage(), s.meetingRetry(),
                                    s.meetingFinalizeFailedLater()});
         }},
        {"resume the server refused without words of its own",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) { return recordingPrompts(w).resumeRefused({}); });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectQuestion(popup, {s.meetingResumeClientBehindServerTitle(), s.meetingRecordServiceError(),
                                    s.commonConfirm(), QString()});
         }},
        {"recording stop question",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) { return recordingPrompts(w).confirmStop({}); });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectBodyWords(popup, s.meetingRecordStopTitle(), {s.meetingRecordStopTitle(), s.meetingRecordStopMessage()},
                             {{"meeting-record-stop-end-and-transcribe", s.meetingRecordStopEndAndTranscribe()},
                              {"meeting-record-stop-discard", s.meetingRecordStopDiscard()},
                              {"meeting-record-stop-cancel", s.meetingCancel()}},
                             s.meetingCancel());
         }},
        {"recording time limit reached",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) { return recordingPrompts(w).maxDurationReached({}); });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectBodyWords(popup, s.meetingRecordMaxDurationTitle(),
                             {s.meetingRecordMaxDurationTitle(), maxDurationMessage(s)},
                             {{"meeting-record-max-duration-end-and-transcribe", s.meetingRecordStopEndAndTranscribe()},
                              {"meeting-record-max-duration-discard", s.meetingRecordStopDiscard()}},
                             QString());
             EXPECT_EQ(popup->findChild<QWidget *>(QStringLiteral("meeting-record-stop-cancel")), nullptr);
         }},
        {"recording points run out",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) {
                 return recordingPrompts(w).pointsInsufficient(MeetingPointsInsufficientVariant::creditsInsufficient);
             });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectBodyWords(popup, QString(), {s.meetingGateCreditsTitle(), s.meetingGateCreditsMessage()},
                             {{"meeting-record-points-primary", s.meetingGateCreditsPrimary()},
                              {"meeting-record-points-secondary", s.meetingGateCreditsSecondary()},
                              {"meeting-record-points-cancel", s.meetingCancel()}},
                             s.meetingCancel());
         }},
        {"recording needs a subscription",
         [](SwitchingWindow &w) {
             return askAndRead(w, [&w](QWidget *) {
                 return recordingPrompts(w).pointsInsufficient(MeetingPointsInsufficientVariant::subscriptionRequired);
             });
         },
         [](QWidget *popup, const S &s, const QString &) {
             expectBodyWords(popup, QString(), {s.meetingGateSubscriptionTitle(), s.meetingGateSubscriptionMessage()},
                             {{"meeting-record-points-primary", s.meetingGateSubscriptionPrimary()},
                              {"meeting-record-points-cancel", s.meetingCancel()}},
                             s.meetingCancel());
             EXPECT_EQ(popup->findChild<QWidget *>(QStringLiteral("meeting-record-points-secondary")), nullptr);
         }},
        {"recorded audio not sent after a failed retry", openHeldAudioAfterFailedRetry,
         [](QWidget *popup, const S &s, const QString &) {
             expectQuestion(popup, {s.meetingHeldAudioUnsentTitle(), s.meetingHeldAudioUnsentMessage(), s.meetingRetry(),
                                    s.meetingFinalizeFailedLater()});
             const auto *note = popup->findChild<QLabel *>(QStringLiteral("meeting-held-audio-retry-failed"));
             ASSERT_NE(note, nullptr);
             EXPECT_TRUE(note->isVisibleTo(popup));
             EXPECT_EQ(note->text(), s.meetingHeldAudioRetryFailed());
         }},
        {"connector without every permission",
         [](SwitchingWindow &w) { return askAndRead(w, showConnectorIncompletePermissionsDialog); },
         [](QWidget *popup, const S &s, const QString &) {
             expectQuestion(popup, {s.connectorIncompletePermissionsTitle(), s.connectorIncompletePermissionsMessage(),
                                    s.connectorIncompletePermissionsContinue(),
                                    s.connectorIncompletePermissionsLater()});
         }},
    };
    for (const WordedCase &kind : cases) {
        SCOPED_TRACE(kind.name);
        SwitchingWindow window;
        const QString english = window.s().msgCopy();
        QPointer<QWidget> popup = kind.open(window);
        ASSERT_FALSE(popup.isNull());
        kind.expectWords(popup, window.s(), QStringLiteral("en"));
        window.switchLanguage(QStringLiteral("zh"), QStringLiteral("CN"));
        ASSERT_FALSE(popup.isNull());
        ASSERT_NE(window.s().msgCopy(), english) << "a language with other words";
        kind.expectWords(popup, window.s(), QStringLiteral("zh"));
        window.switchLanguage(QStringLiteral("en"), QStringLiteral("US"));
        ASSERT_FALSE(popup.isNull());
        kind.expectWords(popup, window.s(), QStringLiteral("en"));
    }
}

// A style whose tips are set in a larger type than the classic one's.
VexoThemeData largerTips()
{
    VexoThemeData theme = classic(VexoBrightness::light);
    theme.textTheme.bodySmall.fontSize = theme.textTheme.bodySmall.fontSize.value_or(12) * 1.5;
    return theme;
}

TEST(OpenPopupsSwitch, AnOpenTipTakesTheSizeOfItsNewTypeAtOnce)
{
    SwitchingWindow window;
    window.owner->setToolTip(window.s().msgCopy());
    QPointer<QWidget> tip = showTipOf(window.owner);
    ASSERT_FALSE(tip.isNull());
    const QSize before = tip->size();

    window.theme->setTheme(largerTips());
    QCoreApplication::processEvents();
    ASSERT_FALSE(tip.isNull());
    ASSERT_TRUE(tip->isVisible()) << "the switch closed it";
    ASSERT_EQ(tip->font().pixelSize(), largerTips().textTheme.bodySmall.toFont().pixelSize());
    const QSize restyled = tip->size();

    // The size Qt gives the same tip shown afresh in that style.
    QToolTip::hideText();
    QCoreApplication::processEvents();
    tip = showTipOf(window.owner);
    ASSERT_FALSE(tip.isNull());
    EXPECT_NE(tip->size(), before) << "the larger type needs more room";
    EXPECT_EQ(restyled, tip->size());

    // And back: the tip shrinks to the classic style's size rather than keep the room it had.
    window.theme->setTheme(classic(VexoBrightness::light));
    QCoreApplication::processEvents();
    ASSERT_FALSE(tip.isNull());
    EXPECT_EQ(tip->size(), before);
}

} // namespace
} // namespace vexo::open_popups_switch
