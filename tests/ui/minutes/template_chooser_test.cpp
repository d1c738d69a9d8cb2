/*
 * Opens the template chooser over a test window with a scripted catalogue load and a submission
 * the test can hold open, then checks its categories, cards, retry, locking and animations. Each
 * load takes the next prepared answer, and a chosen template waits on a timer until the test lets
 * it finish, so the state in between can be examined. The chooser rebuilds its parts as it
 * changes, so tests look them up again by object name and process events before they do.
 * Animations are moved to a chosen time by hand instead of being waited for.
 */
#include "widgets/minutes/meeting_template_chooser_dialog.h"

#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "tests/support/gateway_fixture.h"
#include "tests/ui/minutes/minutes_test_window.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_workspace_dialog.h"
#include "widgets/base/window_texts.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

MeetingTemplateDefinition chooserTemplate(const char *id, const char *name, const char *description = "")
{
    return { QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(description) };
}

// The template t1 is in both the recommended and the sales group, so one id can turn up under two
// categories.
MeetingTemplateCatalog chooserCatalog(bool withRecommended)
{
    MeetingTemplateCatalog catalog;
    if (withRecommended)
        catalog.groups.append({ QStringLiteral("RECOMMEND"), QStringLiteral("推荐"), { chooserTemplate("t1", "周会纪要", "适合例会") } });
    catalog.groups.append({ QStringLiteral("SALES"), QStringLiteral("销售"), { chooserTemplate("t1", "周会纪要"), chooserTemplate("t2", "客户拜访", "拜访记录与后续跟进") } });
    // The name is only spaces, so the chooser has to fall back on the group's type for a label.
    catalog.groups.append({ QStringLiteral("HR"), QStringLiteral("  "), { chooserTemplate("t3", "面试") } });
    return catalog;
}

// Collects the messages of the toasts under the window; an empty list means no notice was shown.
QStringList chooserToasts(QWidget *window)
{
    QStringList texts;
    for (VexoToast *toast : window->findChildren<VexoToast *>())
        texts.append(toast->messageLabel()->text());
    return texts;
}

// Holds everything the chooser's callbacks read and write, so a test can prepare answers before
// opening and inspect the effects afterwards.
class TemplateChooserFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = makeMinutesTestWindow();
        window->resize(1100, 800);
        window->show();
        QApplication::processEvents();
    }

    // Shows the dialog, waits up to a second for the first load to end and returns the route. The
    // wait's result is dropped, so a chooser that did not appear shows up only in the test's own
    // checks.
    QPointer<VexoDialogRoute> openChooser(QSet<QString> used = {})
    {
        MeetingTemplateChooserOptions options;
        options.usedTemplateIds = std::move(used);
        options.loadTemplates = [this]() -> QCoro::Task<MeetingTemplateCatalogResult> {
            ++loads;
            // With no answer prepared, the result holds neither a catalogue nor an error text.
            co_return loadAnswers.isEmpty() ? MeetingTemplateCatalogResult {} : loadAnswers.takeFirst();
        };
        options.onTemplateChosen = [this](MeetingTemplateDefinition definition) -> QCoro::Task<std::optional<QString>> {
            chosen.append(definition.id);
            // The timer has to be running before it is awaited, because awaiting an idle one
            // continues at once. An hour is far longer than a test takes, so in practice only
            // finishSubmission() opens the gate.
            submitGate.setSingleShot(true);
            submitGate.start(3600 * 1000);
            co_await qCoro(&submitGate).waitForTimeout();
            // Read after the gate opens, so a test may still set it once the chooser is showing.
            // No value means success, and a text is the reason for the failure.
            co_return submitAnswer;
        };
        QPointer<VexoDialogRoute> route = showMeetingTemplateChooserDialog(window.get(), std::move(options), [this] { closed = true; });
        chooser = route ? route->findChild<MeetingTemplateChooserDialog *>() : nullptr;
        waitUntil([this] { return chooser && !chooser->loading(); }, 1000);
        QApplication::processEvents();
        return route;
    }

    // Null when no such part is showing. Visibility is asked relative to the chooser, so a hidden
    // window around it makes no difference.
    template<typename T = QWidget> T *part(const QString &key) const
    {
        // Parts of earlier builds go on the next turn; only a shown one counts.
        for (T *found : chooser->findChildren<T *>(key))
            if (found->isVisibleTo(chooser))
                return found;
        return nullptr;
    }

    // The chooser's 200 ms changes, as the named part of the current build runs them.
    QVariantAnimation *change(const QString &partKey, const char *name) const
    {
        QWidget *owner = part(partKey);
        // Only direct children count, so an animation of something nested inside the part is not
        // taken for the part's own.
        return owner ? owner->findChild<QVariantAnimation *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly) : nullptr;
    }

    // Moving an animation to its full duration applies the end value and stops it, which saves
    // waiting out the 200 ms.
    void finishChanges() const
    {
        for (QVariantAnimation *animation : chooser->findChildren<QVariantAnimation *>())
            if (animation->state() == QAbstractAnimation::Running)
                animation->setCurrentTime(animation->duration());
        QApplication::processEvents();
    }

    void finishSubmission()
    {
        // Restarting the running timer with 0 makes it fire on the next turn of the event loop,
        // which resumes the waiting submission. A success closes the dialog, so a chooser that is
        // gone counts as finished too.
        submitGate.start(0);
        waitUntil([this] { return !chooser || !chooser->submitting(); }, 1000);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    // Taken from the front, one for each load, so a retry gets the next entry.
    QList<MeetingTemplateCatalogResult> loadAnswers;
    int loads = 0;
    QStringList chosen;
    QTimer submitGate;
    std::optional<QString> submitAnswer;
    // Turns null by itself when the dialog is deleted, and the waits above rely on that.
    QPointer<MeetingTemplateChooserDialog> chooser;
    bool closed = false;
};

} // namespace

