// The recording window in every interface language over a live session against the stand-in:
// before the start, while recording with a transcript, and with the stop question open. Every
// shown text is in the window's language (never a raw key, never the Chinese default where the
// language has a text of its own), whole, inside its parent and written with Western digits;
// Arabic lays the window out right to left. Pictures are written only when VEXO_LOCALE_SHOTS
// names a folder (light; dark as well for ar_AE and ja_JP), for looking at, not for comparing.

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "pages/record/meeting_record_page.h"
#include "services/media/audio_task.h"
#include "tests/net/recording/record_session_harness.h"
#include "tests/ui/record/record_dialog_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_live_translation_column.h"
#include "widgets/record/meeting_record_desktop_shell.h"
#include "widgets/record/meeting_record_dialog_prompts.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QStyle>

#include <memory>

namespace vexo {
namespace {

using test::RecordDialogWindow;
using test::waitUntil;

// Every key's name, and the Chinese default of every fixed text another language words otherwise.
struct RecordLocaleCatalogue
{
    explicit RecordLocaleCatalogue(const MessageFacility &facility)
    {
        for (int i = 0; i < kMessageKeyCount; ++i) {
            const auto key = MessageKey(i);
            keyNames.insert(QString::fromLatin1(messageKeyName(key)));
            const QString chinese = defaultMessageText(key);
            if (!chinese.contains(u'{') && facility.text(key) != chinese)
                chineseOnly.insert(chinese);
        }
    }
    QSet<QString> keyNames;
    QSet<QString> chineseOnly;
};

// A shown widget inside a scrolled viewport may lie outside its parent: it scrolls into view.
bool insideScrolledContent(const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget()); area && area->viewport() == w)
            return true;
    }
    return false;
}

bool hasNonWesternDigits(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0660 && u <= 0x0669) || (u >= 0x06F0 && u <= 0x06F9) || (u >= 0x0E50 && u <= 0x0E59))
            return true;
    }
    return false;
}

// What is wrong with the shown texts and widgets of a screen, one line per fault.
QStringList recordScreenFaults(const QWidget &screen, const RecordLocaleCatalogue &catalogue)
{
    QStringList faults;
    for (const QLabel *label : screen.findChildren<QLabel *>()) {
        if (!label->isVisibleTo(&screen) || !label->pixmap().isNull())
            continue;
        const QString text = label->text();
        const QString name = QString::fromLatin1(label->metaObject()->className());
        if (text.trimmed().isEmpty()) {
            if (label->width() > 0 && !text.isEmpty())
                faults << QStringLiteral("blank %1").arg(name);
            continue;
        }
        if (catalogue.keyNames.contains(text))
            faults << QStringLiteral("raw key: %1").arg(text);
        if (catalogue.chineseOnly.contains(text))
            faults << QStringLiteral("untranslated: %1").arg(text);
        if (hasNonWesternDigits(text))
            faults << QStringLiteral("digits: %1").arg(text);
        const QRect area = label->contentsRect();
        const auto *vexo = qobject_cast<const VexoText *>(label);
        if (label->textFormat() == Qt::RichText || (vexo && vexo->options().ellipsis && !vexo->wordWrap()))
            continue; // rich text lays itself out; a one-line ellipsis is meant to cut
        if (!label->wordWrap()) {
            if (label->fontMetrics().horizontalAdvance(text) > area.width() + 1)
                faults << QStringLiteral("cut (width %1 of %2): %3")
                              .arg(area.width())
                              .arg(label->fontMetrics().horizontalAdvance(text))
                              .arg(text);
        } else if (vexo && vexo->lineCountForWidth(area.width()) * vexo->lineHeight() > area.height() + 1) {
            faults << QStringLiteral("lines cut (%1 lines in %2 px): %3")
                          .arg(vexo->lineCountForWidth(area.width()))
                          .arg(area.height())
                          .arg(text);
        }
    }
    for (const QLineEdit *line : screen.findChildren<QLineEdit *>()) {
        if (!line->isVisibleTo(&screen) || !line->text().isEmpty() || line->placeholderText().isEmpty())
            continue;
        // The line's own room: its contents less its text margins and the 2 px it keeps at each side.
        const int frame = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, line) : 0;
        const int room = line->contentsRect().width() - line->textMargins().left() - line->textMargins().right() - 4
                         - 2 * frame;
        if (line->fontMetrics().horizontalAdvance(line->placeholderText()) > room)
            faults << QStringLiteral("placeholder cut (room %1): %2").arg(room).arg(line->placeholderText());
    }
    for (const VexoButton *button : screen.findChildren<VexoButton *>()) {
        if (button->isVisibleTo(&screen) && !button->label().isEmpty() && button->shownLabel() != button->label())
            faults << QStringLiteral("button cut: %1").arg(button->label());
    }
    for (const QWidget *widget : screen.findChildren<QWidget *>()) {
        const QWidget *parent = widget->parentWidget();
        if (widget->isWindow() || !parent || !widget->isVisibleTo(&screen) || widget->size().isEmpty()
            || insideScrolledContent(widget))
            continue;
        if (!QRect(QPoint(), parent->size()).contains(widget->geometry()))
            faults << QStringLiteral("overflows %1: %2 %3,%4 %5x%6 in %7x%8")
                          .arg(QString::fromLatin1(parent->metaObject()->className()),
                               QString::fromLatin1(widget->metaObject()->className()))
                          .arg(widget->x())
                          .arg(widget->y())
                          .arg(widget->width())
                          .arg(widget->height())
                          .arg(parent->width())
                          .arg(parent->height());
    }
    return faults;
}

