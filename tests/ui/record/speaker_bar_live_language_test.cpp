// The speaker confirmation bar follows a language switch of its window while it is shown: the
// title, the name field's hint (and the width it needs), the apply button and the self label.

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_speaker_confirmation_bar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Checks that a speaker bar already on screen takes on new texts when the language of its window
// changes. The test builds a window with a theme scope and a texts scope over one MessageFacility,
// switches that facility through three locales, and after each switch looks for the strings of S
// among those gathered from the bar's child widgets. A switch loads the locale's messages before
// making it current, then notifies the scope and runs the event loop, so the bar is read only
// after pending events have run.
void switchWindowLanguage(QWidget &window, MessageFacility &messages, const QString &locale)
{
    intl::initializeMessages(messages, locale);
    messages.setCurrentLocaleName(locale);
    WindowTextsScope::of(&window)->notifyChanged();
    QCoreApplication::processEvents();
}

// isVisibleTo(&bar) leaves out children hidden inside the bar, so a stale or unused hidden label
// cannot satisfy the test. The hint is a placeholder, not a label, and is read from the line edit
// inside the name field.
QStringList barTexts(const MeetingSpeakerConfirmationBar &bar)
{
    QStringList out;
    for (const VexoText *text : bar.findChildren<VexoText *>()) {
        if (text->isVisibleTo(&bar))
            out << text->text();
    }
    for (const VexoButton *button : bar.findChildren<VexoButton *>()) {
        if (button->isVisibleTo(&bar))
            out << button->label();
    }
    if (const QLineEdit *line = bar.nameField()->findChild<QLineEdit *>())
        out << line->placeholderText();
    return out;
}

TEST(SpeakerBarLiveLanguage, EveryTextOfTheShownBarFollowsTheWindowsSwitch)
{
    MessageFacility messages;
    intl::initializeMessages(messages, QStringLiteral("en_US"));
    messages.setCurrentLocaleName(QStringLiteral("en_US"));
    QWidget window;
    window.resize(900, 200);
    auto *column = new QVBoxLayout(&window);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    new WindowTextsScope(&window, messages);
    // The CURRENT_USER entry is looked for below under the localized self label, while "Ann Lee"
    // has to stay the same in each language.
    auto *bar = new MeetingSpeakerConfirmationBar(
        {{QStringLiteral("u-1"), QStringLiteral("me"), {}, QStringLiteral("CURRENT_USER")},
         {QStringLiteral("spk-1"), QStringLiteral("Ann Lee"), {}, {}}},
        {}, {}, &window);
    column->addWidget(bar);
    column->addStretch();
    window.show();
    QCoreApplication::processEvents();

    // The bar starts in en_US, so that locale comes last: checked first, it would pass even if
    // nothing followed the switch.
    for (const char *locale : {"ar_AE", "ja_JP", "en_US"}) {
        switchWindowLanguage(window, messages, QString::fromLatin1(locale));
        const S s = S::of(messages);
        const QStringList shown = barTexts(*bar);
        for (const QString &expected : {s.meetingConfirmSpeakerTitle(), s.meetingSpeakerNamePlaceholder(),
                                        s.meetingApplySpeakerName(), s.onboardingVoiceSelfLabel(),
                                        QStringLiteral("Ann Lee")}) {
            EXPECT_TRUE(shown.contains(expected)) << locale << ": " << expected.toStdString() << " not in "
                                                  << shown.join(u'|').toStdString();
        }
        // The field stays wide enough for the new hint.
        const QLineEdit *line = bar->nameField()->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->placeholderText()), line->width()) << locale;
    }
}

} // namespace
} // namespace vexo