TEST(TemplateChooserCard, HeightHoldsATitleAndTwoDescriptionLines)
{
    // Padding above and below gives 2 * 16 = 32, the title 19.6, the gap 8, and two description
    // lines of 14 * 1.6 = 22.4 give 44.8: 104.4 in all.
    EXPECT_DOUBLE_EQ(MeetingTemplateChooserDialog::cardHeight(14, 1.6, 16, 8), 2 * 16 + 19.6 + 8 + 44.8);
}

TEST_F(TemplateChooserFixture, WithoutRecommendationsItOpensOnAllAndNamesBlankGroupsByType)
{
    loadAnswers.append({ chooserCatalog(false), std::nullopt });
    openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->effectiveCategory(), MeetingTemplateCatalog::allKey);
    EXPECT_EQ(part(QStringLiteral("meeting-template-category-__recommended__")), nullptr);
    ASSERT_NE(part(QStringLiteral("meeting-template-category-HR")), nullptr);
    EXPECT_EQ(part(QStringLiteral("meeting-template-category-HR"))->findChild<VexoText *>()->text(), QStringLiteral("HR"));
    // "All" lists every non-recommended group's templates.
    EXPECT_NE(part(QStringLiteral("meeting-template-grid-__all__")), nullptr);
    EXPECT_NE(part(QStringLiteral("meeting-template-card-t3")), nullptr);

    QTest::mouseClick(part(QStringLiteral("meeting-template-category-HR")), Qt::LeftButton);
    EXPECT_EQ(chooser->effectiveCategory(), QStringLiteral("HR"));
    EXPECT_NE(part(QStringLiteral("meeting-template-grid-HR")), nullptr);
    // The customer visit template is only in the sales group, so it has to go when the list
    // narrows to HR.
    EXPECT_EQ(part(QStringLiteral("meeting-template-card-t2")), nullptr);
}