class RecordWindowLocalesTest : public test::RecordSessionFixture, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        test::RecordSessionFixture::SetUp();
        tag = QString::fromLatin1(GetParam());
        locale = InterfaceLocale::fromSubtags(tag.section(u'_', 0, 0), tag.section(u'_', 1));
        S::load(texts, locale);
        ASSERT_EQ(texts.currentLocaleName(), tag);
        catalogue = std::make_unique<RecordLocaleCatalogue>(texts);
        // The window as the recording window's root builds it: its language's texts and direction.
        window = std::make_unique<RecordDialogWindow>(VexoBrightness::light);
        new WindowTextsScope(window->window.get(), texts); // owned by the window
        window->window->setLayoutDirection(layoutDirectionOf(locale));
        window->window->resize(1280, 800);
        // The session asks its questions as the recording window does: dialogs over the window.
        dialogs = std::make_unique<MeetingRecordDialogPrompts>(window->window.get());
        extraDeps = [this](MeetingRecordSessionDeps &deps) { deps.prompts = dialogs.get(); };
        session = makeSession();
    }
    void TearDown() override
    {
        window.reset();
        test::RecordSessionFixture::TearDown();
    }

    MeetingRecordPage *makePage()
    {
        MeetingRecordPage::Environment environment;
        environment.session = session.get();
        environment.clock = &clock;
        environment.scheduleTitle = std::nullopt;
        environment.startOnShow = false;
        auto *page = new MeetingRecordPage(std::move(environment), window->window.get());
        window->fill(page);
        return page;
    }
    void redraw(MeetingRecordPage *page)
    {
        page->rebuild();
        RecordDialogWindow::settle();
    }
    void expectWhole(const char *state)
    {
        const QStringList faults = recordScreenFaults(*window->window, *catalogue);
        EXPECT_TRUE(faults.isEmpty()) << tag.toStdString() << ' ' << state << ":\n"
                                      << faults.join(QLatin1Char('\n')).toStdString();
    }
    void shot(const QString &state)
    {
        const QString folder = qEnvironmentVariable("VEXO_LOCALE_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        VexoThemeScope *theme = VexoThemeScope::of(window->window.get());
        const bool alsoDark = tag == QLatin1String("ar_AE") || tag == QLatin1String("ja_JP");
        for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
            if (brightness == VexoBrightness::dark && !alsoDark)
                continue;
            theme->setTheme(VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
            RecordDialogWindow::settle();
            QTest::qWait(350); // entrance transitions end
            const QString style = brightness == VexoBrightness::light ? QStringLiteral("light") : QStringLiteral("dark");
            EXPECT_TRUE(window->window->grab().save(
                QDir(folder).filePath(tag + QLatin1Char('_') + state + QLatin1Char('_') + style + QStringLiteral(".png"))));
        }
        theme->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        RecordDialogWindow::settle();
    }
    [[nodiscard]] S s() const { return windowTexts(window->window.get()); }
    [[nodiscard]] bool rightToLeft() const { return layoutDirectionOf(locale) == Qt::RightToLeft; }
    // The open dialog's panel, if any.
    [[nodiscard]] VexoDesktopDialogPanel *openPanel() const
    {
        for (VexoDialogRoute *route : window->window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed())
                return route->findChild<VexoDesktopDialogPanel *>();
        }
        return nullptr;
    }

    QString tag;
    InterfaceLocale locale;
    MessageFacility texts;
    std::unique_ptr<RecordLocaleCatalogue> catalogue;
    std::unique_ptr<RecordDialogWindow> window;
    std::unique_ptr<MeetingRecordDialogPrompts> dialogs;
};

