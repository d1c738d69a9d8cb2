// The recordings page with the Korean catalogue, light and dark: date groups, filters and rows show
// every one-line text whole. Set VEXO_KOREAN_SNAPSHOT to a folder to keep the renders.

#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "tests/ui/meetings/recording_page_fixture.h"
#include "tests/ui/window/korean_fit_check.h"

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::kPageNow;
using vexo::test::kPageZone;
using vexo::test::koreanClippedTexts;
using vexo::test::saveKoreanShot;

namespace {

class KoreanRecordingsScreen : public vexo::test::RecordingPageUiTest
{
protected:
    // This facility is destroyed before the members of the base fixture. The loop below resets the
    // window after each style, so the page is gone by then.
    MessageFacility korean;
};

} // namespace

TEST_F(KoreanRecordingsScreen, ShowsEveryKoreanTextWhole)
{
    AppLocalizationDelegate().load(korean, InterfaceLocale::fromSubtags(QStringLiteral("ko"), QStringLiteral("KR")));
    // Without this stop, a failed load would leave the page in another language and the fit check
    // would measure the wrong texts.
    ASSERT_EQ(korean.currentLocaleName(), "ko_KR");
    messages = &korean;
    // The rows differ in age and status, from an hour to sixty days old with one still
    // transcribing, to bring up different date headings and row texts.
    addRecording(QStringLiteral("today"), kPageNow.addSecs(-3600));
    addRecording(QStringLiteral("monday"), QDateTime(QDate(2026, 12, 14), QTime(9, 5), kPageZone));
    addRecording(QStringLiteral("old"), kPageNow.addDays(-60));
    addRecording(QStringLiteral("run"), kPageNow.addSecs(-600), 0, QStringLiteral("Transcribing"));
    for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
        brightness = style;
        const QString name = style == VexoBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
        SCOPED_TRACE(name.toStdString());
        showPage(QSize(1100, 720));
        // Comparing with an empty list, not a count, makes a failure print the texts that were
        // cut.
        EXPECT_EQ(koreanClippedTexts(*window), QStringList());
        saveKoreanShot(*window, QStringLiteral("recordings_") + name);
        window.reset();
    }
}
