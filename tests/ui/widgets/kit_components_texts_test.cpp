/*
 * Checks that components already built in a window take up its new language without being built
 * again. The fixture starts the window in Chinese, with an English catalogue registered and a
 * texts scope on the window. The test builds the components, reads their Chinese words, switches
 * the language and reads the same objects once more.
 */
#include "i18n/message_facility.h"
#include "tests/support/test_catalogue.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/vexo_workspace_dialog.h"
#include "widgets/base/window_texts.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// A window whose language switches to a small English catalogue.
class KitComponentsTextsTest : public ::testing::Test
{
protected:
    // Both scopes are on the window before a test adds any component, so the components find their
    // theme and language when they are built.
    KitComponentsTextsTest()
    {
        english.registerIn(messages);
        messages.setCurrentLocaleName(QStringLiteral("zh_CN"));
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, messages);
    }
    void switchToEnglish()
    {
        // The locale changes before the followers are told; the other way round they would read
        // the Chinese words again.
        messages.setCurrentLocaleName(QStringLiteral("en_US"));
        WindowTextsScope::of(&window)->notifyChanged();
    }

    // Holds just the messages the test reads in English. The {0} takes the state's own word,
    // giving "Voiceprint waveform: recording".
    TestCatalogue english{QStringLiteral("en_US"),
                          {{MessageKey::commonCloseDialog, QStringLiteral("Close dialog")},
                           {MessageKey::voiceprintWaveformRecording, QStringLiteral("recording")},
                           {MessageKey::voiceprintWaveformA11y, QStringLiteral("Voiceprint waveform: {0}")},
                           {MessageKey::onboardingVoiceSectionTitle, QStringLiteral("Read this sentence")},
                           {MessageKey::onboardingVoiceReadPrompt, QStringLiteral("Read the whole sentence")},
                           {MessageKey::onboardingVoiceConsentLink, QStringLiteral("Voice Agreement")}}};
    MessageFacility messages;
    // Declared last so that it is destroyed first, taking its components with it while the
    // messages and the catalogue still exist.
    QWidget window;
};

TEST_F(KitComponentsTextsTest, ComponentsReRenderInTheirWindowsNewLanguage)
{
    auto *panel = new VexoDesktopWorkspaceDialogPanel({QStringLiteral("t")}, &window);
    auto *wave = new VexoVoiceprintWaveform(VexoVoiceprintWaveformState::recording, VexoVoiceprintTone::standard,
                                            nullptr, VexoVoiceprintMotionMode::scrollLeft, &window);
    VexoVoiceprintCapturePanel::Options recording;
    recording.phase = VexoVoiceprintCapturePhase::recording;
    auto *capture = new VexoVoiceprintCapturePanel(recording, &window);
    // Left at the default phase, unlike the recording panel above; its agreement link is what the
    // test reads.
    VexoVoiceprintCapturePanel::Options ready;
    auto *consent = new VexoVoiceprintCapturePanel(ready, &window);
    EXPECT_EQ(panel->closeButton()->accessibleName(), QStringLiteral("关闭对话框"));
    EXPECT_EQ(wave->accessibleName(), QStringLiteral("声纹波形：录制中"));
    EXPECT_EQ(capture->promptText()->text(), QStringLiteral("请完整朗读这句话"));

    switchToEnglish();
    EXPECT_EQ(panel->closeButton()->accessibleName(), QStringLiteral("Close dialog"));
    EXPECT_EQ(wave->accessibleName(), QStringLiteral("Voiceprint waveform: recording"));
    EXPECT_EQ(capture->promptText()->text(), QStringLiteral("Read the whole sentence"));
    EXPECT_EQ(consent->agreementLink()->accessibleName(), QStringLiteral("Voice Agreement"));
    // The section title is looked for among all the panel's texts, so its place among them does
    // not matter.
    const auto titles = capture->findChildren<VexoText *>();
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](VexoText *t) { return t->text() == QStringLiteral("Read this sentence"); }));
}

} // namespace