TEST_P(RecordWindowLocalesTest, BeforeTheStartWhileRecordingAndAtTheStopQuestion)
{
    MeetingRecordPage *page = makePage();
    EXPECT_EQ(page->layoutDirection(), layoutDirectionOf(locale));
    EXPECT_EQ(page->topBar()->titleText(), s().meetingRecordingTitle());
    expectWhole("before the start");
    shot(QStringLiteral("before"));

    ASSERT_TRUE(startRecording());
    ASSERT_TRUE(recordSegments(3));
    capture.volume = 70;
    capture.feed(4);
    session->onDuration(754'000);
    redraw(page);
    EXPECT_EQ(page->topBar()->timeText(), QStringLiteral("00:12:34"));
    EXPECT_EQ(page->topBar()->pauseButton()->label(), s().meetingPause());
    // The bar's actions sit at the end of the line: on the left in a right-to-left window.
    MeetingRecordDesktopTopBar *bar = page->topBar();
    const int stopCentre = bar->stopButton()->mapTo(bar, bar->stopButton()->rect().center()).x();
    if (rightToLeft()) {
        EXPECT_LT(stopCentre, bar->width() / 2);
    } else {
        EXPECT_GT(stopCentre, bar->width() / 2);
    }
    expectWhole("recording");
    shot(QStringLiteral("recording"));

    // The translation tab: its tabs at the row's start and the language button at its end, both
    // mirrored in a right-to-left window.
    page->selectTab(MeetingArtifactTab::translation);
    redraw(page);
    MeetingRecordDesktopShell *shell = page->shell();
    ASSERT_NE(shell->languageButton(), nullptr);
    ASSERT_TRUE(shell->languageButton()->isVisible());
    const int tabsCentre = shell->tabs()->mapTo(shell, shell->tabs()->rect().center()).x();
    const int languageCentre = shell->languageButton()->mapTo(shell, shell->languageButton()->rect().center()).x();
    if (rightToLeft()) {
        EXPECT_GT(tabsCentre, languageCentre);
    } else {
        EXPECT_LT(tabsCentre, languageCentre);
    }
    EXPECT_EQ(page->translationColumn()->layoutDirection(), layoutDirectionOf(locale));
    expectWhole("translation");
    shot(QStringLiteral("translation"));
    page->selectTab(MeetingArtifactTab::transcript);
    redraw(page);

    RecordDialogWindow::click(bar->stopButton());
    VexoDesktopDialogPanel *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = openPanel()) != nullptr; }));
    RecordDialogWindow::settle();
    QStringList shown;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(s().meetingRecordStopTitle())) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(s().meetingRecordStopMessage())) << shown.join(u'|').toStdString();
    EXPECT_EQ(panel->layoutDirection(), layoutDirectionOf(locale));
    expectWhole("stop question");
    shot(QStringLiteral("stop"));
}

QCoro::Task<bool> retryAnswered(Completion<bool> answered)
{
    const Result<bool> saved = co_await answered;
    co_return saved.ok() && saved.value();
}