TEST_F(TemplateChooserFixture, ARecommendedGroupLeadsAndAUsedTemplateCannotBeChosen)
{
    loadAnswers.append({ chooserCatalog(true), std::nullopt });
    openChooser({ QStringLiteral("t1") });
    // With a recommended group in the catalogue, the chooser opens on it and not on "All".
    EXPECT_EQ(chooser->effectiveCategory(), MeetingTemplateCatalog::recommendedKey);
    QWidget *used = part(QStringLiteral("meeting-template-card-t1"));
    ASSERT_NE(used, nullptr);
    EXPECT_NE(used->findChild<QWidget *>(QStringLiteral("meeting-template-card-generated")), nullptr);
    EXPECT_NE(used->graphicsEffect(), nullptr); // drawn faded
    QTest::mouseClick(used, Qt::LeftButton);
    // Asks the chooser directly, past the card's mouse handling, so the refusal has to come from
    // the chooser as well.
    chooser->chooseTemplate(chooserTemplate("t1", "周会纪要"));
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(TemplateChooserFixture, AFailedLoadOffersRetry)
{
    // Three answers for three loads: a failure with its own reason, a failure without one, which
    // gets the general message, and a success.
    loadAnswers.append({ std::nullopt, QStringLiteral("登录状态已失效，请重新登录。") });
    loadAnswers.append({ std::nullopt, std::nullopt });
    loadAnswers.append({ chooserCatalog(false), std::nullopt });
    openChooser();
    EXPECT_EQ(chooser->errorText(), QStringLiteral("登录状态已失效，请重新登录。"));
    QTest::mouseClick(part<VexoButton>(QStringLiteral("meeting-template-chooser-retry")), Qt::LeftButton);
    // The count is checked along with the loading flag, because that flag alone could still be
    // false from before the retry began.
    ASSERT_TRUE(waitUntil([this] { return loads == 2 && !chooser->loading(); }, 1000));
    EXPECT_EQ(chooser->errorText(), windowTexts(window.get()).meetingTemplateCatalogLoadFailed());
    // Lets the rebuilt view settle, so the next lookup finds the current retry button and not the
    // one just clicked.
    QApplication::processEvents();
    QTest::mouseClick(part<VexoButton>(QStringLiteral("meeting-template-chooser-retry")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return loads == 3 && !chooser->loading(); }, 1000));
    EXPECT_FALSE(chooser->errorText().has_value());
    QApplication::processEvents();
    EXPECT_NE(part(QStringLiteral("meeting-template-card-t2")), nullptr);
}

TEST_F(TemplateChooserFixture, AnEmptyCatalogueShowsAllWithNothingInIt)
{
    // A catalogue without groups is a successful load, so it leads to the empty notice and not to
    // the error with its retry.
    loadAnswers.append({ MeetingTemplateCatalog {}, std::nullopt });
    openChooser();
    EXPECT_EQ(chooser->effectiveCategory(), MeetingTemplateCatalog::allKey);
    EXPECT_NE(part(QStringLiteral("meeting-template-chooser-empty")), nullptr);
}

TEST_F(TemplateChooserFixture, ASubmissionBlocksEverythingAndASuccessClosesWithoutANotice)
{
    loadAnswers.append({ chooserCatalog(false), std::nullopt });
    QPointer<VexoDialogRoute> route = openChooser();
    QTest::mouseClick(part(QStringLiteral("meeting-template-card-t2")), Qt::LeftButton);
    // The submission has already begun when the click returns: the callback notes the id and then
    // stops at the gate.
    ASSERT_TRUE(chooser->submitting());
    EXPECT_EQ(chosen, QStringList({ QStringLiteral("t2") }));
    QApplication::processEvents();
    // Cards, chips, the close control, the barrier and Escape all do nothing now.
    chooser->chooseTemplate(chooserTemplate("t3", "面试"));
    chooser->selectCategory(QStringLiteral("HR"));
    EXPECT_EQ(chooser->effectiveCategory(), MeetingTemplateCatalog::allKey);
    EXPECT_TRUE(route->findChild<VexoDesktopWorkspaceDialogPanel *>()->closeButton()->isDisabled());
    // A point in the route's corner, on the barrier outside the panel, where a click would
    // normally dismiss the dialog.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(route, Qt::Key_Escape);
    EXPECT_FALSE(route->isClosed());
    EXPECT_EQ(chosen.size(), 1);

    finishSubmission();
    // The answer was left without a value, which counts as success, so the dialog closes on its
    // own.
    EXPECT_TRUE(waitUntil([this] { return closed; }, 1000));
    EXPECT_TRUE(chooserToasts(window.get()).isEmpty());
}

