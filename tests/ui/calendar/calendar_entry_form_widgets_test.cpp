#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_entry_form_text_field.h"
#include "widgets/calendar/calendar_entry_option_tile.h"
#include "widgets/calendar/schedule_text_card.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vexo;

namespace {

// The entry form's rows in a themed window reading one locale's catalogue, as the app's are.
class CalendarEntryFormWidgetsTest : public ::testing::Test
{
protected:
    QWidget *makeWindow(const char *language = "en", const char *country = "US")
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QString::fromLatin1(language),
                                                                              QString::fromLatin1(country)));
        window = std::make_unique<QWidget>();
        window->resize(420, 700);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        return window.get();
    }
    void add(QWidget *widget)
    {
        window->layout()->addWidget(widget);
        window->show();
        QCoreApplication::processEvents();
    }

    MessageFacility messages;
    std::unique_ptr<QWidget> window;
};

QStringList formRowTexts(const QWidget *widget)
{
    QStringList texts;
    for (const VexoText *text : widget->findChildren<VexoText *>())
        if (text->isVisibleTo(widget) && !text->text().isEmpty())
            texts << text->text();
    return texts;
}

} // namespace

// The label goes into the hint and nowhere else; the line count picks the editor; capitals are
// asked of the keyboard only where a code is typed.
TEST_F(CalendarEntryFormWidgetsTest, AFormTextFieldHintsItsLabelAndTakesItsLinesAndCapitals)
{
    struct Case
    {
        const char *language;
        const char *country;
        QString label;
        int maxLines;
        bool capitals;
        QString hint;
    };
    const QList<Case> cases = {
        {"en", "US", QStringLiteral("Participants"), 1, false, QStringLiteral("Enter Participants")},
        {"zh", "CN", QStringLiteral("航班号"), 1, true, QStringLiteral("请输入航班号")},
        {"zh", "CN", QStringLiteral("备注"), 3, false, QStringLiteral("请输入备注")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        QWidget *root = makeWindow(c.language, c.country);
        QString typed;
        auto *field = new CalendarEntryFormTextField(
            {.label = c.label, .text = QStringLiteral("kept"), .maxLines = c.maxLines, .capitals = c.capitals,
             .onChanged = [&typed](const QString &text) { typed = text; }},
            root);
        add(field);
        EXPECT_EQ(field->options().hintText, c.hint);
        EXPECT_FALSE(field->options().label);
        EXPECT_FALSE(formRowTexts(field).contains(c.label)) << formRowTexts(field).join(u'|').toStdString();
        EXPECT_EQ(field->text(), QStringLiteral("kept"));
        EXPECT_TRUE(typed.isEmpty()) << "showing the form's value is no edit";
        EXPECT_EQ(field->isMultiline(), c.maxLines > 1);
        EXPECT_EQ(bool(field->editor()->inputMethodHints() & Qt::ImhUppercaseOnly), c.capitals);
        if (auto *line = field->findChild<QLineEdit *>()) {
            line->setFocus();
            line->selectAll();
            QTest::keyClicks(line, QStringLiteral("B7"));
        } else {
            auto *area = field->findChild<QPlainTextEdit *>();
            ASSERT_TRUE(area);
            area->setPlainText(QStringLiteral("B7"));
        }
        EXPECT_EQ(typed, QStringLiteral("B7"));
    }
}

// A click anywhere on an option row picks, and the popover's anchor is the value at its end; the
// date tile is its own anchor and answers the keyboard too.
TEST_F(CalendarEntryFormWidgetsTest, OptionAndDateTilesPickFromTheWholeRowAtTheirAnchor)
{
    QWidget *root = makeWindow();
    QList<QWidget *> anchors;
    auto *option = new CalendarEntryOptionTile({.label = QStringLiteral("Repeat"),
                                                .value = QStringLiteral("Never"),
                                                .key = QStringLiteral("calendar-entry-repeat"),
                                                .onPressed = [&anchors](QWidget *anchor) { anchors << anchor; }},
                                               root);
    auto *date = new CalendarEntryDateTimeTile({.label = QStringLiteral("Departure date"),
                                                .value = QStringLiteral("Thursday, March 5, 2026"),
                                                .key = QStringLiteral("calendar-entry-flight-date"),
                                                .onPressed = [&anchors](QWidget *anchor) { anchors << anchor; }},
                                               root);
    add(option);
    add(date);
    VexoButton *value = option->valueButton();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->objectName(), QStringLiteral("calendar-entry-repeat"));
    EXPECT_EQ(value->label(), QStringLiteral("Never"));
    EXPECT_TRUE(value->trailingSlot()) << "the value ends in a chevron";

    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(4, option->height() / 2));
    QTest::mouseClick(value, Qt::LeftButton, {}, value->rect().center());
    ASSERT_EQ(anchors.size(), 2);
    EXPECT_EQ(anchors[0], value);
    EXPECT_EQ(anchors[1], value);

    EXPECT_EQ(date->objectName(), QStringLiteral("calendar-entry-flight-date"));
    EXPECT_EQ(formRowTexts(date), (QStringList{QStringLiteral("Departure date"), QStringLiteral("Thursday, March 5, 2026")}));
    QTest::mouseClick(date, Qt::LeftButton, {}, date->rect().center());
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_EQ(anchors.size(), 4);
    EXPECT_EQ(anchors[2], date);
    EXPECT_EQ(anchors[3], date);
}

// Notes of only spaces and breaks show no card and leave no gap; others show trimmed under the title.
TEST_F(CalendarEntryFormWidgetsTest, ATextCardShowsNothingForABlankBody)
{
    QWidget *root = makeWindow();
    auto *blank = new ScheduleTextCard(QStringLiteral("Notes"), QStringLiteral(" \n\t "), root);
    auto *notes = new ScheduleTextCard(QStringLiteral("Notes"), QStringLiteral("  Bring the slides\n"), root);
    add(blank);
    add(notes);
    EXPECT_FALSE(blank->isVisible());
    EXPECT_EQ(blank->height(), 0);
    EXPECT_TRUE(blank->findChildren<QWidget *>().isEmpty());
    EXPECT_TRUE(notes->isVisible());
    EXPECT_EQ(formRowTexts(notes), (QStringList{QStringLiteral("Notes"), QStringLiteral("Bring the slides")}));
}