// The question a window closing with audio only in memory asks: its title and whole message, "Try
// again" as the answer that goes on and "Exit anyway" beside it, the pair mirrored right to left;
// while a retry runs the question stays up and busy, and one that left the audio in memory says so
// under the message; its close icon answers neither.
TEST_P(RecordWindowLocalesTest, TheQuestionBeforeAudioOnlyInMemoryIsLost)
{
    makePage();
    Completion<bool> retried;
    int retries = 0;
    auto answer = test::recordDialogRun(dialogs->heldAudioUnsent([&retries, retried] {
        ++retries;
        return retryAnswered(retried);
    }));
    VexoDesktopDialogPanel *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = openPanel()) != nullptr; }));
    RecordDialogWindow::settle();
    QStringList shown;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(s().meetingHeldAudioUnsentTitle())) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(s().meetingHeldAudioUnsentMessage())) << shown.join(u'|').toStdString();
    VexoButton *again = panel->primaryButton();
    VexoButton *exit = panel->secondaryButton();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(again->label(), s().meetingRetry());
    EXPECT_EQ(exit->label(), s().meetingFinalizeFailedLater());
    EXPECT_EQ(panel->layoutDirection(), layoutDirectionOf(locale));
    const int againX = again->mapTo(panel, again->rect().center()).x();
    const int exitX = exit->mapTo(panel, exit->rect().center()).x();
    if (rightToLeft()) {
        EXPECT_LT(againX, exitX);
    } else {
        EXPECT_GT(againX, exitX);
    }
    expectWhole("unsent audio question");
    shot(QStringLiteral("unsent"));

    // "Try again": busy at once, with no way out meanwhile.
    RecordDialogWindow::click(again);
    RecordDialogWindow::settle();
    EXPECT_EQ(retries, 1);
    EXPECT_TRUE(again->options().loading);
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_TRUE(exit->isDisabled()) << "it takes no press and must look so";
    EXPECT_FALSE(panel->closeButton()->isVisible());
    EXPECT_FALSE(answer.done());
    RecordDialogWindow::click(again);
    RecordDialogWindow::click(exit);
    RecordDialogWindow::settle();
    EXPECT_EQ(retries, 1) << "a second retry ran beside the first";
    EXPECT_FALSE(answer.done()) << "the busy question was answered";
    // The retry left the audio in memory: the question again, saying so.
    retried.resolve(false);
    ASSERT_TRUE(waitUntil([&] { return !again->options().loading; }));
    RecordDialogWindow::settle();
    EXPECT_FALSE(answer.done());
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_FALSE(exit->isDisabled());
    EXPECT_TRUE(panel->closeButton()->isVisible());
    const VexoText *note = panel->findChild<VexoText *>(QStringLiteral("meeting-held-audio-retry-failed"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(panel));
    EXPECT_EQ(note->text(), s().meetingHeldAudioRetryFailed());
    ASSERT_NE(panel->bodyScroll(), nullptr);
    const QWidget *bodyPart = panel->bodyScroll()->widget();
    EXPECT_GE(panel->bodyScroll()->viewport()->height(), bodyPart->layout()->totalHeightForWidth(bodyPart->width()))
        << "the question cuts its texts instead of growing";
    expectWhole("unsent audio question after a failed retry");
    shot(QStringLiteral("unsent-retry-failed"));

    // Its close icon puts the close off: the audio is lost only by "Exit anyway".
    ASSERT_NE(panel->closeButton(), nullptr);
    RecordDialogWindow::click(panel->closeButton());
    ASSERT_TRUE(waitUntil([&] { return answer.done(); }));
    EXPECT_EQ(answer.get(), std::nullopt);

    auto exitAnyway = test::recordDialogRun(dialogs->heldAudioUnsent([] { return retryAnswered(Completion<bool>()); }));
    ASSERT_TRUE(waitUntil([&] { return (panel = openPanel()) != nullptr; }));
    RecordDialogWindow::settle();
    RecordDialogWindow::click(panel->secondaryButton());
    ASSERT_TRUE(waitUntil([&] { return exitAnyway.done(); }));
    EXPECT_EQ(exitAnyway.get(), std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(EveryInterfaceLanguage, RecordWindowLocalesTest,
                         ::testing::Values("zh_CN", "en_US", "zh_HK", "ja_JP", "ko_KR", "es_MX", "fil_PH", "id_ID",
                                           "vi_VN", "th_TH", "ar_AE"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
} // namespace vexo