TEST_F(TemplateChooserFixture, AFailedSubmissionKeepsTheChooserOpenWithTheReason)
{
    loadAnswers.append({ chooserCatalog(false), std::nullopt });
    QPointer<VexoDialogRoute> route = openChooser();
    // Set after opening but before the gate opens, which is when the callback reads it.
    submitAnswer = QStringLiteral("提交失败，请稍后重试");
    chooser->chooseTemplate(chooserTemplate("t2", "客户拜访"));
    finishSubmission();
    ASSERT_TRUE(route && !route->isClosed());
    EXPECT_FALSE(chooser->submitting());
    EXPECT_TRUE(chooserToasts(window.get()).contains(QStringLiteral("提交失败，请稍后重试")));
    EXPECT_FALSE(route->findChild<VexoDesktopWorkspaceDialogPanel *>()->closeButton()->isDisabled());
    // The cards fade back in after the failure. Jumping to the end shows the final state, where
    // the effect is removed and not merely set to full opacity.
    finishChanges();
    EXPECT_EQ(part(QStringLiteral("meeting-template-card-t2"))->graphicsEffect(), nullptr); // enabled again
}

TEST_F(TemplateChooserFixture, ALongDescriptionShowsTwoLinesUnderTheTitle)
{
    MeetingTemplateCatalog catalog;
    const QString longText = QStringLiteral("按进度、风险、下一步整理例会内容，").repeated(8);
    catalog.groups.append({ QStringLiteral("SALES"), QStringLiteral("销售"),
        { { QStringLiteral("t9"), QStringLiteral("周会纪要"), longText } } });
    loadAnswers.append({ catalog, std::nullopt });
    openChooser({ QStringLiteral("t9") }); // a used card has the title tag beside its name too
    QWidget *card = part(QStringLiteral("meeting-template-card-t9"));
    ASSERT_NE(card, nullptr);
    auto *description = card->findChild<VexoText *>(QStringLiteral("meeting-template-card-description"));
    ASSERT_NE(description, nullptr);
    // Makes sure that the text really needs more than two lines at this width; otherwise the
    // checks below would prove nothing.
    ASSERT_GT(description->lineCountForWidth(description->contentsRect().width()), 2);
    // Two whole lines fit: the view draws only lines it has the full height for.
    EXPECT_GE(description->contentsRect().height() + 0.5, 2 * description->lineHeight());
    EXPECT_LE(description->geometry().bottom(), card->rect().bottom());
}

