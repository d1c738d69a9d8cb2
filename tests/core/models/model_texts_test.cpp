/*
 * Checks that a standard tab label is looked up in the loaded message catalogue, while a label
 * made from server text is shown unchanged.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "models/meeting_detail_tabs.h"
#include "models/model_texts.h"
#include "tests/support/test_catalogue.h"

#include <gtest/gtest.h>

using namespace vexo;

TEST(ModelLabel, StandardLabelsFollowTheLoadedCatalogueAndServerNamesStay)
{
    TestCatalogue english(QStringLiteral("en_US"), {{MessageKey::meetingTabMinutes, QStringLiteral("Minutes")}});
    MessageFacility facility;
    english.registerIn(facility);
    facility.setCurrentLocaleName(QStringLiteral("en_US"));
    const S texts = S::of(facility);

    const MeetingDetailPageTab minutes = MeetingDetailStandardTab { MeetingDetailTab::minutes };
    EXPECT_EQ(modelLabelText(minutes.label(), texts), QStringLiteral("Minutes"));
    // A default S has no facility behind it, so the same label gives the built-in Chinese text.
    EXPECT_EQ(modelLabelText(minutes.label(), S{}), QStringLiteral("详细纪要"));
    EXPECT_EQ(modelLabelText(ModelLabel::ofText(QStringLiteral("Sales")), texts), QStringLiteral("Sales"));
}
