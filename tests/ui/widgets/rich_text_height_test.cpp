// A rich-text label (the sign-in page's agreement line, say) is laid out as a whole document for
// each height a layout asks of it. A width asked again in the same state is answered from what
// was measured; any change of what the layout reads gives the height a label made afresh gives.

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vexo {
namespace {

const QString kAgreement = QStringLiteral(
    "I have read and agree to the <a href=\"user\" style=\"font-weight:500\">Terms of Service</a>, the "
    "<a href=\"privacy\">Privacy Policy</a> and the <a href=\"record\">Recording Consent</a>");

// A themed window holding one wrapping rich-text caption, as the sign-in page builds it.
struct RichTextWindow
{
    RichTextWindow()
    {
        new VexoThemeScope(&root, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        root.resize(400, 300);
        label = new VexoText({}, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, &root);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setText(kAgreement);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    }

    QWidget root;
    VexoText *label = nullptr;
};

TEST(RichTextHeight, AWidthAskedAgainIsNotLaidOutAgain)
{
    RichTextWindow w;
    RichTextWindow fresh;
    const int widths[] = {240, 240, 160, 240, 160, 160};
    for (const int width : widths)
        EXPECT_EQ(w.label->heightForWidth(width), fresh.label->heightForWidth(width)) << width;
    EXPECT_EQ(w.label->labelHeightsMeasured(), 2);
    EXPECT_GT(w.label->heightForWidth(160), w.label->heightForWidth(240)); // the narrower takes more lines
}

TEST(RichTextHeight, AChangeOfWhatTheLayoutReadsGivesTheHeightOfALabelMadeAfresh)
{
    struct Change
    {
        const char *name;
        std::function<void(VexoText &)> apply;
    };
    const Change changes[] = {
        {"text", [](VexoText &l) { l.setText(kAgreement + QStringLiteral(", and the <a href=\"more\">rest</a>")); }},
        {"font",
         [](VexoText &l) {
             QFont f = l.font();
             f.setPixelSize(f.pixelSize() * 2);
             l.setFont(f);
         }},
        {"contents margins", [](VexoText &l) { l.setContentsMargins(0, 12, 60, 12); }},
        {"margin", [](VexoText &l) { l.setMargin(20); }},
        {"indent", [](VexoText &l) { l.setIndent(90); }},
        {"no wrapping", [](VexoText &l) { l.setWordWrap(false); }},
    };
    constexpr int kWidth = 200;
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        RichTextWindow w;
        const int before = w.label->heightForWidth(kWidth);
        change.apply(*w.label);
        RichTextWindow fresh;
        change.apply(*fresh.label);
        const int expected = fresh.label->heightForWidth(kWidth);
        ASSERT_NE(expected, before); // the change is one the height shows
        EXPECT_EQ(w.label->heightForWidth(kWidth), expected);
    }
}

} // namespace
} // namespace vexo