TEST_F(TemplateChooserFixture, ChoosingACategoryEasesTheChipsOverTheirBackgrounds)
{
    loadAnswers.append({ chooserCatalog(false), std::nullopt });
    openChooser();
    // Opening shows the chosen chip as it is, with nothing moving.
    QVariantAnimation *opening = change(QStringLiteral("meeting-template-category-__all__"), "meeting-template-chip-change");
    ASSERT_NE(opening, nullptr);
    EXPECT_NE(opening->state(), QAbstractAnimation::Running);

    chooser->selectCategory(QStringLiteral("HR"));
    // The new selection is built on this turn, so both chips are looked up after it and not
    // before.
    QApplication::processEvents();
    QVariantAnimation *toChosen = change(QStringLiteral("meeting-template-category-HR"), "meeting-template-chip-change");
    QVariantAnimation *fromChosen = change(QStringLiteral("meeting-template-category-__all__"), "meeting-template-chip-change");
    ASSERT_NE(toChosen, nullptr);
    ASSERT_NE(fromChosen, nullptr);
    EXPECT_EQ(toChosen->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fromChosen->state(), QAbstractAnimation::Running);
    EXPECT_EQ(toChosen->duration(), 200);
    // The value is how far a chip is chosen: the new one runs towards 1, the old one back to 0,
    // and a chip that is neither stays still.
    EXPECT_EQ(toChosen->endValue().toDouble(), 1.0);
    EXPECT_EQ(fromChosen->endValue().toDouble(), 0.0);
    EXPECT_EQ(change(QStringLiteral("meeting-template-category-SALES"), "meeting-template-chip-change")->state(),
        QAbstractAnimation::Stopped);

    QWidget *chip = part(QStringLiteral("meeting-template-category-HR"));
    // Four pixels in from the right edge at mid height, where the two letters of the label do not
    // reach and only the background shows.
    const QPoint probe(chip->width() - 4, chip->height() / 2); // beside the short label
    const auto shade = [&] { return chooser->grab().toImage().pixelColor(chip->mapTo(chooser, probe)); };
    // Some of the 200 ms may have passed already, so the animation is set back to its start. There
    // the chip has no shade of its own and matches the rail, sampled two pixels above the chip.
    toChosen->setCurrentTime(0);
    const QColor start = shade();
    const QColor rail = chooser->grab().toImage().pixelColor(chip->mapTo(chooser, QPoint(chip->width() - 4, -2)));
    EXPECT_EQ(start, rail);
    toChosen->setCurrentTime(200);
    EXPECT_EQ(toChosen->state(), QAbstractAnimation::Stopped);
    // At the end of the change the chosen chip stands out from the rail.
    EXPECT_NE(shade(), rail);
}

TEST_F(TemplateChooserFixture, ASubmissionFadesTheCardsToHalfOverTheChange)
{
    loadAnswers.append({ chooserCatalog(false), std::nullopt });
    openChooser({ QStringLiteral("t1") });
    ASSERT_EQ(change(QStringLiteral("meeting-template-card-t2"), "meeting-template-card-change")->state(), QAbstractAnimation::Stopped);
    // A card at full strength carries no opacity effect at all; one appears only with the fade.
    EXPECT_EQ(part(QStringLiteral("meeting-template-card-t2"))->graphicsEffect(), nullptr);

    chooser->chooseTemplate(chooserTemplate("t2", "客户拜访"));
    QApplication::processEvents();
    QVariantAnimation *fade = change(QStringLiteral("meeting-template-card-t2"), "meeting-template-card-change");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->duration(), 200);
    EXPECT_EQ(fade->startValue().toDouble(), 1.0);
    // A used card was faded already and stays so without a change.
    EXPECT_EQ(change(QStringLiteral("meeting-template-card-t1"), "meeting-template-card-change")->state(), QAbstractAnimation::Stopped);
    fade->setCurrentTime(200);
    // The effect is fetched after the jump to 200 ms, so it shows the end of the fade: half
    // opacity.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(part(QStringLiteral("meeting-template-card-t2"))->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    // Lets the held submission run to its end before the fixture is taken down, instead of leaving
    // it waiting on the timer.
    finishSubmission();
}

TEST_F(TemplateChooserFixture, TwoNotesOfAnyStatusShowTheLimitInstead)
{
    MeetingTemplateNote failed;
    failed.templateId = QStringLiteral("t1");
    failed.status = MeetingTemplateNoteStatus::failed;
    MeetingTemplateNote ready;
    ready.templateId = QStringLiteral("t2");
    ready.status = MeetingTemplateNoteStatus::succeeded;
    auto load = [this]() -> QCoro::Task<MeetingTemplateCatalogResult> {
        // Counts the loads, so the test can tell that the limit dialog came up without asking for
        // the catalogue.
        ++loads;
        co_return MeetingTemplateCatalogResult { chooserCatalog(false), std::nullopt };
    };
    auto choose = [](MeetingTemplateDefinition) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };

    // Two notes reach the limit although one of them failed: the status does not matter for the
    // count.
    QPointer<VexoDialogRoute> limit = showMeetingTemplateChooserOrLimit(window.get(), { failed, ready }, load, choose);
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->findChild<MeetingTemplateChooserDialog *>(), nullptr);
    EXPECT_EQ(loads, 0);
    // The limit dialog is closed first, so the second call starts without it on top.
    limit->close();

    QPointer<VexoDialogRoute> route = showMeetingTemplateChooserOrLimit(window.get(), { failed }, load, choose);
    // Set by hand because openChooser() was not used, and part() searches below this pointer.
    chooser = route->findChild<MeetingTemplateChooserDialog *>();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(waitUntil([this] { return !chooser->loading(); }, 1000));
    QApplication::processEvents();
    // The failed note's template still counts as used.
    EXPECT_NE(part(QStringLiteral("meeting-template-card-t1"))->graphicsEffect(), nullptr);
}

// The rail's chips show their labels whole, however long the language makes them: a label wider
// than the rail wraps inside its chip instead of ending in an ellipsis.
TEST_F(TemplateChooserFixture, TheRecommendedChipShowsItsLabelWholeInEveryLanguage)
{
    // Languages and window sizes to try; the Arabic case also mirrors the layout.
    const struct
    {
        const char *locale;
        QSize window;
    } cases[] = {
        { "en_US", QSize(1024, 880) },
        { "en_US", QSize(2560, 1440) },
        { "fil_PH", QSize(1024, 880) },
        { "ar_AE", QSize(2560, 1440) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.window.width()));
        // Lives for one pass only, while the window is a fixture member. The texts scope in the
        // window takes this object, which is why the window is reset at the end of the pass,
        // before the messages go.
        MessageFacility messages;
        ASSERT_TRUE(intl::initializeMessages(messages, QString::fromLatin1(c.locale)));
        messages.setCurrentLocaleName(QString::fromLatin1(c.locale));
        // Replaces the window from SetUp() or the previous pass, because the scope and the
        // direction are to be in place before anything is shown.
        window = makeMinutesTestWindow();
        new WindowTextsScope(window.get(), messages); // owned by the window
        window->setLayoutDirection(QString::fromLatin1(c.locale) == QLatin1String("ar_AE") ? Qt::RightToLeft : Qt::LeftToRight);
        window->resize(c.window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        loadAnswers.append({ chooserCatalog(true), std::nullopt });
        QPointer<VexoDialogRoute> route = openChooser();
        ASSERT_TRUE(chooser);
        QWidget *chip = part(QStringLiteral("meeting-template-category-__recommended__"));
        ASSERT_NE(chip, nullptr);
        auto *label = chip->findChild<VexoText *>(QStringLiteral("meeting-template-category-label"));
        ASSERT_NE(label, nullptr);
        // The expected label comes from the same message source as the chooser, so the check holds
        // for any translation.
        const QString whole = windowTexts(chooser).meetingTemplateRecommended();
        ASSERT_EQ(label->text(), whole);
        // Wrapping turns a space into a line break, so the drawn lines are joined with spaces and
        // extra blanks are dropped on both sides. A shortened label would still differ.
        EXPECT_EQ(label->drawnLines(label->contentsRect().size()).join(QLatin1Char(' ')).simplified(), whole.simplified())
            << "the label is cut";
        EXPECT_TRUE(chip->rect().contains(label->geometry())) << "the label runs out of its chip";
        QWidget *rail = part(QStringLiteral("meeting-template-chooser-rail"));
        ASSERT_NE(rail, nullptr);
        // The rail keeps its width in every case, so a long label has to make its chip taller and
        // not the rail wider.
        EXPECT_EQ(rail->width(), 236);
        // The chip's rectangle is moved into the rail's coordinates, because the two need not be
        // direct parent and child.
        EXPECT_TRUE(rail->rect().contains(QRect(chip->mapTo(rail, QPoint(0, 0)), chip->size())));
        if (route)
            route->close();
        // Gives the closing route a turn of the event loop before its window is deleted.
        QApplication::processEvents();
        window.reset();
    }
}
