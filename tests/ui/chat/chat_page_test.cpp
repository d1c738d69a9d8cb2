#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/vexo_desktop_app.h"
#include "common/preference_store.h"
#include "generated/l10n.h"
#include "network/api_service.h"
#include "pages/auth/desktop_login_page.h"
#include "pages/chat/chat_composer_page.h"
#include "pages/chat/chat_page.h"
#include "pages/shell/desktop_shell_home.h"
#include "pages/shell/desktop_shell_page.h"
#include "pages/shell/shell_recent_conversations.h"
#include "pages/shell/shell_sidebar.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/auth/session_auth_state_notifier.h"
#include "services/chat/chat_copy_text.h"
#include "services/chat/chat_scroll_manager.h"
#include "services/chat/chat_service.h"
#include "services/calendar/focus_card_service.h"
#include "services/chat/chat_session_notifier.h"
#include "services/connector/connector_oauth_service.h"
#include "services/media/chat_podcast_playback_controller.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/layout_direction.h"
#include "tests/support/gateway_fixture.h"
#include "tests/support/left_button_drag.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "tools/gateway/calendar_state.h"
#include "tools/gateway/chat_state.h"
#include "widgets/base/vexo_text.h"
#include "widgets/chat/cards/chat_schedule_card.h"
#include "widgets/base/vexo_canvas_background.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/chat/cards/chat_podcast_list_card.h"
#include "widgets/chat/chat_bubble.h"
#include "widgets/chat/chat_image_tiles.h"
#include "widgets/base/vexo_media_image.h"
#include "network/extra_trust.h"
#include "services/media/chat_image_cache_service.h"
#include "tools/gateway/object_store_state.h"
#include "widgets/base/vexo_image_cache.h"
#include "services/upload/oss_object_client.h"
#include "services/chat/composer_attachments.h"
#include "widgets/chat/chat_input.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/chat_model_menu.h"
#include "widgets/chat/chat_response_actions.h"
#include "widgets/chat/chat_thought_section.h"
#include "widgets/chat/chat_sources_chip.h"
#include "widgets/base/vexo_anchored_popover.h"
#include "widgets/chat/composer_text_edit.h"
#include "widgets/chat/conversation_tile.h"
#include "widgets/chat/markdown/chat_code_highlighter.h"
#include "widgets/chat/markdown/chat_markdown.h"
#include "widgets/chat/markdown/chat_markdown_image.h"
#include "widgets/chat/markdown/chat_markdown_list.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_table_cells.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QToolTip>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace vexo;
using vexo::gateway::AccountState;
using vexo::gateway::ObjectStoreState;
using vexo::test::waitUntil;

namespace {

// The signed-in main window on the stand-in gateway, showing the shell's chat home.
class ChatPageWindow : public vexo::test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        prepareGateway();
        openWindow();
    }
    void TearDown() override
    {
        closeWindow();
        GatewayFixture::TearDown();
    }

    // Before the window's context exists: what a test adds to the stand-in.
    virtual void prepareGateway() {}
    // Pictures as the app loads them: from the stand-in over TLS, through the window's image cache.
    void prepareImageServer()
    {
        ASSERT_TRUE(gateway().listenLocalTls());
        const QString caFile = dir.filePath(QStringLiteral("loopback-ca.pem"));
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly) && ca.write(gateway().certificatePem()) > 0);
        ca.close();
        qputenv(kExtraCaFileVariable, caFile.toLocal8Bit());
        // The object store is path-style on the stand-in's port, as scripts/run.sh points it.
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
    }
    void prepareImageCache()
    {
        new VexoImageCache(window.get(), &context->http(), ChatImageCacheService::of(*context)); // owned by the window
    }
    static void forgetImageServer()
    {
        qunsetenv(kExtraCaFileVariable);
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
    }

    // A fresh window over the same preference and secret files, signed in; as a restarted app.
    void openWindow()
    {
        GatewaySettings settings;
        settings.gateways.fill(baseUrl().toString());
        context = std::make_unique<AppContext>(AppContext::Options { prefs, settings, 1, {} });
        auto &runtime
            = AuthSessionRuntime::install(*context, std::make_unique<FileSecretStore>(dir.filePath("s.json")), {});
        context->http().init();
        auth = runtime.createAuthService(
            std::make_shared<ApiService>(context->http(), context->constants().currentEnvironment()));
        context->providers().overrideWith(authServiceProvider, auth);
        auto *state = static_cast<SessionAuthStateNotifier *>(context->providers().read(authStateProvider).get());
        ASSERT_TRUE(QCoro::waitFor(auth->sendPhoneCode(phone)).ok);
        const QString code = gateway().areaState<AccountState>().pendingCaptcha(phone).value_or(QString());
        ASSERT_TRUE(QCoro::waitFor(auth->signInWithPhoneCode(phone, code)).ok);
        state->markSignedIn();

        modules.createLoginPage = [this, state](AppContext &, QWidget *parent) -> QWidget * {
            return new DesktopLoginPage(auth, state, {}, parent);
        };
        modules.createSignedInHome
            = [](AppContext &ctx, QWidget *parent) -> QWidget * { return new DesktopShellHome(ctx, parent); };
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        // Screenshots may ask for the dark style.
        const VexoBrightness brightness
            = qEnvironmentVariableIsSet("VEXO_CHAT_SNAPSHOT_DARK") ? VexoBrightness::dark : VexoBrightness::light;
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        prepareWindow();
        app = new VexoDesktopApp(*context, modules, window.get());
        app->resize(window->size());
        window->show();
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr; }));
    }
    void closeWindow()
    {
        window.reset();
        context.reset();
        auth.reset();
        modules = {};
        app = nullptr;
    }

    // Before the app fills the window: what a window of another language adds.
    virtual void prepareWindow() {}
    // What the window root gives an Arabic window: its catalogue and the right-to-left direction.
    void prepareArabicWindow()
    {
        const InterfaceLocale arabic = InterfaceLocale::fromSubtags(QStringLiteral("ar"), QStringLiteral("AE"));
        AppLocalizationDelegate().load(context->messages(), arabic);
        new WindowTextsScope(window.get(), context->messages()); // owned by the window
        window->setLayoutDirection(layoutDirectionOf(arabic));
    }

    ChatPage *page() const { return window->findChild<ChatPage *>(); }
    // The texts of the toasts the window shows now.
    QStringList toasts() const
    {
        QStringList out;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            if (toast->isVisibleTo(window.get()))
                out.append(toast->messageLabel()->text());
        return out;
    }
    DesktopShellHome *home() const { return window->findChild<DesktopShellHome *>(); }
    ChatMessageScrollArea *scroll() const { return page()->messageList()->scrollArea(); }
    QString userId() const { return auth->session()->userId; }

    void ask(const QString &question)
    {
        ChatInput *input = page()->composer()->input();
        input->textField()->setPlainText(question);
        input->send();
    }
    bool settled(int timeoutMs = 10000)
    {
        return waitUntil([&] { return !page()->chatSession().state().isGenerating; }, timeoutMs);
    }
    // A reply's lists on the real page: each item's marker drawn at the window's start edge of
    // its text, the nested list further in, every item as tall as it measures at its width.
    void checkAReplysListsStandAtTheStartEdge()
    {
        ask(QStringLiteral("[markdown] summary"));
        ASSERT_TRUE(settled());
        const ChatSessionState state = page()->chatSession().state();
        ASSERT_EQ(state.messages.size(), 2);
        ChatBubble *reply = page()->messageList()->bubbleFor(state.messages[1].id);
        ASSERT_NE(reply, nullptr);
        ASSERT_TRUE(waitUntil([&] { return reply->findChildren<ChatMarkdownListItem *>().size() == 4; }));
        QCoreApplication::processEvents();
        const bool rtl = window->layoutDirection() == Qt::RightToLeft;
        QStringList markers;
        std::vector<int> startEdges; // each marker's distance from the window's start edge
        for (ChatMarkdownListItem *item : reply->findChildren<ChatMarkdownListItem *>()) {
            ASSERT_TRUE(item->isVisible());
            ASSERT_NE(item->content(), nullptr);
            markers << item->markerText();
            const QRect marker = item->markerRect();
            const QRect text = item->content()->geometry();
            if (rtl) {
                EXPECT_GT(marker.left(), text.right()) << item->markerText().toStdString();
            } else {
                EXPECT_LT(marker.right(), text.left()) << item->markerText().toStdString();
            }
            EXPECT_EQ(item->height(), item->heightForWidth(item->width()));
            const QImage picture = item->grab(marker).toImage();
            int lightest = 0;
            int darkest = 255;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    lightest = std::max(lightest, qGray(picture.pixel(x, y)));
                    darkest = std::min(darkest, qGray(picture.pixel(x, y)));
                }
            }
            EXPECT_GT(lightest - darkest, 80) << "no marker drawn for " << item->markerText().toStdString();
            const QRect inWindow = marker.translated(item->mapTo(window.get(), QPoint(0, 0)));
            startEdges.push_back(rtl ? window->width() - 1 - inWindow.right() : inWindow.left());
        }
        EXPECT_EQ(markers, (QStringList{QStringLiteral("\u2022"), QStringLiteral("\u2022"), QStringLiteral("1."),
                                        QStringLiteral("2.")}));
        ASSERT_EQ(startEdges.size(), 4u);
        EXPECT_EQ(startEdges[0], startEdges[1]);
        // Numbers end together, so only the bullets start together.
        EXPECT_GT(std::min(startEdges[2], startEdges[3]), startEdges[0]) << "the nested list stands further in";
    }
    // The action row under a reply just answered in the real page: each button where the row
    // paints it, in order from the row's start, with its key, glyph, tooltip and accessible name;
    // hover and press follow the pointer, a press dragged off does nothing; each action fires by a
    // click, by the keyboard (Tab walks the buttons, Space or Return presses) and by the accessible
    // press action, and the names and selected states follow.
    void checkTheActionRowAnswersPointerAndKeyboard()
    {
        using B = ChatResponseActions::Button;
        ask(QStringLiteral("你好"));
        ASSERT_TRUE(settled());
        const ChatMessage message = page()->chatSession().state().messages.last();
        ChatBubble *reply = page()->messageList()->bubbleFor(message.id);
        ASSERT_NE(reply, nullptr);
        // Guarded: a row deleted under the test must fail it, not be mistaken for a new one.
        QPointer<ChatResponseActions> actions = reply->responseActions();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(waitUntil([&] { return actions->isVisible(); }));
        const S s = S::of(context->messages());
        const bool rtl = window->layoutDirection() == Qt::RightToLeft;
        const auto &feedbackSent = gateway().areaState<gateway::ChatState>().feedback;
        auto lastFeedback = [&] { return feedbackSent.isEmpty() ? QString() : feedbackSent.cbegin().value(); };

        struct Shown
        {
            B button;
            QString key;
            QString asset;
            QString label;
        };
        QList<Shown> shown;
        if (actions->button(B::speak))
            shown.append({B::speak, QStringLiteral("assistant-action-tts-"), QStringLiteral("speak.svg"), s.chatReadAloud()});
        shown.append({{B::copy, QStringLiteral("assistant-action-copy-"), QStringLiteral("copy.svg"), s.msgCopy()},
                      {B::like, QStringLiteral("assistant-action-like-"), QStringLiteral("thumb-up.svg"), s.chatLike()},
                      {B::dislike, QStringLiteral("assistant-action-dislike-"), QStringLiteral("thumb-down.svg"), s.chatDislike()},
                      {B::more, QStringLiteral("assistant-action-more-"), QStringLiteral("ellipsis.svg"), s.chatMore()}});
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(actions);
        ASSERT_NE(row, nullptr);
        auto accessibleNamed = [&](const QString &name) -> QAccessibleInterface * {
            for (int i = 0; i < row->childCount(); ++i)
                if (QAccessibleInterface *child = row->child(i); child && child->text(QAccessible::Name) == name)
                    return child;
            return nullptr;
        };
        std::optional<int> previousStart;
        for (int i = 0; i < shown.size(); ++i) {
            const Shown &expected = shown[i];
            SCOPED_TRACE(expected.key.toStdString());
            // The page lays its rows out again when the server names the conversation.
            ASSERT_TRUE(actions->button(expected.button));
            ASSERT_TRUE(waitUntil([&] {
                return actions->isVisible() && actions->rect().contains(actions->button(expected.button)->rect);
            })) << "the row is " << actions->width() << " x " << actions->height();
            const auto look = actions->button(expected.button);
            EXPECT_EQ(look->key, expected.key + message.id);
            EXPECT_EQ(look->asset, QStringLiteral("assets/icons/vexo/") + expected.asset);
            EXPECT_EQ(look->label, expected.label);
            EXPECT_EQ(look->rect.size(), QSize(32, 32));
            const int start = rtl ? actions->width() - 1 - look->rect.right() : look->rect.left();
            if (previousStart)
                EXPECT_EQ(start, *previousStart + 34) << "not the next button from the row's start";
            else
                EXPECT_EQ(start, 0) << "the first button does not stand at the row's start";
            previousStart = start;
            // The glyph is drawn inside the button.
            const QImage picture = actions->grab(look->rect).toImage();
            int lightest = 0, darkest = 255;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    lightest = std::max(lightest, qGray(picture.pixel(x, y)));
                    darkest = std::min(darkest, qGray(picture.pixel(x, y)));
                }
            EXPECT_GT(lightest - darkest, 40) << "no glyph drawn";

            const QPoint centre = look->rect.center();
            QHelpEvent help(QEvent::ToolTip, centre, actions->mapToGlobal(centre));
            QApplication::sendEvent(actions, &help);
            EXPECT_EQ(QToolTip::text(), expected.label);
            QAccessibleInterface *child = accessibleNamed(expected.label);
            ASSERT_NE(child, nullptr) << "no accessible button named " << expected.label.toStdString();
            EXPECT_EQ(child->role(), expected.button == B::more ? QAccessible::ButtonMenu : QAccessible::Button);
            EXPECT_EQ(child->rect(), QRect(actions->mapToGlobal(look->rect.topLeft()), look->rect.size()));
            EXPECT_EQ(row->childAt(child->rect().center().x(), child->rect().center().y()), child);

            QTest::mouseMove(actions, centre);
            EXPECT_EQ(actions->hoveredButton(), expected.button);
            EXPECT_EQ(actions->cursor().shape(), Qt::PointingHandCursor);
            QTest::mousePress(actions, Qt::LeftButton, {}, centre);
            EXPECT_EQ(actions->pressedButton(), expected.button);
            QTest::mouseRelease(actions, Qt::LeftButton, {}, QPoint(centre.x(), actions->height() - 1));
            EXPECT_EQ(actions->pressedButton(), std::nullopt);
        }
        // Between and beside the buttons the pointer is no button's.
        const QPoint beside(rtl ? 0 : actions->width() - 1, actions->button(B::copy)->rect.center().y());
        QTest::mouseMove(actions, beside);
        EXPECT_EQ(actions->hoveredButton(), std::nullopt);
        EXPECT_EQ(actions->cursor().shape(), Qt::ArrowCursor);
        // Presses dragged off fired nothing.
        EXPECT_EQ(actions->shownFeedback(), AssistantMessageFeedback::none);
        EXPECT_FALSE(actions->copied());
        EXPECT_EQ(actions->moreMenu(), nullptr);
        QTest::qWait(50);
        EXPECT_TRUE(feedbackSent.isEmpty());

        auto click = [&](B b) { QTest::mouseClick(actions, Qt::LeftButton, {}, actions->button(b)->rect.center()); };
        auto pressKey = [&](B b, Qt::Key key) {
            QApplication::setActiveWindow(window.get());
            actions->clearFocus(); // Tab comes in at the first button
            actions->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(actions->hasFocus()) << "focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
                                             << " in " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no window");
            for (int guard = 0; guard < 6 && actions->focusedButton() != b; ++guard)
                QTest::keyClick(actions, Qt::Key_Tab);
            ASSERT_EQ(actions->focusedButton(), b);
            QTest::keyClick(actions, key);
        };
        auto pressAccessibly = [&](B b) {
            QAccessibleInterface *child = accessibleNamed(actions->button(b)->label);
            ASSERT_NE(child, nullptr);
            ASSERT_NE(child->actionInterface(), nullptr);
            child->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        };
        // Space is not among the ways: on this page it is the voice input's push-to-talk key
        // wherever no text field has focus.
        enum class Way { pointer, returnKey, enterKey, accessible };
        auto press = [&](B b, Way way) {
            switch (way) {
            case Way::pointer: click(b); break;
            case Way::returnKey: pressKey(b, Qt::Key_Return); break;
            case Way::enterKey: pressKey(b, Qt::Key_Enter); break;
            case Way::accessible: pressAccessibly(b); break;
            }
        };
        // Feedback: each press toggles, the server hears it, the button's name and state follow.
        struct Tap
        {
            B button;
            Way way;
            AssistantMessageFeedback shown;
            QString sent;
        };
        const QList<Tap> taps{
            {B::like, Way::pointer, AssistantMessageFeedback::like, QStringLiteral("like")},
            {B::dislike, Way::returnKey, AssistantMessageFeedback::dislike, QStringLiteral("dislike")},
            {B::dislike, Way::enterKey, AssistantMessageFeedback::none, QStringLiteral("cancel")},
            {B::like, Way::accessible, AssistantMessageFeedback::like, QStringLiteral("like")},
            {B::like, Way::pointer, AssistantMessageFeedback::none, QStringLiteral("cancel")},
        };
        for (const Tap &tap : taps) {
            SCOPED_TRACE(int(tap.way));
            press(tap.button, tap.way);
            ASSERT_TRUE(actions) << "the feedback rebuilt the action row";
            EXPECT_EQ(actions->shownFeedback(), tap.shown);
            EXPECT_TRUE(waitUntil([&] { return lastFeedback() == tap.sent; })) << lastFeedback().toStdString();
            // The row shows the answer in place: a keyboard user's focus stays on it.
            ASSERT_EQ(page()->messageList()->bubbleFor(message.id), reply);
            ASSERT_TRUE(actions) << "the feedback rebuilt the action row";
            ASSERT_EQ(reply->responseActions(), actions.data());
            const bool liked = tap.shown == AssistantMessageFeedback::like;
            const bool disliked = tap.shown == AssistantMessageFeedback::dislike;
            EXPECT_EQ(actions->button(B::like)->label, liked ? s.chatUnlike() : s.chatLike());
            EXPECT_EQ(actions->button(B::like)->asset, liked ? QStringLiteral("assets/icons/vexo/thumb-up-filled.svg")
                                                             : QStringLiteral("assets/icons/vexo/thumb-up.svg"));
            EXPECT_EQ(actions->button(B::dislike)->label, disliked ? s.chatUndislike() : s.chatDislike());
            QAccessibleInterface *like = accessibleNamed(actions->button(B::like)->label);
            ASSERT_NE(like, nullptr);
            EXPECT_TRUE(like->state().selectable);
            EXPECT_EQ(like->state().selected, liked);
        }
        // Copy, by each way: the reply's copy text, then the copied look.
        for (const Way way : {Way::pointer, Way::returnKey, Way::accessible}) {
            SCOPED_TRACE(int(way));
            QGuiApplication::clipboard()->setText(QStringLiteral("-"));
            ASSERT_TRUE(waitUntil([&] { return !actions->copied(); }, ChatResponseActions::kCopiedResetMs + 2000));
            press(B::copy, way);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), buildCopyableAssistantText(message.blocks, message.text));
            EXPECT_EQ(actions->button(B::copy)->label, s.msgCopied());
            EXPECT_EQ(actions->button(B::copy)->asset, QStringLiteral("assets/icons/vexo/check.svg"));
            EXPECT_TRUE(actions->button(B::copy)->active);
        }
        // Keyboard order: Tab walks every button from the first, Shift+Tab walks back.
        actions->clearFocus();
        actions->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(actions->focusedButton(), shown[i].button) << i;
            EXPECT_EQ(row->focusChild() ? row->focusChild()->text(QAccessible::Name) : QString(),
                      actions->button(shown[i].button)->label);
            if (i + 1 < shown.size())
                QTest::keyClick(actions, Qt::Key_Tab);
        }
        QTest::keyClick(actions, Qt::Key_Backtab);
        EXPECT_EQ(actions->focusedButton(), shown[shown.size() - 2].button);
        // "More" by the keyboard: its menu opens with the first entry focused, in the window's
        // language; Escape closes it.
        pressKey(B::more, Qt::Key_Return);
        VexoPopover *more = actions->moreMenu();
        ASSERT_NE(more, nullptr);
        ASSERT_TRUE(waitUntil([&] { return more->isOpen() && more->panel() && more->panel()->isVisible(); }));
        EXPECT_TRUE(more->panel()->isAncestorOf(QApplication::focusWidget())) << "the menu took no focus";
        QStringList labels;
        for (const VexoPopoverItem *item : more->panel()->findChildren<VexoPopoverItem *>())
            labels.append(item->action().label);
        EXPECT_EQ(labels, (QStringList{s.chatRegenerate(), s.chatShare(), s.commonDelete()}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !more->isOpen(); }));
        EXPECT_EQ(more->accessibleName(), s.chatMore());
        EXPECT_EQ(more->geometry().topLeft(), actions->button(B::more)->rect.topLeft());
        // By the pointer afterwards: the menu's own button opens it again.
        QTest::mouseClick(more->trigger(), Qt::LeftButton, {}, more->trigger()->rect().center());
        EXPECT_TRUE(waitUntil([&] { return more->isOpen(); }));
        QTest::mouseClick(more->trigger(), Qt::LeftButton, {}, more->trigger()->rect().center());
        EXPECT_TRUE(waitUntil([&] { return !more->isOpen(); }));
    }
    // answer: Markdown every answer holds after its number.
    QString seedConversation(int count, const QString &answer = {})
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/chat/conversation"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QByteArray body = QJsonDocument(QJsonObject {
            { "userId", userId() }, { "title", "长对话" }, { "count", count }, { "answer", answer } }).toJson();
        std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll())
            .object()
            .value("resContent")
            .toObject()
            .value("conversationId")
            .toString();
    }
    // Sets the list's distance from its newest end, as a reader's scrolling would.
    void scrollFromNewestEnd(double pixels)
    {
        QScrollBar *bar = scroll()->verticalScrollBar();
        bar->setValue(bar->maximum() - int(pixels));
        QCoreApplication::processEvents();
    }
    void snapshot(const QString &name)
    {
        const QByteArray folder = qgetenv("VEXO_CHAT_SNAPSHOT");
        if (!folder.isEmpty())
            window->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // The message rows the list shows now, top to bottom, in viewport coordinates.
    QList<QRect> rowsOnScreen() const
    {
        QWidget *viewport = scroll()->viewport();
        QList<QRect> rows;
        for (QWidget *row : viewport->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QRect box(row->pos(), row->size());
            if (row->inherits("vexo::ChatMessageItem") && row->isVisible() && box.intersects(viewport->rect()))
                rows.append(box);
        }
        std::sort(rows.begin(), rows.end(), [](const QRect &a, const QRect &b) { return a.y() < b.y(); });
        return rows;
    }
    // The rows on screen stand one under another in the centred column, the newest at the end when
    // the reader is there.
    void expectRowsInPlace(const char *where)
    {
        SCOPED_TRACE(where);
        const QList<QRect> rows = rowsOnScreen();
        ASSERT_FALSE(rows.isEmpty()) << "no message on screen";
        const int width = std::min(scroll()->width(), ChatMessageScrollArea::kContentMaxWidth);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            EXPECT_GE(rows[i].left(), 0);
            EXPECT_LE(rows[i].right(), scroll()->viewport()->width());
            EXPECT_GE(rows[i].width(), width - scroll()->verticalScrollBar()->sizeHint().width());
            if (i > 0) {
                EXPECT_EQ(rows[i].top(), rows[i - 1].bottom() + 1) << "rows " << i - 1 << " and " << i << " overlap or part";
            }
        }
        if (scroll()->pixels() < 0.5 && scroll()->maxExtent() > 0) {
            EXPECT_EQ(rows.last().bottom() + 1, scroll()->viewport()->height() - ChatMessageScrollArea::kBottomMarginPx);
        }
    }
    // Opens a conversation of 20 messages and lets it settle: every row measured.
    void openConversation(const QString &id)
    {
        home()->chatController().selectConversation(id);
        ASSERT_TRUE(waitUntil([&] {
            const ChatSessionState state = page()->chatSession().state();
            return state.conversationId == id && state.messages.size() == 20 && !state.isInitialLoading
                && !scroll()->measuringAhead();
        }));
        QTest::qWait(100);
    }
    // What the list holds in the very step a conversation of 20 messages takes it, before any
    // later turn.
    struct SwitchStep
    {
        bool seen = false;
        int built = 0;
        double extent = 0;
        double pixels = 0;
        QList<int> heights; // -1 for a row without its widget
        QList<int> tops; // where each built row stands in the viewport
        int made = 0; // row widgets made up to the step, also those let go again in it
    };
    // Counts the widgets made on the object it watches.
    class ChildCounter : public QObject
    {
    public:
        explicit ChildCounter(QObject *watched) { watched->installEventFilter(this); }
        int added = 0;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            added += event->type() == QEvent::ChildAdded ? 1 : 0;
            return false;
        }
    };
    SwitchStep switchTo(const QString &id)
    {
        SwitchStep step;
        QObject guard; // the probe ends with this scope
        ChildCounter made(scroll()->viewport());
        QObject::connect(&page()->chatSession(), &ChatSessionNotifier::changed, &guard, [&] {
            const ChatSessionState state = page()->chatSession().state();
            if (step.seen || state.conversationId != id || state.messages.size() != 20)
                return;
            step.seen = true;
            step.made = made.added;
            for (int i = 0; i < 20; ++i) {
                const QWidget *row = scroll()->messageWidget(i);
                step.built += row ? 1 : 0;
                step.heights.append(row ? row->height() : -1);
                step.tops.append(row ? row->y() : 0);
            }
            step.extent = scroll()->maxExtent();
            step.pixels = scroll()->pixels();
        });
        home()->chatController().selectConversation(id);
        EXPECT_TRUE(waitUntil([&] { return step.seen; }));
        return step;
    }
    // Scrolled to the oldest end, the content keeps the height it settled at and its rows stand in place.
    void expectTheOldestEndAtTheSettledHeight(double settled, const char *fault)
    {
        scrollFromNewestEnd(settled);
        ASSERT_TRUE(waitUntil([&] { return scroll()->messageWidget(0) && scroll()->messageWidget(0)->isVisible(); }));
        QTest::qWait(100);
        EXPECT_EQ(scroll()->maxExtent(), settled) << fault;
        expectRowsInPlace("at the oldest end");
    }
    // The oldest question whose row the switching step did not build; -1 for none.
    int oldestQuestionBuiltAfter(const SwitchStep &step) const
    {
        const ChatSessionState state = page()->chatSession().state();
        for (int i = 0; i < 20 && i < state.messages.size(); ++i) {
            if (step.heights.value(i) < 0 && state.messages[i].role == MessageRole::user)
                return i;
        }
        return -1;
    }
    // The question at index is on screen with its text, and a drag over it selects what Ctrl+C copies.
    void expectAQuestionSelectedAndCopied(int index)
    {
        const ChatSessionState state = page()->chatSession().state();
        QWidget *row = scroll()->messageWidget(index);
        ASSERT_NE(row, nullptr);
        auto *text = row->findChild<QWidget *>(QStringLiteral("user-message-text"));
        ASSERT_NE(text, nullptr);
        auto *label = text->findChild<VexoText *>();
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), state.messages[index].text);
        const QPoint from(2, label->height() / 2);
        const QPoint to(label->width() - 2, label->height() / 2);
        QTest::mousePress(label, Qt::LeftButton, {}, from);
        QTest::mouseMove(label, to);
        QTest::mouseRelease(label, Qt::LeftButton, {}, to);
        ASSERT_FALSE(label->selectedText().isEmpty());
        EXPECT_TRUE(state.messages[index].text.contains(label->selectedText()));
        QApplication::clipboard()->clear();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), label->selectedText());
    }
    // The rows built in the switching step stand one under another up to the newest end.
    static void expectTheEndBuiltInTheStep(const SwitchStep &step, int viewportHeight)
    {
        ASSERT_GE(step.built, 1);
        ASSERT_GE(step.heights.value(19), 0) << "the newest row waited for a later turn";
        EXPECT_EQ(step.pixels, 0);
        EXPECT_EQ(step.tops.value(19) + step.heights.value(19), viewportHeight - ChatMessageScrollArea::kBottomMarginPx);
        int i = 19;
        while (i > 0 && step.heights.value(i - 1) >= 0) {
            EXPECT_EQ(step.tops.value(i - 1) + step.heights.value(i - 1), step.tops.value(i)) << "rows " << i - 1 << " and " << i;
            --i;
        }
        for (int j = 0; j < i; ++j)
            EXPECT_LT(step.heights.value(j), 0) << "row " << j << " built apart from the rows at the end";
    }
    // Every row built in the switching step still stands where it stood, at the height it had.
    void expectTheStepsRowsUnmoved(const SwitchStep &step)
    {
        for (int i = 0; i < 20; ++i) {
            if (step.heights.value(i) < 0)
                continue;
            const QWidget *row = scroll()->messageWidget(i);
            ASSERT_NE(row, nullptr) << "row " << i;
            EXPECT_EQ(row->y(), step.tops.value(i)) << "row " << i << " moved";
            EXPECT_EQ(row->height(), step.heights.value(i)) << "row " << i << " settled at another height";
        }
    }
    // Switches from one conversation of 20 messages to another never shown: the step builds the
    // rows at the newest end, and the rest are measured in the turns after without moving them.
    void switchToAConversationNotShownBefore(SwitchStep &step)
    {
        const QString first = seedConversation(20);
        const QString second = seedConversation(20);
        openConversation(first);
        step = switchTo(second);
        ASSERT_TRUE(step.seen);
        expectTheEndBuiltInTheStep(step, scroll()->viewport()->height());
        ASSERT_TRUE(waitUntil([&] { return !scroll()->measuringAhead(); }));
        QTest::qWait(100);
        EXPECT_EQ(scroll()->pixels(), 0) << "the reader was moved from the newest end";
        expectTheStepsRowsUnmoved(step);
        expectRowsInPlace("at the newest end");
    }
    // A step builds rows only until its slice of the turn is spent, so on a quick run the rows of a
    // conversation can all fit in it: a few fresh conversations give one whose step left rows (and
    // what `leftForLater` looks for) to the later turns. A step that never stops fails every time.
    void switchToAConversationLeavingRowsForLater(
        SwitchStep &step, const std::function<bool(const SwitchStep &)> &leftForLater = [](const SwitchStep &) { return true; })
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            step = {};
            ASSERT_NO_FATAL_FAILURE(switchToAConversationNotShownBefore(step));
            if (step.made < 20 && leftForLater(step))
                return;
        }
        FAIL() << "every row was built in the switching step, each time";
    }
    // Switches from one conversation of 20 messages to another: the step that brings the second
    // one builds the rows at its end, the rest are measured in the turns after without moving
    // what the step showed. Then the "more" of its last reply, built with the row, opens its menu
    // in the window's language, below the button's end (its left edge in a right-to-left window).
    void switchConversationsAndOpenAReplysMenu()
    {
        SwitchStep step;
        ASSERT_NO_FATAL_FAILURE(switchToAConversationLeavingRowsForLater(step));

        const ChatSessionState state = page()->chatSession().state();
        ChatBubble *reply = page()->messageList()->bubbleFor(state.messages.last().id);
        ASSERT_NE(reply, nullptr);
        ChatResponseActions *actions = reply->responseActions();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->isVisible());
        const std::optional<ChatResponseActions::ButtonLook> painted = actions->button(ChatResponseActions::Button::more);
        ASSERT_TRUE(painted);
        QTest::mouseClick(actions, Qt::LeftButton, {}, painted->rect.center());
        VexoPopover *more = actions->moreMenu();
        ASSERT_NE(more, nullptr);
        ASSERT_TRUE(waitUntil([&] { return more->isOpen() && more->panel() && more->panel()->isVisible(); }));
        EXPECT_EQ(more->geometry(), painted->rect) << "the menu's button is not where the row painted it";
        QWidget *panel = more->panel();
        QStringList labels;
        for (const VexoPopoverItem *item : panel->findChildren<VexoPopoverItem *>())
            labels.append(item->action().label);
        const S s = S::of(context->messages());
        EXPECT_EQ(labels, (QStringList{s.chatRegenerate(), s.chatShare(), s.commonDelete()}));
        const bool rtl = window->layoutDirection() == Qt::RightToLeft;
        EXPECT_EQ(panel->layoutDirection(), window->layoutDirection());
        const QRect button(more->trigger()->mapTo(window.get(), QPoint(0, 0)), more->trigger()->size());
        const QRect opened(panel->mapTo(window.get(), QPoint(0, 0)), panel->size());
        EXPECT_GE(opened.top(), button.bottom()) << "the menu does not open below the button";
        if (rtl)
            EXPECT_EQ(opened.left(), button.left()) << "the menu does not open at the button's end";
        else
            EXPECT_EQ(opened.right(), button.right()) << "the menu does not open at the button's end";
        snapshot(rtl ? QStringLiteral("chat_more_menu_ar") : QStringLiteral("chat_more_menu"));
    }

    // A long conversation read at its end and half way up, then a long answer asked for.
    void walkALongConversation(const QString &name)
    {
        const QString id = seedConversation(60);
        home()->chatController().selectConversation(id);
        ASSERT_TRUE(waitUntil([&] {
            const ChatSessionState state = page()->chatSession().state();
            return state.messages.size() == 20 && !state.isInitialLoading && scroll()->maxExtent() > 300;
        }));
        QTest::qWait(100);
        expectRowsInPlace("at the end");
        snapshot(name + QStringLiteral("_end"));
        scrollFromNewestEnd(scroll()->maxExtent() / 2);
        QTest::qWait(100);
        expectRowsInPlace("half way up");
        snapshot(name + QStringLiteral("_middle"));

        ask(QStringLiteral("[long] a report of the week"));
        ASSERT_TRUE(settled(60000));
        QTest::qWait(300);
        EXPECT_LE(scroll()->pixels(), ChatScrollManager::kNearLatestPx) << "the asker was left behind by the answer";
        expectRowsInPlace("finished");
        snapshot(name + QStringLiteral("_finished"));
    }

    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    std::unique_ptr<AppContext> context;
    std::shared_ptr<AuthService> auth;
    AppModules modules;
    std::unique_ptr<QWidget> window;
    VexoDesktopApp *app = nullptr;
    const QString phone = QStringLiteral("13800138000");
};

} // namespace

TEST_F(ChatPageWindow, AQuestionStreamsItsAnswerIntoTheConversation)
{
    ASSERT_EQ(home()->shell()->currentNavId(), "home");
    EXPECT_TRUE(page()->isGreetingView());
    EXPECT_TRUE(page()->findChild<VexoCanvasBackground *>(QStringLiteral("chatCanvasBackground")));
    snapshot(QStringLiteral("chat_greeting"));

    ask(QStringLiteral("你好"));
    // The conversation view replaces the greeting before the server names the conversation.
    EXPECT_FALSE(page()->isGreetingView());
    EXPECT_TRUE(page()->composer()->input()->textField()->toPlainText().isEmpty());
    ASSERT_TRUE(settled());

    const ChatSessionState state = page()->chatSession().state();
    ASSERT_EQ(state.messages.size(), 2);
    ASSERT_TRUE(state.conversationId.has_value());
    ChatBubble *reply = page()->messageList()->bubbleFor(state.messages[1].id);
    ASSERT_TRUE(reply);
    QStringList shown;
    for (const ChatMarkdown *markdown : reply->findChildren<ChatMarkdown *>())
        shown.append(markdown->data());
    EXPECT_TRUE(shown.contains(QStringLiteral("收到：你好"))) << shown.join('|').toStdString();
    EXPECT_TRUE(reply->responseActions());
    EXPECT_TRUE(page()->messageList()->bubbleFor(state.messages[0].id));
    // The shell now holds the new conversation as selected.
    EXPECT_EQ(context->providers().read(selectedConversationIdProvider)->state(), state.conversationId);
    snapshot(QStringLiteral("chat_answer"));

    // A new chat returns to the greeting.
    home()->chatController().startNewChat();
    EXPECT_TRUE(page()->isGreetingView());
}

TEST_F(ChatPageWindow, TheReplysActionButtonsAnswerThePointerTheKeyboardAndAssistiveTechnology)
{
    checkTheActionRowAnswersPointerAndKeyboard();
}

TEST_F(ChatPageWindow, AFailedReplyShowsItsCardWithARetryInsteadOfTheActions)
{
    ask(QStringLiteral("[error]"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(
        waitUntil([&] { return page()->findChild<QWidget *>(QStringLiteral("chat-reply-failure-card")) != nullptr; }));
    const ChatMessage reply = page()->chatSession().state().messages.back();
    ChatBubble *bubble = page()->messageList()->bubbleFor(reply.id);
    ASSERT_TRUE(bubble);
    EXPECT_FALSE(bubble->responseActions()); // no action row under a failure
    EXPECT_TRUE(bubble->findChild<QWidget *>(QStringLiteral("chat-reply-failure-retry")));
}

// The window's own chat session confirms a proposed schedule on the server: the schedule lands in
// the user's calendar, the created toast shows and the card, read again, is settled.
TEST_F(ChatPageWindow, ConfirmingAScheduleCardCreatesTheScheduleOnTheServer)
{
    ask(QStringLiteral("[schedule]"));
    ASSERT_TRUE(settled());
    ChatScheduleCard *card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = page()->findChild<ChatScheduleCard *>();
        return card && card->actionButton(0) && card->actionButton(0)->isEnabled();
    }));
    const ChatMessage reply = page()->chatSession().state().messages.back();
    VexoButton *confirm = card->actionButton(0);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());

    const S s = S::of(context->messages());
    ASSERT_TRUE(waitUntil([&] {
        for (VexoToast *toast : window->findChildren<VexoToast *>()) {
            if (toast->isVisibleTo(window.get()) && toast->messageLabel()->text() == s.chatScheduleCreated())
                return true;
        }
        return false;
    }));
    const auto sent = gateway().requestsTo(FocusCardService::kPath + userId());
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent[0].bodyObject();
    EXPECT_EQ(body.value("conversationId").toString(), page()->chatSession().state().conversationId);
    EXPECT_EQ(body.value("messageId").toString(), reply.serverMessageId());
    EXPECT_EQ(body.value("contentId").toString(), "card-" + reply.serverMessageId());
    EXPECT_EQ(body.value("idList").toArray(), QJsonArray{"proposed-" + reply.serverMessageId()});
    EXPECT_EQ(body.value("ruleIdList").toArray(), QJsonArray{"proposed-rule-" + reply.serverMessageId()});
    EXPECT_EQ(body.value("enterType").toInt(-1), 0);
    EXPECT_EQ(body.value("focusType").toInt(-1), 0);

    const auto &stored = gateway().areaState<gateway::CalendarState>().of(userId(), false).schedules;
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("title").toString(), QStringLiteral("产品评审"));
    // The card is rebuilt from the server's copy of the message: its row is settled.
    ASSERT_TRUE(waitUntil([&] {
        ChatScheduleCard *fresh = page()->findChild<ChatScheduleCard *>();
        return fresh && fresh->actionButton(0) && !fresh->actionButton(0)->isEnabled()
            && fresh->findChild<QWidget *>(QStringLiteral("chat-schedule-card-check"));
    }));
    snapshot(QStringLiteral("chat-schedule-card-confirmed"));
}

TEST_F(ChatPageWindow, ReadingHistoryHoldsStreamUpdatesBackBeyondOneHundredTwentyPixels)
{
    const QString id = seedConversation(20);
    home()->chatController().selectConversation(id);
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 20 && scroll()->maxExtent() > 400; }));
    QTest::qWait(50);
    EXPECT_EQ(scroll()->pixels(), 0); // opens on the newest message

    scrollFromNewestEnd(121);
    EXPECT_TRUE(page()->scrollManager().jumpButtonVisible());
    EXPECT_TRUE(page()->shouldDeferStreamUiRebuild());
    EXPECT_TRUE(page()->messageList()->jumpButton()->isVisible());

    scrollFromNewestEnd(120);
    EXPECT_FALSE(page()->scrollManager().jumpButtonVisible());
    EXPECT_FALSE(page()->shouldDeferStreamUiRebuild());
    EXPECT_FALSE(page()->messageList()->jumpButton()->isVisible());
}

TEST_F(ChatPageWindow, OlderMessagesLoadWithinOneHundredPixelsOfTheOldestEnd)
{
    const QString id = seedConversation(30);
    home()->chatController().selectConversation(id);
    ASSERT_TRUE(waitUntil([&] {
        const ChatSessionState state = page()->chatSession().state();
        return state.messages.size() == 20 && !state.isInitialLoading && state.hasMoreMessages && scroll()->maxExtent() > 300;
    }));
    // The rows above the first screen are measured in the turns after it.
    ASSERT_TRUE(waitUntil([&] { return !scroll()->measuringAhead(); }));
    QTest::qWait(50);
    const double far = scroll()->maxExtent();

    // The content kept its size while it settled.
    ASSERT_EQ(scroll()->maxExtent(), far);
    scrollFromNewestEnd(far - 101);
    QTest::qWait(200);
    EXPECT_EQ(page()->chatSession().state().messages.size(), 20);

    scrollFromNewestEnd(far - 100);
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 30; }));
    // The page added above keeps what the reader was looking at: same distance from the newest end.
    QTest::qWait(50);
    EXPECT_NEAR(scroll()->pixels(), far - 100, 1);
}

TEST_F(ChatPageWindow, SwitchingConversationsGivesEveryRowItsHeightAtOnceAndTheMoreMenuOpens)
{
    switchConversationsAndOpenAReplysMenu();
}

// A conversation opened again: in the switching step only the rows near the screen are built and
// the others already stand at the heights they had, so nothing moves once they are built; scrolled
// to the oldest end, a question built only then shows its text and is selected and copied. After
// the window grew narrower the old heights no longer hold: the rows are measured in the turns
// after the step, and nothing changes height when the oldest end is reached.
TEST_F(ChatPageWindow, AConversationOpenedAgainBuildsTheRowsNearTheScreenAtTheHeightsTheyHad)
{
    const struct
    {
        const char *name;
        int narrowerBy;
        bool heightsKnown;
    } cases[] = {
        {"same window", 0, true},
        {"narrower window", 300, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // As above: on a quick run a step may fit every row in its slice, so a few fresh pairs.
        SwitchStep step;
        for (int attempt = 0; attempt < 5 && (attempt == 0 || step.made >= 20); ++attempt) {
            if (attempt > 0 && c.narrowerBy > 0) {
                window->resize(window->width() + c.narrowerBy, window->height());
                app->resize(window->size());
                QTest::qWait(100);
            }
            const QString first = seedConversation(20);
            const QString second = seedConversation(20);
            openConversation(first);
            openConversation(second);
            if (c.narrowerBy > 0) {
                window->resize(window->width() - c.narrowerBy, window->height());
                app->resize(window->size());
                QTest::qWait(100);
            }
            step = switchTo(first);
            ASSERT_TRUE(step.seen);
        }
        EXPECT_LT(step.made, 20) << "every row was built in the switching step, each time";
        ASSERT_TRUE(waitUntil([&] { return !scroll()->measuringAhead(); }));
        QTest::qWait(300);
        const double settled = scroll()->maxExtent();
        if (c.heightsKnown) {
            EXPECT_EQ(settled, step.extent) << "the content changed its height once its rows were built";
        }
        expectTheStepsRowsUnmoved(step);
        expectRowsInPlace("at the newest end");

        // Heights kept from another width would be found wrong only here.
        expectTheOldestEndAtTheSettledHeight(settled, "rows far from the screen stood at wrong heights");
        const int later = oldestQuestionBuiltAfter(step);
        if (!c.heightsKnown) {
            window->resize(window->width() + c.narrowerBy, window->height());
            app->resize(window->size());
            continue;
        }
        ASSERT_GE(later, 0);
        expectAQuestionSelectedAndCopied(later);
    }
}

// A conversation never shown before: the switching step builds the rows at its end; those above
// are measured in the turns after without moving what the step showed, and the content then has
// its whole height, which reaching the oldest end no longer changes; there a question built after
// the step shows its text and is selected and copied.
TEST_F(ChatPageWindow, AFirstSwitchShowsTheEndAtOnceAndMeasuresTheRowsAboveWithoutMovingIt)
{
    SwitchStep step;
    ASSERT_NO_FATAL_FAILURE(switchToAConversationLeavingRowsForLater(step, [this](const SwitchStep &s) {
        return oldestQuestionBuiltAfter(s) >= 0;
    }));
    const double settled = scroll()->maxExtent();

    expectTheOldestEndAtTheSettledHeight(settled, "rows above the step's screen stood at estimates");
    const int later = oldestQuestionBuiltAfter(step);
    ASSERT_GE(later, 0);
    expectAQuestionSelectedAndCopied(later);
}

// The real window holds a long conversation and a long answer in place, at the end and scrolled up.
TEST_F(ChatPageWindow, ALongConversationAndALongAnswerStandInPlace)
{
    walkALongConversation(QStringLiteral("chat_long"));
}

TEST_F(ChatPageWindow, SendingWhileReadingHistoryReturnsToTheNewestEnd)
{
    const QString id = seedConversation(20);
    home()->chatController().selectConversation(id);
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 20; }));
    ASSERT_TRUE(waitUntil([&] { return scroll()->maxExtent() > 300; }));
    scrollFromNewestEnd(scroll()->maxExtent());
    ASSERT_TRUE(page()->scrollManager().jumpButtonVisible());
    ask(QStringLiteral("新的问题"));
    ASSERT_TRUE(settled());
    QTest::qWait(50);
    EXPECT_LE(scroll()->pixels(), ChatScrollManager::kNearLatestPx);
    EXPECT_FALSE(page()->scrollManager().jumpButtonVisible());
}

TEST_F(ChatPageWindow, TheModelTitleOffersTheModelsOfTheUsersSettings)
{
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().models.size() == 3; }));
    const ChatSessionState state = page()->chatSession().state();
    EXPECT_EQ(state.models[0].model, "vexo-lite");
    EXPECT_EQ(state.models[2].label, "Vexo Max");
    EXPECT_FALSE(state.models[2].unlocked);
    EXPECT_EQ(state.selectedModelId, "vexo-lite");
    EXPECT_FALSE(state.isLoadingModels);

    QTest::mouseClick(page()->modelTitle(), Qt::LeftButton, {}, page()->modelTitle()->rect().center());
    EXPECT_TRUE(page()->modelMenu().isOpen());
    snapshot(QStringLiteral("chat_model_menu"));
}

// The title's chevron turns half a turn while the model menu is open and back once it closes. It
// kept pointing down, so the title looked the same open and closed.
TEST_F(ChatPageWindow, TheModelTitlesChevronTurnsWhileTheMenuIsOpen)
{
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().models.size() == 3; }));
    VexoIcon *chevron = page()->modelTitleChevron();
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(chevron->turns(), 0.0);
    QTest::mouseClick(page()->modelTitle(), Qt::LeftButton, {}, page()->modelTitle()->rect().center());
    ASSERT_TRUE(page()->modelMenu().isOpen());
    EXPECT_TRUE(waitUntil([&] { return chevron->turns() == 0.5; })) << chevron->turns();
    QTest::mouseClick(page()->modelTitle(), Qt::LeftButton, {}, page()->modelTitle()->rect().center());
    ASSERT_FALSE(page()->modelMenu().isOpen());
    EXPECT_TRUE(waitUntil([&] { return chevron->turns() == 0.0; })) << chevron->turns();
}

// Stands in for the chat page on the shell's controller, counting what the shell asks of it.
class CountingChatPageHandle : public ChatPageHandle
{
public:
    void startNewChat() override {}
    void selectConversation(const QString &) override {}
    void cancelActiveVoiceInput() override { ++voiceCancels; }
    void clearTextSelection() override {}
    std::optional<QString> activeConversationId() const override { return std::nullopt; }
    int voiceCancels = 0;
};

TEST_F(ChatPageWindow, OpeningTheSettingsEndsVoiceInputFirst)
{
    CountingChatPageHandle handle;
    ChatPageController &controller = home()->chatController();
    ChatPageHandle *real = controller.page();
    controller.attach(&handle);
    int opened = 0;
    home()->shell()->setSettingsOpener([&](std::optional<AccountMenuKey>) {
        EXPECT_EQ(handle.voiceCancels, 1) << "voice input stops before the settings show";
        ++opened;
    });

    home()->shell()->openSettings(AccountMenuKey::modelSettings);

    EXPECT_EQ(opened, 1);
    EXPECT_EQ(handle.voiceCancels, 1);
    controller.attach(real);
}

TEST_F(ChatPageWindow, TheSidebarListsConversationsOpensOneAndDeletesIt)
{
    const QString older = seedConversation(2);
    const QString newer = seedConversation(3);
    auto *recent = home()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    recent->refresh();
    ASSERT_TRUE(waitUntil([&] { return recent->tileIds().size() == 2; }));
    const auto indexOf = [&](const QString &id) { return int(recent->tileIds().indexOf(id)); };
    ASSERT_GE(indexOf(newer), 0);
    ASSERT_GE(indexOf(older), 0);
    // A tile added to a shown list is shown by its layout on the next turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return recent->tiles()[0]->isVisible(); }));

    ConversationTile *picked = recent->tiles()[indexOf(older)];
    QTest::mouseClick(picked, Qt::LeftButton, {}, picked->rect().center());
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 2; }));
    EXPECT_EQ(page()->chatSession().state().conversationId, older);
    EXPECT_EQ(context->providers().read(selectedConversationIdProvider)->state(), older);
    ASSERT_TRUE(waitUntil([&] { return recent->tileIds().size() == 2; }));
    EXPECT_FALSE(recent->tiles()[indexOf(older)]->showsUnreadDot()) << "the open conversation is never unread";
    snapshot(QStringLiteral("chat_sidebar"));

    // Deleting the open conversation removes it and starts a new chat.
    ConversationTile *tile = recent->tiles()[indexOf(older)];
    tile->openMenuAt(tile->mapToGlobal(tile->rect().center()));
    auto *entry = tile->menu()->findChild<QWidget *>(QStringLiteral("conversation-tile-delete"));
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    ASSERT_TRUE(waitUntil([&] { return recent->tileIds() == QStringList{newer}; }));
    EXPECT_TRUE(waitUntil([&] { return page()->isGreetingView(); }));
    EXPECT_FALSE(page()->chatSession().state().conversationId.has_value());
}

// The sidebar's new-chat entry leaves the open conversation for a new chat, also when the home
// screen is already on show.
TEST_F(ChatPageWindow, TheNewChatEntryOpensANewChatOverAnOpenConversation)
{
    const QString open = seedConversation(2);
    auto *recent = home()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    recent->open(open);
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 2; }));
    ASSERT_FALSE(page()->isGreetingView());

    ShellNavItem *newChat = nullptr;
    for (ShellNavItem *item : home()->shell()->sidebar()->findChildren<ShellNavItem *>()) {
        if (item->navId() == QLatin1String("home"))
            newChat = item;
    }
    ASSERT_NE(newChat, nullptr);
    QTest::mouseClick(newChat, Qt::LeftButton, {}, newChat->rect().center());
    EXPECT_TRUE(waitUntil([&] { return page()->isGreetingView(); }));
    EXPECT_FALSE(page()->chatSession().state().conversationId.has_value());
    EXPECT_FALSE(context->providers().read(selectedConversationIdProvider)->state().has_value());

    // From another destination it opens a new chat too, not the conversation left there.
    recent->open(open);
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 2; }));
    context->providers().read(shellNavIdProvider)->setState(QStringLiteral("calendar"));
    QTest::mouseClick(newChat, Qt::LeftButton, {}, newChat->rect().center());
    ASSERT_EQ(home()->shell()->currentNavId(), QStringLiteral("home"));
    EXPECT_TRUE(waitUntil([&] { return page() && page()->isGreetingView(); }));
    EXPECT_FALSE(page()->chatSession().state().conversationId.has_value());
}

TEST_F(ChatPageWindow, TheFirstReplyOfANewChatListsItInTheSidebarAsTheSelectedOne)
{
    auto *recent = home()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    QTest::qWait(200); // the shell's first load of the list is over
    ask(QStringLiteral("你好"));
    ASSERT_TRUE(settled());
    const std::optional<QString> id = page()->chatSession().state().conversationId;
    ASSERT_TRUE(id.has_value());

    ASSERT_TRUE(waitUntil([&] { return !recent->tileIds().isEmpty() && recent->tileIds().first() == *id; }));
    EXPECT_EQ(context->providers().read(selectedConversationIdProvider)->state(), *id);
    EXPECT_FALSE(recent->tiles().first()->showsUnreadDot());
}

TEST_F(ChatPageWindow, AConversationDeletedElsewhereLeavesTheListAndTheOpenOneGivesWayToANewChat)
{
    const QString open = seedConversation(2);
    const QString other = seedConversation(2);
    auto *recent = home()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        recent->refresh();
        return recent->tileIds().size() == 2;
    }));
    recent->open(open);
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 2; }));

    // One that is not on show goes quietly.
    recent->onConversationDeletedElsewhere(other);
    EXPECT_EQ(recent->tileIds(), QStringList{open});
    EXPECT_EQ(page()->chatSession().state().conversationId, open);

    recent->onConversationDeletedElsewhere(open);
    EXPECT_TRUE(recent->tileIds().isEmpty());
    const S s = S::of(context->messages());
    bool toasted = false;
    for (VexoToast *toast : window->findChildren<VexoToast *>())
        toasted = toasted || toast->messageLabel()->text() == s.shellConversationDeletedOnOtherDevice();
    EXPECT_TRUE(toasted);
    EXPECT_TRUE(waitUntil([&] { return page()->isGreetingView(); }));
    EXPECT_FALSE(context->providers().read(selectedConversationIdProvider)->state().has_value());
    recent->onConversationDeletedElsewhere(QString()); // an empty id is ignored
}

TEST_F(ChatPageWindow, AReplysListsShowTheirMarkersAtTheStartEdge)
{
    checkAReplysListsStandAtTheStartEdge();
}

TEST_F(ChatPageWindow, ACodeAnswerStreamsWithItsBlockHighlighted)
{
    seedConversation(2);
    ask(QStringLiteral("[code] 写一段求和代码"));
    ASSERT_TRUE(settled());
    const ChatMessage reply = page()->chatSession().state().messages.back();
    ChatBubble *bubble = page()->messageList()->bubbleFor(reply.id);
    ASSERT_TRUE(bubble);
    ChatMarkdownTextView *code = nullptr;
    for (ChatMarkdownTextView *view : bubble->findChildren<ChatMarkdownTextView *>()) {
        if (view->plainText().contains(QStringLiteral("return n * (n + 1) / 2;")))
            code = view;
    }
    ASSERT_NE(code, nullptr);
    EXPECT_NE(code->document().findChild<ChatCodeHighlighter *>(), nullptr);
    if (auto *recent = home()->findChild<ShellRecentConversations *>())
        recent->refresh();
    QTest::qWait(300);
    snapshot(QStringLiteral("chat_code"));

    ask(QStringLiteral("[all]"));
    ASSERT_TRUE(settled());
    QTest::qWait(300);
    snapshot(QStringLiteral("chat_all"));
}

// A finished reply opened again from the history draws what it drew when it had streamed: its
// thought folded away and its sources chip.
TEST_F(ChatPageWindow, AReplyOpenedAgainFromTheHistoryShowsItsThoughtFoldedAndItsSources)
{
    const auto expectThoughtAndSources = [&](const char *when) {
        SCOPED_TRACE(when);
        const ChatMessage reply = page()->chatSession().state().messages.back();
        ChatBubble *bubble = page()->messageList()->bubbleFor(reply.id);
        ASSERT_NE(bubble, nullptr);
        const QList<ChatThoughtSection *> thoughts = bubble->findChildren<ChatThoughtSection *>();
        ASSERT_EQ(thoughts.size(), 1);
        EXPECT_TRUE(thoughts.first()->isVisible());
        EXPECT_FALSE(thoughts.first()->isExpanded());
        const auto *chip = bubble->findChild<QWidget *>(QStringLiteral("assistant-sources-chip"));
        ASSERT_NE(chip, nullptr);
        EXPECT_TRUE(chip->isVisible());
    };
    ask(QStringLiteral("[all]"));
    ASSERT_TRUE(settled());
    const QString id = page()->chatSession().state().conversationId.value_or(QString());
    ASSERT_FALSE(id.isEmpty());
    ASSERT_NO_FATAL_FAILURE(expectThoughtAndSources("streamed"));

    const QString other = seedConversation(2);
    home()->chatController().selectConversation(other);
    ASSERT_TRUE(waitUntil([&] {
        const ChatSessionState state = page()->chatSession().state();
        return state.conversationId == other && !state.isInitialLoading;
    }));
    home()->chatController().selectConversation(id);
    ASSERT_TRUE(waitUntil([&] {
        const ChatSessionState state = page()->chatSession().state();
        return state.conversationId == id && !state.isInitialLoading && state.messages.size() == 2;
    }));
    // The rows come in over the next turns, as many as a loaded machine takes.
    ASSERT_TRUE(waitUntil([&] {
        const ChatBubble *bubble = page()->messageList()->bubbleFor(page()->chatSession().state().messages.back().id);
        return bubble && bubble->findChild<QWidget *>(QStringLiteral("assistant-sources-chip"));
    }));
    expectThoughtAndSources("opened again");
}

TEST_F(ChatPageWindow, TheSidebarListSitsOnTheSidebarSurfaceInTheDarkStyle)
{
    VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    seedConversation(2);
    auto *recent = home()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    // A refresh asked for while the shell's first load still runs is dropped, so ask until one
    // goes out after the seeding.
    ASSERT_TRUE(waitUntil([&] {
        recent->refresh();
        return recent->tileIds().size() == 1;
    }));
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    const auto at = [&](QPoint local) { return shot.pixelColor(recent->mapTo(window.get(), local)); };
    // Below the last row the list is empty; it must show what the heading stands on.
    const QColor underHeading = at(QPoint(2, 2));
    const QColor underList = at(QPoint(2, recent->height() - 4));
    EXPECT_LT(underList.lightness(), 100) << underList.name().toStdString();
    EXPECT_EQ(underList, underHeading);
}

TEST_F(ChatPageWindow, TheMessagesSitOnThePageBackgroundInTheDarkStyle)
{
    VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    ask(QStringLiteral("你好"));
    ASSERT_TRUE(settled());
    QApplication::processEvents();
    const QImage shot = window->grab().toImage();
    ChatMessageScrollArea *area = scroll();
    // Beside the bubbles, near the list's leading edge, only the page's background shows.
    const QColor beside = shot.pixelColor(area->mapTo(window.get(), QPoint(3, area->height() / 2)));
    EXPECT_LT(beside.lightness(), 100) << beside.name().toStdString();
}

// The composer is as wide as the conversation's column (at most 750, less where the page is
// narrower) and centred under it, on the greeting and in a conversation, in a small, a usual and
// the largest window.
TEST_F(ChatPageWindow, TheComposerIsAsWideAsTheConversationsColumnAndCentred)
{
    const auto check = [&](const char *view) {
        SCOPED_TRACE(view);
        QApplication::processEvents();
        ChatInput *input = page()->composer()->input();
        const QRect box(input->mapTo(page(), QPoint(0, 0)), input->size());
        const int pageWidth = page()->width();
        EXPECT_EQ(box.width(), std::min(750, pageWidth - 48)) << "in a page " << pageWidth << " px wide";
        EXPECT_LE(std::abs(box.left() - (pageWidth - 1 - box.right())), 1)
            << box.left() << " px before and " << pageWidth - 1 - box.right() << " px after it";
    };
    bool asked = false;
    for (const QSize size : {QSize(1024, 700), QSize(1280, 800), QSize(2560, 1440)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        app->resize(size);
        if (!asked) {
            check("greeting");
            ask(QStringLiteral("你好"));
            ASSERT_TRUE(settled());
            asked = true;
        }
        check("conversation");
    }
    home()->chatController().startNewChat();
    ASSERT_TRUE(page()->isGreetingView());
    check("greeting again");
}

// A live switch of the window's theme repaints an open conversation on the new canvas, with no
// change of the conversation to bring it about, and back again.
TEST_F(ChatPageWindow, AnOpenConversationTakesTheCanvasOfALiveThemeSwitch)
{
    ask(QStringLiteral("你好"));
    ASSERT_TRUE(settled());
    QApplication::processEvents();
    for (const VexoBrightness brightness : {VexoBrightness::dark, VexoBrightness::light}) {
        SCOPED_TRACE(brightness == VexoBrightness::dark ? "dark" : "light");
        VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        QApplication::processEvents();
        const QColor canvas = vexo::vexo(page()).backgroundCanvas.toQColor();
        const QImage shot = window->grab().toImage();
        ChatMessageScrollArea *area = scroll();
        // Beside the bubbles, in the list and in the page around it.
        const QColor inList = shot.pixelColor(area->mapTo(window.get(), QPoint(3, area->height() / 2)));
        const QColor aboveList = shot.pixelColor(area->mapTo(window.get(), QPoint(3, -2)));
        EXPECT_EQ(inList.name(), canvas.name());
        EXPECT_EQ(aboveList.name(), canvas.name());
        // The question asked before the switch stands in the new theme's box, its time still centred.
        QWidget *question = page()->findChild<QWidget *>(QStringLiteral("user-message-text"));
        ASSERT_TRUE(question);
        const QColor box = shot.pixelColor(question->mapTo(window.get(), QPoint(question->width() / 2, 3)));
        EXPECT_EQ(box.name(), vexo::vexo(page()).backgroundSubtle.toQColor().name());
        // Its words are in the theme's own text colour: the glyphs' strongest ink is that colour.
        const auto apart = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        const QRect inWindow(question->mapTo(window.get(), QPoint(0, 0)), question->size());
        QColor strongest = box;
        for (int y = inWindow.top(); y <= inWindow.bottom(); ++y)
            for (int x = inWindow.left(); x <= inWindow.right(); ++x)
                if (const QColor c = shot.pixelColor(x, y); apart(c, box) > apart(strongest, box))
                    strongest = c;
        const QColor words = vexo::vexo(page()).textPrimary.toQColor();
        EXPECT_LT(apart(strongest, words), 60) << "the question's words are " << strongest.name().toStdString()
                                               << ", the theme's text " << words.name().toStdString();
        for (VexoMonoLabel *time : page()->findChildren<VexoMonoLabel *>()) {
            if (time->parentWidget() && time->parentWidget()->inherits("vexo::ChatMessageItem")) {
                EXPECT_TRUE(time->alignment() & Qt::AlignHCenter) << time->text().toStdString();
            }
        }
    }
}

namespace {

// The strongest ink of the composer's draft, against the theme's text colour.
void expectTheDraftInTheThemesTextColour(QWidget *window, ChatPage *page)
{
    auto *field = page->findChild<QPlainTextEdit *>(QStringLiteral("chat-input-field"));
    ASSERT_NE(field, nullptr);
    if (field->toPlainText().isEmpty())
        QTest::keyClicks(field, QStringLiteral("MMMM WWWW"));
    QApplication::processEvents();
    const QImage whole = window->grab().toImage();
    const QImage shot = whole.copy(QRect(field->mapTo(window, QPoint(0, 0)), field->size()));
    const QColor ground = shot.pixelColor(shot.width() - 2, shot.height() / 2);
    const auto apart = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The caret inverts what lies under it; only the glyphs count.
    const QRect caret = field->cursorRect().translated(field->viewport()->pos()).adjusted(-2, 0, 2, 0);
    QColor strongest = ground;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QColor c = shot.pixelColor(x, y);
                x < caret.left() && apart(c, ground) > apart(strongest, ground))
                strongest = c;
    const QColor words = vexo::vexo(page).textPrimary.toQColor();
    EXPECT_LT(apart(strongest, words), 60) << "the draft is drawn in " << strongest.name().toStdString()
                                           << ", the theme's text is " << words.name().toStdString();
}

} // namespace

// A draft typed in the composer is drawn in the theme's text colour on each side of a live switch.
TEST_F(ChatPageWindow, TheComposersDraftIsInTheThemesTextColourAfterASwitch)
{
    for (const VexoBrightness brightness : {VexoBrightness::dark, VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(brightness == VexoBrightness::dark ? "dark" : "light");
        VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        expectTheDraftInTheThemesTextColour(window.get(), page());
    }
}

namespace {

// A podcast player that notes what it was asked to play and says it plays.
class NotingPodcastPlayer : public ChatPodcastPlayer
{
public:
    // failure: what every play answers instead of playing, when set.
    NotingPodcastPlayer(QStringList &played, std::optional<QString> failure) : m_played(played), m_failure(std::move(failure)) {}
    void setEvents(Events events) override { m_events = std::move(events); }
    void stop() override {}
    QCoro::Task<std::optional<QString>> play(QString url) override
    {
        m_played.append(url);
        if (m_failure)
            co_return m_failure;
        if (m_events.stateChanged)
            m_events.stateChanged(true);
        co_return std::nullopt;
    }
    void pause() override
    {
        if (m_events.stateChanged)
            m_events.stateChanged(false);
    }

private:
    QStringList &m_played;
    std::optional<QString> m_failure;
    Events m_events;
};

// The window with a podcast player of its own behind the cards, installed as the app installs its
// player before the window is filled.
class ChatPagePodcastWindow : public ChatPageWindow
{
protected:
    void prepareWindow() override
    {
        ChatPodcastPlaybackController::install(*context, [this] {
            ++playersMade;
            return std::make_unique<NotingPodcastPlayer>(played, playFailure);
        });
    }
    // The stand-in's signed link to an episode in its own store, up to its query.
    QString episodeLink(const QString &songId)
    {
        return gateway().objectStoreBaseUrl().toString()
            + QStringLiteral("/%1/podcast/episodes/%2.mp3?").arg(ObjectStoreState::kBucket, songId);
    }
    QStringList played;
    std::optional<QString> playFailure;
    int playersMade = 0;
};

// The same window in Arabic: the catalogue of ar_AE and the right-to-left direction the window
// root gives an Arabic window.
class ChatPageArabicWindow : public ChatPageWindow
{
protected:
    void prepareWindow() override { prepareArabicWindow(); }
};

// A window that starts in the dark style, as the app does when that is the saved choice.
class ChatPageDarkWindow : public ChatPageWindow
{
protected:
    void prepareWindow() override
    {
        VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
    }
};

} // namespace

TEST_F(ChatPageDarkWindow, TheComposersDraftIsInTheThemesTextColourFromTheStart)
{
    expectTheDraftInTheThemesTextColour(window.get(), page());
}

TEST_F(ChatPageArabicWindow, TheReplysActionButtonsAnswerThePointerTheKeyboardAndAssistiveTechnologyMirrored)
{
    checkTheActionRowAnswersPointerAndKeyboard();
}

TEST_F(ChatPageArabicWindow, ALongConversationAndALongAnswerStandInPlace)
{
    walkALongConversation(QStringLiteral("chat_long_ar"));
}

TEST_F(ChatPageArabicWindow, SwitchingConversationsGivesEveryRowItsHeightAtOnceAndTheMoreMenuOpensMirrored)
{
    switchConversationsAndOpenAReplysMenu();
}

TEST_F(ChatPageArabicWindow, AReplysListsShowTheirMarkersAtTheStartEdgeMirrored)
{
    checkAReplysListsStandAtTheStartEdge();
}

TEST_F(ChatPageArabicWindow, AStreamedReplyAndTheComposerLayOutRightToLeft)
{
    ask(QStringLiteral("[markdown] \u0644\u062e\u0651\u0635 \u0627\u0644\u0627\u062c\u062a\u0645\u0627\u0639"));
    ASSERT_TRUE(settled());
    QTest::qWait(300);
    const ChatSessionState state = page()->chatSession().state();
    ASSERT_EQ(state.messages.size(), 2);
    ChatBubble *question = page()->messageList()->bubbleFor(state.messages[0].id);
    ChatBubble *reply = page()->messageList()->bubbleFor(state.messages[1].id);
    ASSERT_TRUE(question && reply);
    EXPECT_EQ(reply->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(page()->composer()->input()->textField()->hintText(),
              S::of(context->messages()).chatPlaceholderInitial());

    // The reply's first heading reads from the right edge of the reply.
    const auto *markdown = reply->findChild<ChatMarkdown *>();
    ASSERT_NE(markdown, nullptr);
    ASSERT_GE(markdown->blocks().size(), 4u);
    auto *heading = markdown->blockWidget(0)->findChild<ChatMarkdownTextView *>();
    ASSERT_NE(heading, nullptr);
    const int replyCentre = markdown->mapTo(window.get(), markdown->rect().center()).x();
    EXPECT_GT(heading->mapTo(window.get(), QPoint(heading->width() - 1, 0)).x(), replyCentre);

    // Code keeps reading left to right inside the mirrored reply.
    for (ChatMarkdownTextView *view : reply->findChildren<ChatMarkdownTextView *>()) {
        if (view->plainText().contains(QStringLiteral("def total"))) {
            EXPECT_EQ(view->document().firstBlock().textDirection(), Qt::LeftToRight);
        }
    }
    snapshot(QStringLiteral("chat_ar_reply"));
}

namespace {

// The chat window whose browser only records where the connector sign-in sends it.
class ChatPageConnectorSignIn : public ChatPageWindow
{
protected:
    void prepareWindow() override
    {
        context->providers().overrideWith(connectorOAuthLauncherProvider,
            std::make_shared<ExternalUrlLauncher>([this](const QUrl &url) {
                opened.append(url);
                return true;
            }));
    }

    // The browser finishes the newest authorisation session with that status.
    void completeInBrowser(const QString &status)
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/connector/complete"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QByteArray body = QJsonDocument(QJsonObject { { "status", status } }).toJson();
        std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->readAll().toStdString();
    }

    // Asks the question whose answer wants a connector and presses the block's sign-in button.
    ChatMessage askAndPressConnect()
    {
        ask(QStringLiteral("[connector] 明天有什么安排"));
        // The send may still wait for the location: wait for the finished reply's block, not for
        // "not generating", which also holds before the send goes out.
        VexoButton *button = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const ChatSessionState &state = page()->chatSession().state();
            if (state.isGenerating || state.messages.isEmpty())
                return false;
            button = authorizeButton(state.messages.back().id);
            return button != nullptr;
        }));
        const ChatMessage reply = page()->chatSession().state().messages.back();
        if (!button)
            return reply;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return opened.size() == 1; }));
        return reply;
    }

    VexoButton *authorizeButton(const QString &messageId) const
    {
        ChatBubble *bubble = page()->messageList()->bubbleFor(messageId);
        if (!bubble)
            return nullptr;
        for (VexoButton *button : bubble->findChildren<VexoButton *>(QStringLiteral("chat-connector-authorize")))
            if (button->isVisibleTo(bubble))
                return button;
        return nullptr;
    }

    // The newest reply's text (a regenerated answer may come under a new id).
    QString lastReplyText() const
    {
        const QList<ChatMessage> messages = page()->chatSession().state().messages;
        return messages.isEmpty() ? QString() : messages.back().text;
    }
    bool anyAuthorizeButtonShown() const
    {
        for (VexoButton *button : page()->findChildren<VexoButton *>(QStringLiteral("chat-connector-authorize")))
            if (button->isVisibleTo(page()))
                return true;
        return false;
    }

    QList<QUrl> opened;
};

} // namespace

TEST_F(ChatPageConnectorSignIn, ASignInThatSucceedsAnswersAgainAndShowsNoFailure)
{
    const ChatMessage reply = askAndPressConnect();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].query().contains(QStringLiteral("connect_session_id=")));
    // While the browser is open the row's button is busy and takes no second press.
    ASSERT_TRUE(waitUntil([&] {
        VexoButton *button = authorizeButton(reply.id);
        return button && button->options().loading;
    }));

    completeInBrowser(QStringLiteral("success"));
    ASSERT_TRUE(waitUntil([&] { return lastReplyText() == QStringLiteral("重新回答一遍。"); }, 15000));
    ASSERT_TRUE(settled());
    const S s = S::of(context->messages());
    EXPECT_FALSE(toasts().contains(s.chatConnectorAuthorizeFailedToast())) << toasts().join('|').toStdString();
    // The new answer replaced the block that asked for the sign-in.
    EXPECT_EQ(page()->chatSession().state().messages.size(), 2);
    EXPECT_FALSE(anyAuthorizeButtonShown());
}

TEST_F(ChatPageConnectorSignIn, ASignInTheServiceReportsAsFailedSaysSoAndKeepsTheBlock)
{
    const ChatMessage reply = askAndPressConnect();
    ASSERT_EQ(opened.size(), 1);
    completeInBrowser(QStringLiteral("failed"));
    const S s = S::of(context->messages());
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(s.chatConnectorAuthorizeFailedToast()); }, 15000));
    // The block is drawn again for its new state; a new button shows on the layout's next turn.
    ASSERT_TRUE(waitUntil([&] {
        VexoButton *button = authorizeButton(reply.id);
        return button && !button->options().loading;
    }));
    EXPECT_EQ(lastReplyText(), QStringLiteral("需要先连接 Google Calendar。"));
}

TEST_F(ChatPageConnectorSignIn, ANewChatAbandonsARunningSignInWithoutAToast)
{
    askAndPressConnect();
    ASSERT_EQ(opened.size(), 1);
    home()->chatController().startNewChat();
    completeInBrowser(QStringLiteral("failed"));
    QTest::qWait(2500); // one poll interval: a late outcome would have arrived
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join('|').toStdString();
}

TEST_F(ChatPagePodcastWindow, APodcastCardPlaysAndQueuesItsEpisodesOnTheWindowsPlayer)
{
    ask(QStringLiteral("[podcast]"));
    ASSERT_TRUE(settled());
    // Making the player opens an audio output: nothing makes it before a card is used.
    EXPECT_EQ(playersMade, 0);
    ChatPodcastListCard *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = page()->findChild<ChatPodcastListCard *>()) != nullptr; }));
    VexoIcon *firstSign = card->findChild<VexoIcon *>(QStringLiteral("chat-podcast-play-pod-1"));
    VexoIcon *secondSign = card->findChild<VexoIcon *>(QStringLiteral("chat-podcast-play-pod-2"));
    ASSERT_TRUE(firstSign && secondSign);
    EXPECT_EQ(firstSign->asset(), VexoIcons::assetPath(QStringLiteral("play")));

    // A tap on the cover plays that episode, and its sign turns to pause.
    QWidget *cover = firstSign->parentWidget();
    QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !played.isEmpty(); }));
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].startsWith(episodeLink(QStringLiteral("pod-1")))) << played[0].toStdString();
    EXPECT_EQ(playersMade, 1);
    ASSERT_TRUE(waitUntil([&] { return firstSign->asset() == VexoIcons::assetPath(QStringLiteral("pause")); }));
    EXPECT_EQ(secondSign->asset(), VexoIcons::assetPath(QStringLiteral("play")));

    // The button adds the card's episodes to the window's playlist.
    auto *add = card->findChild<VexoButton *>(QStringLiteral("chat-podcast-add-to-playlist"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    const QList<ChatPodcastItem> playlist = ChatPodcastPlaybackController::of(*context).playlist();
    ASSERT_EQ(playlist.size(), 2);
    EXPECT_EQ(playlist[0].songId, QStringLiteral("pod-1"));
    EXPECT_EQ(playlist[1].songId, QStringLiteral("pod-2"));
    EXPECT_TRUE(toasts().contains(S::of(context->messages()).chatPodcastAddedToPlaylist(2))) << toasts().join('|').toStdString();
    EXPECT_FALSE(toasts().contains(S::of(context->messages()).chatPodcastPlayFailed()));
}

TEST_F(ChatPagePodcastWindow, AnEpisodeThatCannotPlayTellsTheUserAndKeepsItsPlaySign)
{
    playFailure = QStringLiteral("no audio output device");
    ask(QStringLiteral("[podcast]"));
    ASSERT_TRUE(settled());
    ChatPodcastListCard *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = page()->findChild<ChatPodcastListCard *>()) != nullptr; }));
    VexoIcon *sign = card->findChild<VexoIcon *>(QStringLiteral("chat-podcast-play-pod-1"));
    ASSERT_TRUE(sign);
    QWidget *cover = sign->parentWidget();
    QTest::mouseClick(cover, Qt::LeftButton, {}, cover->rect().center());
    const QString failed = S::of(context->messages()).chatPodcastPlayFailed();
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(failed); })) << toasts().join('|').toStdString();
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].startsWith(episodeLink(QStringLiteral("pod-1")))) << played[0].toStdString();
    EXPECT_EQ(sign->asset(), VexoIcons::assetPath(QStringLiteral("play")));
}

namespace {

// Signed links of the stand-in's object store point at its https listener, which the window is
// told to trust, as in a local run; the window has its image caches as the app entry gives them.
class ChatPageImageWindow : public ChatPageWindow
{
protected:
    void prepareWindow() override { prepareImageCache(); }
    void prepareGateway() override { prepareImageServer(); }
    void TearDown() override
    {
        ChatPageWindow::TearDown();
        forgetImageServer();
    }

    ChatImageTile *userImageTile() const
    {
        for (ChatImageTile *tile : window->findChildren<ChatImageTile *>()) {
            if (tile->isVisible())
                return tile;
        }
        return nullptr;
    }
    static bool showsThePicture(const ChatImageTile *tile)
    {
        if (!tile)
            return false;
        const VexoMediaImage::State state = tile->image()->state();
        return state == VexoMediaImage::State::localFile || state == VexoMediaImage::State::network
            || state == VexoMediaImage::State::networkFallback || state == VexoMediaImage::State::disk;
    }
    // The colour in the middle of the tile as drawn.
    static QColor middleColour(ChatImageTile *tile)
    {
        const QImage drawn = tile->grab().toImage();
        return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    }
};

} // namespace

// The pictures of a reply take the room they show, once there: a network picture from the stand-in
// at its own size, scaled to at most 300 px high; a bundled one likewise; a picture that cannot be
// loaded as the "could not load" box. Each stands clear of the next block, inside its bubble.
TEST_F(ChatPageImageWindow, AReplysPicturesAreLaidOutAtTheSizeTheyShow)
{
    ask(QStringLiteral("[images]"));
    ASSERT_TRUE(settled());
    const ChatMessage reply = page()->chatSession().state().messages.back();
    ChatBubble *bubble = page()->messageList()->bubbleFor(reply.id);
    ASSERT_TRUE(bubble);
    ChatMarkdown *markdown = bubble->findChild<ChatMarkdown *>();
    ASSERT_TRUE(markdown);
    ASSERT_EQ(markdown->blocks().size(), 6u);
    std::vector<ChatMarkdownImage *> images;
    for (size_t i = 1; i <= 4; ++i)
        images.push_back(qobject_cast<ChatMarkdownImage *>(markdown->blockWidget(i)));
    ASSERT_TRUE(std::all_of(images.begin(), images.end(), [](auto *image) { return image != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(images.begin(), images.end(), [](auto *image) { return image->hasPicture() || image->showsError(); });
    }));
    // The bubble grows on the layout passes the pictures asked for, which a busy machine runs later.
    const auto bubbleBottom = [&] { return bubble->mapTo(window.get(), QPoint(0, bubble->height())).y(); };
    const auto replyBottom = [&] {
        QWidget *last = markdown->blockWidget(5);
        return last->mapTo(window.get(), QPoint(0, last->height())).y();
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            return bubbleBottom() >= replyBottom()
                && std::all_of(images.begin(), images.end(), [](auto *image) { return image->height() > 0; });
        },
        10000))
        << "the bubble holds the whole reply: " << bubbleBottom() << " vs " << replyBottom();

    const ChatMarkdownConfig config = ChatMarkdownConfig::of(markdown);
    const int gaps = int(2 * config.imageGap);
    const struct
    {
        const char *name;
        bool error;
        int height; // -1: the error box's own height
    } cases[] = {
        {"a tall network picture, scaled to 300 px", false, 300 + gaps},
        {"a small network picture, at its own size", false, 60 + gaps},
        {"the bundled asset", false, -1},
        {"a picture that cannot be loaded", true, -1},
    };
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ChatMarkdownImage *image = images[i];
        EXPECT_EQ(image->showsError(), cases[i].error);
        if (cases[i].height >= 0) {
            EXPECT_EQ(image->height(), cases[i].height);
        } else if (cases[i].error) {
            QWidget *box = image->findChild<QWidget *>(QStringLiteral("chat-markdown-image-error"));
            ASSERT_TRUE(box);
            EXPECT_TRUE(box->isVisible());
            EXPECT_GE(box->height(), 20) << "the box shows its text";
            EXPECT_EQ(box->width(), image->width()) << "the box takes the full width";
            EXPECT_EQ(image->height(), box->height() + gaps);
        } else {
            EXPECT_TRUE(image->hasPicture());
            EXPECT_GE(image->height(), 10 + gaps);
            EXPECT_LE(image->height(), 300 + gaps);
        }
        QWidget *next = markdown->blockWidget(i + 2);
        ASSERT_TRUE(next);
        EXPECT_GE(next->mapTo(markdown, QPoint(0, 0)).y(), image->mapTo(markdown, QPoint(0, image->height())).y())
            << "the next block overlaps the picture";
    }
    snapshot(QStringLiteral("chat_images"));
}

// A reply's lone picture block takes no room until its picture is there, then the picture's own
// shape scaled down to at most 480 by 300 (640 by 360 from the stand-in), and the file row after it
// stands below it.
TEST_F(ChatPageImageWindow, AReplysLonePictureTakesItsOwnShapeOnceLoaded)
{
    ask(QStringLiteral("[all]"));
    ASSERT_TRUE(settled());
    const ChatMessage reply = page()->chatSession().state().messages.back();
    ChatBubble *bubble = page()->messageList()->bubbleFor(reply.id);
    ASSERT_NE(bubble, nullptr);
    const QList<ChatImageTile *> tiles = bubble->findChildren<ChatImageTile *>();
    ASSERT_EQ(tiles.size(), 1);
    ChatImageTile *tile = tiles.first();
    if (!showsThePicture(tile)) {
        EXPECT_EQ(tile->height(), 0) << "room taken before the picture is there";
    }
    ASSERT_TRUE(waitUntil([&] { return showsThePicture(tile); }, 10000)) << int(tile->image()->state());
    EXPECT_EQ(tile->image()->shownImage().size(), QSize(640, 360));
    EXPECT_EQ(tile->size(), QSize(480, 270));
    auto *file = bubble->findChild<QWidget *>(QStringLiteral("chat-file-row"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(waitUntil([&] {
        return file->mapTo(bubble, QPoint(0, 0)).y() >= tile->mapTo(bubble, QPoint(0, tile->height())).y();
    })) << "the file row overlaps the picture";
}

// A picture the user sent comes back with the conversation after a restart: drawn from the
// image cache or its signed link, not the placeholder.
TEST_F(ChatPageImageWindow, ASentImageShowsItselfAgainAfterARestart)
{
    QImage picture(96, 64, QImage::Format_RGB32);
    picture.fill(QColor(210, 30, 40));
    const QString path = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(path));
    ChatInput *input = page()->composer()->input();
    QCoro::waitFor(input->addPickedFiles({PickedFile{QStringLiteral("red.png"), path, QFileInfo(path).size()}}));
    ASSERT_TRUE(waitUntil([&] {
        const QList<ComposerAttachment> items = input->attachments().items();
        return items.size() == 1 && items.first().uploadStatus == ComposerUploadStatus::success;
    }));
    ask(QStringLiteral("这张图里是什么？"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return showsThePicture(userImageTile()); }));
    const std::optional<QString> conversation = page()->chatSession().state().conversationId;
    ASSERT_TRUE(conversation.has_value());

    closeWindow();
    // Later, its file is gone and its signed links have lapsed: the store refuses them.
    ASSERT_TRUE(QFile::remove(path));
    gateway().areaState<ObjectStoreState>().addFault(
        ObjectStoreState::Fault{ObjectStoreState::Fault::Action::forbidden, ObjectStoreState::Kind::get, 1000});
    openWindow();
    auto *recent = home()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    recent->refresh();
    ASSERT_TRUE(waitUntil([&] { return recent->tileIds().contains(*conversation); }));
    ASSERT_TRUE(waitUntil([&] { return recent->tiles()[recent->tileIds().indexOf(*conversation)]->isVisible(); }));
    ConversationTile *tile = recent->tiles()[recent->tileIds().indexOf(*conversation)];
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    ASSERT_TRUE(waitUntil([&] { return page()->chatSession().state().messages.size() == 2; }));

    ASSERT_TRUE(waitUntil([&] { return showsThePicture(userImageTile()); }))
        << "state " << (userImageTile() ? int(userImageTile()->image()->state()) : -1);
    const QColor shown = middleColour(userImageTile());
    EXPECT_GT(shown.red(), 150) << shown.name().toStdString();
    EXPECT_LT(shown.green(), 90) << shown.name().toStdString();
}

namespace {

// The shown text view of a reply whose text is exactly text.
ChatMarkdownTextView *replyText(ChatBubble *reply, const QString &text)
{
    for (ChatMarkdownTextView *view : reply->findChildren<ChatMarkdownTextView *>()) {
        if (view->isVisible() && view->plainText() == text)
            return view;
    }
    return nullptr;
}

// Where the caret before offset stands in a view, half way down its line.
QPoint caretPoint(ChatMarkdownTextView *view, int offset)
{
    const QTextBlock block = view->document().findBlock(offset);
    const QTextLayout *layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(offset - block.position());
    return (layout->position() + QPointF(line.cursorToX(offset - block.position()), line.y() + line.height() / 2)).toPoint();
}

// How many pixels of a view's line between the carets before two offsets are drawn in a colour.
int pixelsInColour(ChatMarkdownTextView *view, int from, int to, const QColor &colour)
{
    const QImage picture = view->grab().toImage();
    const QTextBlock block = view->document().findBlock(from);
    const QTextLine line = block.layout()->lineForTextPosition(from - block.position());
    const QPoint a = caretPoint(view, from);
    const QPoint b = caretPoint(view, to);
    int count = 0;
    for (int y = int(line.y()) + 2; y < int(line.y() + line.height()) - 2; ++y) {
        for (int x = std::min(a.x(), b.x()) + 2; x < std::max(a.x(), b.x()) - 2; ++x)
            count += picture.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
    return count;
}

} // namespace

// The chat page's one text selection over questions and replies.
class ChatPageSelection : public ChatPageWindow
{
protected:
    // Asks for the markdown summary and waits until its reply's texts show.
    void askForTheSummary()
    {
        ask(QStringLiteral("[markdown] summary"));
        ASSERT_TRUE(settled());
        const ChatSessionState state = page()->chatSession().state();
        ASSERT_EQ(state.messages.size(), 2);
        reply = page()->messageList()->bubbleFor(state.messages[1].id);
        ASSERT_NE(reply, nullptr);
        ASSERT_TRUE(waitUntil([&] { return replyText(reply, paragraph()) != nullptr; }));
        QCoreApplication::processEvents();
        QWidget *row = scroll()->messageWidget(0);
        ASSERT_NE(row, nullptr);
        QWidget *bubble = row->findChild<QWidget *>(QStringLiteral("user-message-text"));
        ASSERT_NE(bubble, nullptr);
        question = bubble->findChild<VexoText *>();
        ASSERT_NE(question, nullptr);
    }
    // The summary's first paragraph, as its text view holds it.
    static QString paragraph() { return QStringLiteral("هذه النقاط الرئيسية:"); }
    VexoSelectionArea *area() const { return page()->findChild<VexoSelectionArea *>(); }
    QString copiedBy(QWidget *widget) const
    {
        QApplication::clipboard()->clear();
        QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    }
    // A drag over the paragraph's "النقاط الرئيسية" (a right-to-left text in either window).
    ChatMarkdownTextView *selectTwoWordsOfTheParagraph()
    {
        ChatMarkdownTextView *view = replyText(reply, paragraph());
        const QString text = paragraph();
        vexo::test::dragWithLeftButton(view, caretPoint(view, int(text.indexOf(u"النقاط"))), caretPoint(view, int(text.indexOf(u':'))));
        return view;
    }
    QString twoWords() const { return QStringLiteral("النقاط الرئيسية"); }
    // A drag inside the paragraph highlights those characters only, in the theme's selection
    // colour, and Ctrl+C copies exactly them.
    void checkADragInsideAParagraph()
    {
        ASSERT_NO_FATAL_FAILURE(askForTheSummary());
        ChatMarkdownTextView *before = replyText(reply, paragraph());
        // Drawn twice unchanged: the view shows its kept drawing from now on.
        before->grab();
        before->grab();
        ChatMarkdownTextView *view = selectTwoWordsOfTheParagraph();
        EXPECT_EQ(view->selectedText(), twoWords());
        EXPECT_EQ(area()->selectedText(), twoWords());
        EXPECT_EQ(copiedBy(view), twoWords());
        const QString text = paragraph();
        const QColor highlight = vexo::vexo(view).backgroundSelection.toQColor();
        const int first = int(text.indexOf(u"النقاط"));
        EXPECT_GT(pixelsInColour(view, first, first + 6, highlight), 20) << "the selected word is not highlighted";
        EXPECT_EQ(pixelsInColour(view, 0, 3, highlight), 0) << "the word before the selection is highlighted";
        // A move that leaves the selection as it is draws nothing again.
        view->grab();
        const int drawn = view->drawCount();
        const QPoint end = caretPoint(view, int(text.indexOf(u':')));
        QTest::mousePress(view, Qt::LeftButton, {}, caretPoint(view, first));
        QMouseEvent move(QEvent::MouseMove, end, view->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        view->grab();
        view->grab(); // kept again
        const int reselected = view->drawCount();
        QApplication::sendEvent(view, &move);
        view->grab();
        QTest::mouseRelease(view, Qt::LeftButton, {}, end);
        EXPECT_EQ(view->drawCount(), reselected) << "drawn again with the selection unchanged";
        EXPECT_GT(reselected, drawn);
        EXPECT_EQ(view->selectedText(), twoWords());
    }

    ChatBubble *reply = nullptr;
    VexoText *question = nullptr;
};

class ChatPageArabicSelection : public ChatPageSelection
{
protected:
    void prepareWindow() override { prepareArabicWindow(); }
};

TEST_F(ChatPageSelection, ADragInsideAReplysParagraphHighlightsAndCopiesThatText)
{
    checkADragInsideAParagraph();
}

TEST_F(ChatPageArabicSelection, ADragInsideAReplysParagraphHighlightsAndCopiesThatTextRightToLeft)
{
    checkADragInsideAParagraph();
}

TEST_F(ChatPageSelection, ADragFromTheQuestionIntoTheReplyCopiesBothInOrder)
{
    ASSERT_NO_FATAL_FAILURE(askForTheSummary());
    // The question and the start of its reply on screen.
    scrollFromNewestEnd(scroll()->maxExtent());
    ChatMarkdownTextView *view = replyText(reply, paragraph());
    ASSERT_TRUE(waitUntil([&] { return view->mapTo(scroll()->viewport(), QPoint()).y() > 0; }));
    const QPoint into = view->mapToGlobal(caretPoint(view, int(paragraph().indexOf(u"الرئيسية"))));
    vexo::test::dragWithLeftButton(question, QPoint(2, question->height() / 2), question->mapFromGlobal(into));
    EXPECT_EQ(question->selectedText(), QStringLiteral("[markdown] summary"));
    const QString expected = QStringLiteral("[markdown] summary\nملخص الاجتماع\nهذه النقاط ");
    EXPECT_EQ(area()->selectedText(), expected);
    EXPECT_EQ(copiedBy(question), expected);
}

TEST_F(ChatPageSelection, ADragFromAListItemOverTheTableIntoTheCodeCopiesTheCellsInTheirPlace)
{
    ASSERT_NO_FATAL_FAILURE(askForTheSummary());
    ChatMarkdownTextView *item = replyText(reply, QStringLiteral("الاختبار"));
    ChatMarkdownTextView *code = replyText(reply, QStringLiteral("def total(items):\n    return sum(items)"));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(code, nullptr);
    ASSERT_NE(reply->findChild<ChatMarkdownTableCells *>(), nullptr);
    // The item near the top of the screen, the code further down on it.
    QWidget *viewport = scroll()->viewport();
    QScrollBar *bar = scroll()->verticalScrollBar();
    bar->setValue(bar->value() + item->mapTo(viewport, QPoint()).y() - 20);
    ASSERT_TRUE(waitUntil([&] {
        return item->mapTo(viewport, QPoint()).y() >= 0 && code->mapTo(viewport, QPoint(0, code->height())).y() <= viewport->height();
    }));
    const QPoint into = code->mapToGlobal(caretPoint(code, 3));
    vexo::test::dragWithLeftButton(item, caretPoint(item, 0), item->mapFromGlobal(into));
    // The table's rows a line each, its cells apart by a tab, between the texts around it.
    const QString expected = QStringLiteral("الاختبار\nالبند\tالحالة\nالميزانية\tمكتمل\nالإطلاق\tقيد التنفيذ\ndef");
    EXPECT_EQ(area()->selectedText(), expected);
    EXPECT_EQ(copiedBy(item), expected);
}

TEST_F(ChatPageSelection, ADoubleClickSelectsAWordOfACodeBlock)
{
    ASSERT_NO_FATAL_FAILURE(askForTheSummary());
    ChatMarkdownTextView *code = replyText(reply, QStringLiteral("def total(items):\n    return sum(items)"));
    ASSERT_NE(code, nullptr);
    QTest::mouseDClick(code, Qt::LeftButton, {}, caretPoint(code, 6));
    EXPECT_EQ(code->selectedText(), QStringLiteral("total"));
    EXPECT_EQ(copiedBy(code), QStringLiteral("total"));
}

TEST_F(ChatPageSelection, ARightPressShowsNoMenuAndKeepsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(askForTheSummary());
    ChatMarkdownTextView *view = selectTwoWordsOfTheParagraph();
    for (QWidget *target : {static_cast<QWidget *>(view), static_cast<QWidget *>(question)}) {
        const QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << target->metaObject()->className() << " showed a menu";
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }
    EXPECT_EQ(area()->selectedText(), twoWords());
}

TEST_F(ChatPageSelection, APressOnTheComposerClearsTheSelectionAndItsHighlight)
{
    ASSERT_NO_FATAL_FAILURE(askForTheSummary());
    ChatMarkdownTextView *view = selectTwoWordsOfTheParagraph();
    ASSERT_TRUE(view->hasSelectedText());
    view->grab();
    view->grab(); // kept with its highlight
    QWidget *field = page()->composer()->input()->textField();
    QWidget *target = field->focusProxy() ? field->focusProxy() : field;
    if (auto *edit = qobject_cast<QAbstractScrollArea *>(target))
        target = edit->viewport();
    QTest::mousePress(target, Qt::LeftButton, {}, target->rect().center());
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->rect().center());
    EXPECT_FALSE(view->hasSelectedText());
    EXPECT_FALSE(area()->hasSelection());
    const int first = int(paragraph().indexOf(u"النقاط"));
    EXPECT_EQ(pixelsInColour(view, first, first + 6, vexo::vexo(view).backgroundSelection.toQColor()), 0)
        << "the highlight is still drawn";
}

// The shell's ways off the chat page that keep the page (settings, a page pushed over it) clear its
// selection, a part of it or everything.
TEST_F(ChatPageSelection, LeavingTheChatPageFromTheShellClearsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(askForTheSummary());
    DesktopShellPage *shell = home()->shell();
    shell->setSettingsOpener([](std::optional<AccountMenuKey>) {});
    const struct
    {
        const char *way;
        std::function<void()> leave;
    } ways[] = {
        {"opening the settings", [&] { shell->openSettings(AccountMenuKey::modelSettings); }},
        {"opening the message center", [&] { ASSERT_TRUE(shell->openMessageCenter()); }},
    };
    for (const auto &way : ways) {
        for (const bool everything : {false, true}) {
            SCOPED_TRACE(std::string(way.way) + (everything ? ", everything selected" : ", a drag's selection"));
            shell->closeMessageCenter();
            ChatMarkdownTextView *view = replyText(reply, paragraph());
            ASSERT_NE(view, nullptr);
            if (everything)
                QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            else
                selectTwoWordsOfTheParagraph();
            ASSERT_TRUE(area()->hasSelection());
            ASSERT_NO_FATAL_FAILURE(way.leave());
            EXPECT_FALSE(view->hasSelectedText());
            EXPECT_FALSE(area()->hasSelection());
        }
    }
}

// A row holding selected text is kept while it stands far from the screen, so the copy still has it.
TEST_F(ChatPageSelection, ARowHoldingTheSelectionStaysWhenScrolledFarAway)
{
    window->resize(1200, 420);
    app->resize(window->size());
    const QString id = seedConversation(20);
    openConversation(id);
    ASSERT_NO_FATAL_FAILURE(scrollFromNewestEnd(0));
    const ChatSessionState state = page()->chatSession().state();
    ChatBubble *last = page()->messageList()->bubbleFor(state.messages.last().id);
    ASSERT_NE(last, nullptr);
    ChatMarkdownTextView *view = nullptr;
    for (ChatMarkdownTextView *v : last->findChildren<ChatMarkdownTextView *>())
        view = view ? view : (v->isVisible() ? v : nullptr);
    ASSERT_NE(view, nullptr);
    vexo::test::dragWithLeftButton(view, QPoint(0, -5), QPoint(view->width(), view->height() + 5));
    const QString selected = area()->selectedText();
    ASSERT_FALSE(selected.isEmpty());
    // The keyboard went elsewhere (a row holding the focus is kept anyway).
    view->clearFocus();
    QPointer<ChatMarkdownTextView> kept(view);
    scrollFromNewestEnd(scroll()->maxExtent());
    ASSERT_TRUE(waitUntil([&] { return scroll()->messageWidget(0) && scroll()->messageWidget(0)->isVisible(); }));
    QTest::qWait(100);
    ASSERT_EQ(scroll()->messageWidget(18), nullptr) << "no row was let go: the window is not small enough";
    EXPECT_NE(scroll()->messageWidget(19), nullptr) << "the selected row was let go";
    ASSERT_TRUE(kept) << "the selected text was let go";
    EXPECT_TRUE(kept->hasSelectedText());
    EXPECT_EQ(area()->selectedText(), selected);
}

// Rows built out of their order (the end of a conversation first, the rows above it after) still
// read top to bottom: a drag from a question into its reply copies the question first.
TEST_F(ChatPageSelection, RowsBuiltAfterTheRowsBelowThemStillReadInTheirOrder)
{
    SwitchStep step;
    ASSERT_NO_FATAL_FAILURE(switchToAConversationLeavingRowsForLater(step, [](const SwitchStep &s) {
        return s.heights.value(0) < 0 && s.heights.value(1) < 0;
    }));
    const ChatSessionState state = page()->chatSession().state();
    int firstBuilt = 0;
    while (firstBuilt < 20 && step.heights.value(firstBuilt) < 0)
        ++firstBuilt;
    const int asked = state.messages[firstBuilt - 1].role == MessageRole::user ? firstBuilt - 1 : firstBuilt - 2;
    ASSERT_EQ(state.messages[asked].role, MessageRole::user);
    ASSERT_EQ(state.messages[asked + 1].role, MessageRole::assistant);
    // The question's row, made after the row of its reply or the rows below, on screen.
    scrollFromNewestEnd(scroll()->maxExtent() - (scroll()->messageWidget(asked)->y() + scroll()->verticalScrollBar()->value()) - 10);
    QTest::qWait(50);
    QWidget *bubble = scroll()->messageWidget(asked)->findChild<QWidget *>(QStringLiteral("user-message-text"));
    ASSERT_NE(bubble, nullptr);
    auto *label = bubble->findChild<VexoText *>();
    ChatBubble *answer = page()->messageList()->bubbleFor(state.messages[asked + 1].id);
    ASSERT_NE(answer, nullptr);
    ChatMarkdownTextView *view = nullptr;
    for (ChatMarkdownTextView *v : answer->findChildren<ChatMarkdownTextView *>())
        view = view ? view : (v->isVisible() ? v : nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->mapTo(scroll()->viewport(), QPoint()).y(), 0);
    ASSERT_LT(view->mapTo(scroll()->viewport(), QPoint(0, view->height())).y(), scroll()->viewport()->height());
    const QPoint end = label->mapFromGlobal(view->mapToGlobal(QPoint(view->width() / 2, view->height() + 1)));
    vexo::test::dragWithLeftButton(label, QPoint(2, label->height() / 2), end);
    ASSERT_EQ(view->selectedText(), view->plainText());
    EXPECT_EQ(area()->selectedText(), state.messages[asked].text + u'\n' + view->plainText());
}

namespace {

// A text's first drawn line shaped as it is drawn: one direction, placed from its left end.
struct DrawnLine
{
    std::unique_ptr<QTextLayout> layout;
    double left = 0;
    double top = 0;
};

DrawnLine drawnLineOf(VexoText *text)
{
    const QRect area = text->contentsRect();
    const QStringList lines = text->drawnLines(area.size());
    DrawnLine out;
    out.layout = std::make_unique<QTextLayout>(lines.value(0), text->font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(text->lineReadingDirections(area.width()).value(0, text->layoutDirection()));
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    out.layout->setTextOption(option);
    out.layout->beginLayout();
    QTextLine line = out.layout->createLine();
    line.setLineWidth(1e6);
    out.layout->endLayout();
    // At the window's start edge, the lines centred in the text's height.
    const double advance = line.naturalTextWidth();
    out.left = text->layoutDirection() == Qt::RightToLeft ? area.right() + 1 - advance : area.left();
    out.top = area.top() + (area.height() - double(lines.size()) * text->lineHeight()) / 2;
    return out;
}

// Where the caret before offset stands in a text's first line, half way down it.
QPoint caretPoint(VexoText *text, int offset)
{
    const DrawnLine line = drawnLineOf(text);
    return QPointF(line.left + line.layout->lineAt(0).cursorToX(offset), line.top + text->lineHeight() / 2).toPoint();
}

// How many pixels of a text's first line between the carets before two offsets are in a colour.
int pixelsInColour(VexoText *text, int from, int to, const QColor &colour)
{
    const QImage picture = text->grab().toImage();
    const QPoint a = caretPoint(text, from);
    const QPoint b = caretPoint(text, to);
    const int top = int(drawnLineOf(text).top);
    int count = 0;
    for (int y = top + 2; y < top + int(text->lineHeight()) - 2; ++y) {
        for (int x = std::min(a.x(), b.x()) + 2; x < std::max(a.x(), b.x()) - 2; ++x)
            count += picture.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
    return count;
}

// An answer with a heading, a nested list, a table, code, a quote and an inline formula.
const QString kRichAnswer = QStringLiteral("## 小结\n\n- 甲项\n- 乙项\n  1. 丙项\n\n| 列一 | 列二 |\n|---|---|\n| 一 | 二 **粗** |\n\n"
                                           "```\nint x = 1;\n  return x;\n```\n\n> 引用的话\n\n增长 \\(g^2\\) 结束");
// What a whole answer copies, as its blocks give it.
QString richAnswerCopied(int number)
{
    return QStringLiteral("消息 %1\n小结\n甲项\n乙项\n丙项\n列一\t列二\n一\t二 粗\nint x = 1;\n  return x;\n引用的话\n增长 \\(g^2\\) 结束")
        .arg(number);
}

} // namespace

// The texts a reply draws apart from its Markdown (a thought, a notice's texts) as part of the
// page's one selection.
class ChatPageReplyTextSelection : public ChatPageSelection
{
protected:
    // Asks for the reply with every kind of block; its thought section, finished, is collapsed.
    void askForEveryBlock()
    {
        ask(QStringLiteral("[all]"));
        ASSERT_TRUE(settled());
        const ChatSessionState state = page()->chatSession().state();
        reply = page()->messageList()->bubbleFor(state.messages.back().id);
        ASSERT_NE(reply, nullptr);
        ASSERT_TRUE(waitUntil([&] { return replyText(reply, QStringLiteral("这是正文。")) != nullptr; }));
        thought = reply->findChild<ChatThoughtSection *>();
        ASSERT_NE(thought, nullptr);
        const QList<VexoText *> texts = thought->findChildren<VexoText *>();
        for (VexoText *text : texts) {
            if (text->text() == thought->headerText())
                header = text;
            if (text->text() == QStringLiteral("先分析问题。"))
                thoughtText = text;
        }
        ASSERT_NE(header, nullptr);
        ASSERT_NE(thoughtText, nullptr);
        ASSERT_FALSE(thought->isExpanded());
        // The reply laid out, its thought near the top of the screen.
        ASSERT_TRUE(waitUntil([&] { return header->height() > 0; }));
        QWidget *viewport = scroll()->viewport();
        QScrollBar *bar = scroll()->verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] {
            bar->setValue(bar->value() + thought->mapTo(viewport, QPoint()).y() - 20);
            return thought->mapTo(viewport, QPoint()).y() >= 0;
        }));
    }
    void expandTheThought()
    {
        QTest::mouseClick(header, Qt::LeftButton, {}, caretPoint(header, 1));
        ASSERT_TRUE(thought->isExpanded());
        ASSERT_TRUE(waitUntil([&] { return thoughtText->isVisible() && thoughtText->width() > 0; }));
    }
    // A drag inside the failure notice's message highlights those characters only and copies
    // exactly them, whichever way the message reads.
    void checkADragInsideANoticesMessage()
    {
        ask(QStringLiteral("[error]"));
        ASSERT_TRUE(settled());
        VexoText *message = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            message = page()->findChild<VexoText *>(QStringLiteral("chat-notice-message"));
            return message && message->isVisible() && message->height() > 0;
        }));
        const QString text = message->drawnLines(message->contentsRect().size()).value(0);
        ASSERT_GE(text.size(), 12);
        vexo::test::dragWithLeftButton(message, caretPoint(message, 3), caretPoint(message, 9));
        const QString expected = message->text().mid(3, 6);
        EXPECT_EQ(message->selectedText(), expected);
        EXPECT_EQ(area()->selectedText(), expected);
        EXPECT_EQ(copiedBy(message), expected);
        const QColor highlight = vexo::vexo(message).backgroundSelection.toQColor();
        EXPECT_GT(pixelsInColour(message, 3, 9, highlight), 20) << "the selected characters are not highlighted";
        EXPECT_EQ(pixelsInColour(message, 0, 2, highlight), 0) << "the characters before the selection are highlighted";
        EXPECT_EQ(pixelsInColour(message, 10, 12, highlight), 0) << "the characters after the selection are highlighted";
        // Selecting changes no height.
        EXPECT_EQ(message->height(), message->heightForWidth(message->width()));
    }

    ChatThoughtSection *thought = nullptr;
    VexoText *header = nullptr;
    VexoText *thoughtText = nullptr;
};

class ChatPageArabicReplyTextSelection : public ChatPageReplyTextSelection
{
protected:
    void prepareWindow() override { prepareArabicWindow(); }
};

TEST_F(ChatPageReplyTextSelection, ADragFromTheThoughtIntoTheReplysParagraphCopiesBothInOrder)
{
    ASSERT_NO_FATAL_FAILURE(askForEveryBlock());
    ASSERT_NO_FATAL_FAILURE(expandTheThought());
    ChatMarkdownTextView *paragraph = replyText(reply, QStringLiteral("这是正文。"));
    const QPoint into = thoughtText->mapFromGlobal(paragraph->mapToGlobal(caretPoint(paragraph, 2)));
    vexo::test::dragWithLeftButton(thoughtText, caretPoint(thoughtText, 1), into);
    EXPECT_EQ(thoughtText->selectedText(), QStringLiteral("分析问题。"));
    const QString expected = QStringLiteral("分析问题。\n这是");
    EXPECT_EQ(area()->selectedText(), expected);
    EXPECT_EQ(copiedBy(thoughtText), expected);
    EXPECT_TRUE(thought->isExpanded()) << "a drag toggled the thought";
    // Back from the paragraph up into the thought's header: the header, the thought, the start.
    vexo::test::dragWithLeftButton(paragraph, caretPoint(paragraph, 2), paragraph->mapFromGlobal(header->mapToGlobal(caretPoint(header, 0))));
    EXPECT_EQ(area()->selectedText(), header->text() + QStringLiteral("\n先分析问题。\n这是"));
    EXPECT_TRUE(thought->isExpanded());
}

// A click that selects nothing still taps what holds the text: the thought toggles wherever it
// is clicked, a drag over its header selects and toggles nothing.
TEST_F(ChatPageReplyTextSelection, AClickOnTheThoughtStillTogglesItAndADragSelectsInstead)
{
    ASSERT_NO_FATAL_FAILURE(askForEveryBlock());
    QTest::mouseClick(header, Qt::LeftButton, {}, caretPoint(header, 1));
    EXPECT_TRUE(thought->isExpanded()) << "a click on the header";
    ASSERT_TRUE(waitUntil([&] { return thoughtText->isVisible(); }));
    QTest::mouseClick(thoughtText, Qt::LeftButton, {}, caretPoint(thoughtText, 2));
    EXPECT_FALSE(thought->isExpanded()) << "a click on the thought's text";
    EXPECT_FALSE(area()->hasSelection());
    const QPoint outside(thought->width() - 4, thought->height() - 4);
    ASSERT_EQ(thought->childAt(outside), nullptr);
    QTest::mouseClick(thought, Qt::LeftButton, {}, outside);
    EXPECT_TRUE(thought->isExpanded()) << "a click beside the texts";
    const int end = int(header->text().size());
    vexo::test::dragWithLeftButton(header, caretPoint(header, 0), caretPoint(header, end));
    EXPECT_TRUE(thought->isExpanded()) << "a drag over the header toggled it";
    EXPECT_EQ(header->selectedText(), header->text());
    EXPECT_EQ(copiedBy(header), header->text());
}

// The sources chip's word is text of the page, and a click on it still opens the sources.
TEST_F(ChatPageReplyTextSelection, TheSourcesChipsWordSelectsAndAClickOnItOpensTheSources)
{
    ASSERT_NO_FATAL_FAILURE(askForEveryBlock());
    auto *chip = reply->findChild<ChatSourcesChip *>();
    ASSERT_NE(chip, nullptr);
    auto *word = chip->findChild<VexoText *>(QStringLiteral("assistant-sources-chip-label"));
    ASSERT_NE(word, nullptr);
    ASSERT_TRUE(waitUntil([&] { return word->isVisible() && word->height() > 0; }));
    vexo::test::dragWithLeftButton(word, caretPoint(word, 0), caretPoint(word, int(word->text().size())));
    EXPECT_EQ(area()->selectedText(), word->text());
    EXPECT_FALSE(chip->popover()->isOpen()) << "a drag opened the sources";
    QTest::mouseClick(word, Qt::LeftButton, {}, caretPoint(word, 1));
    EXPECT_TRUE(chip->popover()->isOpen());
    EXPECT_FALSE(area()->hasSelection());
}

TEST_F(ChatPageReplyTextSelection, ADragInsideANoticesMessageHighlightsAndCopiesThatText)
{
    checkADragInsideANoticesMessage();
}

TEST_F(ChatPageArabicReplyTextSelection, ADragInsideANoticesMessageHighlightsAndCopiesThatTextRightToLeft)
{
    checkADragInsideANoticesMessage();
}

// Select all takes the whole conversation, rows never built in their places, without building them.
TEST_F(ChatPageSelection, SelectAllCopiesTheWholeConversationAlsoTheRowsNotBuilt)
{
    window->resize(1200, 420);
    app->resize(window->size());
    constexpr int kMessages = 20; // one page of history: the page holds them all
    openConversation(seedConversation(kMessages, kRichAnswer));
    ASSERT_NO_FATAL_FAILURE(scrollFromNewestEnd(0));
    ASSERT_TRUE(waitUntil([&] { return !scroll()->measuringAhead(); }));
    QTest::qWait(100);
    // Every message the page holds (the newest page first, all of them once the oldest is shown).
    const auto wholeConversation = [&] {
        QStringList whole;
        for (const ChatMessage &message : page()->chatSession().state().messages) {
            const int number = message.text.section(u'\n', 0, 0).mid(3).toInt();
            whole.append(message.role == MessageRole::user ? QStringLiteral("消息 %1").arg(number) : richAnswerCopied(number));
        }
        return whole.join(u'\n');
    };
    const auto builtRows = [&] {
        int built = 0;
        for (int i = 0; i < int(page()->chatSession().state().messages.size()); ++i)
            built += scroll()->messageWidget(i) ? 1 : 0;
        return built;
    };
    const auto shownText = [&] {
        ChatMarkdownTextView *shown = nullptr;
        for (ChatMarkdownTextView *v : scroll()->viewport()->findChildren<ChatMarkdownTextView *>()) {
            const QRect box(v->mapTo(scroll()->viewport(), QPoint()), v->size());
            if (!shown && v->isVisible() && scroll()->viewport()->rect().contains(box))
                shown = v;
        }
        return shown;
    };
    // At the newest end, then at the oldest: each time other rows are built and the copy is the same.
    for (const bool atEnd : {true, false}) {
        SCOPED_TRACE(atEnd ? "at the newest end" : "at the oldest end");
        if (!atEnd) {
            area()->clearSelection();
            scrollFromNewestEnd(scroll()->maxExtent());
            ASSERT_TRUE(waitUntil([&] {
                return page()->chatSession().state().messages.size() == kMessages && scroll()->messageWidget(0) != nullptr;
            }));
            QTest::qWait(100);
        }
        const int built = builtRows();
        const QString expected = wholeConversation();
        ASSERT_LT(built, int(page()->chatSession().state().messages.size())) << "every row is built: the window is not small enough";
        ChatMarkdownTextView *view = shownText();
        ASSERT_NE(view, nullptr);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(view->hasSelectedText()) << "a shown text is not highlighted";
        EXPECT_EQ(copiedBy(view).toStdString(), expected.toStdString());
        EXPECT_EQ(builtRows(), built) << "rows were built for the copy";
    }
}

// A drag held below the list, the pointer standing still, scrolls it on and selects the rows that
// come in, built as they come; letting go stops it.
TEST_F(ChatPageSelection, ADragHeldBelowTheListScrollsItAndSelectsOnIntoTheRowsThatComeIn)
{
    window->resize(1200, 420);
    app->resize(window->size());
    constexpr int kMessages = 20; // one page of history: the page holds them all
    openConversation(seedConversation(kMessages, kRichAnswer));
    ASSERT_TRUE(waitUntil([&] { return !scroll()->measuringAhead(); }));
    scrollFromNewestEnd(scroll()->maxExtent());
    ASSERT_TRUE(waitUntil([&] {
        return page()->chatSession().state().messages.size() == kMessages && scroll()->messageWidget(0) != nullptr;
    }));
    QTest::qWait(100);
    int lastBuilt = 0;
    for (int i = 0; i < kMessages; ++i)
        lastBuilt = scroll()->messageWidget(i) ? i : lastBuilt;
    ASSERT_LT(lastBuilt + 2, kMessages) << "every row is built: the window is not small enough";
    // The row that stands first after the last one built: its text is nowhere yet.
    const QString comingIn = QStringLiteral("消息 %1\n").arg(lastBuilt + 2);
    QWidget *viewport = scroll()->viewport();
    ChatMarkdownTextView *view = nullptr;
    // The topmost text wholly on screen.
    for (ChatMarkdownTextView *v : viewport->findChildren<ChatMarkdownTextView *>()) {
        const int top = v->mapTo(viewport, QPoint()).y();
        if (v->isVisible() && top >= 0 && (!view || top < view->mapTo(viewport, QPoint()).y()))
            view = v;
    }
    ASSERT_NE(view, nullptr);
    QTest::mousePress(view, Qt::LeftButton, {}, caretPoint(view, 0));
    const QPoint below = view->mapFrom(viewport, QPoint(viewport->width() / 2, viewport->height() + 60));
    QMouseEvent move(QEvent::MouseMove, QPointF(below), view->mapToGlobal(QPointF(below)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QScrollBar *bar = scroll()->verticalScrollBar();
    const int from = bar->value();
    // No more moves: the list goes on scrolling by itself, past the rows built at the start.
    EXPECT_TRUE(waitUntil([&] { return area()->selectedText().contains(comingIn); }, 10000))
        << "the selection did not follow onto the rows scrolled in; scrolled " << bar->value() - from << " px";
    EXPECT_GT(bar->value(), from + viewport->height());
    EXPECT_TRUE(area()->selectedText().startsWith(view->plainText() + u'\n')) << "the selection lost its start";
    QTest::mouseRelease(view, Qt::LeftButton, {}, below);
    const int stopped = bar->value();
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), stopped) << "the list scrolls on after the button was let go";
    EXPECT_TRUE(area()->selectedText().contains(comingIn));
}

// Everything selected copies a reply the same whether its row is built or scrolled away: its
// thought header, notices, connector rows, cards and sources chip as well as its Markdown. Pictures
// load as in the app (one that fails shows its text in its place, which a row not built cannot know).
class ChatPageSelectAllReply : public ChatPageSelection, public ::testing::WithParamInterface<const char *>
{
protected:
    void prepareWindow() override { prepareImageCache(); }
    void prepareGateway() override { prepareImageServer(); }
    void TearDown() override
    {
        ChatPageSelection::TearDown();
        forgetImageServer();
    }
};

TEST_P(ChatPageSelectAllReply, CopiesTheSameTextBuiltAndNotBuilt)
{
    window->resize(1200, 420);
    app->resize(window->size());
    openConversation(seedConversation(20));
    ask(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(settled());
    const QString replyId = page()->chatSession().state().messages.constLast().id;
    ASSERT_TRUE(waitUntil([&] { return !scroll()->measuringAhead(); }));
    QTest::qWait(100);
    const auto replyBuilt = [&] { return page()->messageList()->bubbleFor(replyId) != nullptr; };
    const auto copyAll = [&] {
        QApplication::clipboard()->clear();
        QWidget *target = scroll()->viewport();
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        area()->clearSelection();
        return QApplication::clipboard()->text();
    };
    scrollFromNewestEnd(0);
    ASSERT_TRUE(waitUntil(replyBuilt));
    QTest::qWait(100);
    const QString built = copyAll();
    scrollFromNewestEnd(scroll()->maxExtent());
    ASSERT_TRUE(waitUntil([&] { return !replyBuilt(); })) << "the reply's row stays built";
    QTest::qWait(100);
    const QString notBuilt = copyAll();
    EXPECT_TRUE(built.startsWith(QStringLiteral("消息 1\n"))) << built.left(80).toStdString();
    EXPECT_EQ(notBuilt.toStdString(), built.toStdString());
}

INSTANTIATE_TEST_SUITE_P(EachKind, ChatPageSelectAllReply,
    ::testing::Values("[markdown] summary", // plain Markdown
        "[all]", // a thought, sources, a schedule card, a connector row, files and pictures
        "[schedule]", "[connector]", "[podcast]", "[error]", "[quota]", "[cards]"));

// Ctrl+A and Ctrl+C act wherever in the page the focus is, not only on a text: the list's
// background, a reply's action row, the scroll bar; the composer keeps its own Ctrl+A.
TEST_F(ChatPageSelection, SelectAllWithTheFocusAnywhereInTheConversationCopiesItWhole)
{
    window->resize(1200, 420);
    app->resize(window->size());
    openConversation(seedConversation(20, kRichAnswer));
    ask(QStringLiteral("[all]"));
    ASSERT_TRUE(settled());
    scrollFromNewestEnd(0);
    ASSERT_TRUE(waitUntil([&] { return !scroll()->measuringAhead(); }));
    QTest::qWait(100);
    ChatBubble *reply = page()->messageList()->bubbleFor(page()->chatSession().state().messages.constLast().id);
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(reply->responseActions(), nullptr);
    ChatMarkdownTextView *text = reply->findChild<ChatMarkdownTextView *>();
    ASSERT_NE(text, nullptr);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    const QString whole = copiedBy(text);
    area()->clearSelection();
    ASSERT_TRUE(whole.startsWith(QStringLiteral("消息 1\n")));
    ASSERT_TRUE(whole.contains(QStringLiteral("这是正文。")));
    QPlainTextEdit *field = page()->composer()->input()->textField();
    const auto typeADraft = [&] {
        QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        field->setPlainText(QStringLiteral("草稿"));
        ASSERT_EQ(QApplication::focusWidget(), field);
    };
    QWidget *viewport = scroll()->viewport();
    const struct
    {
        const char *name;
        std::function<void()> focus;
    } cases[] = {
        {"a click on the list's background",
         [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(8, viewport->height() / 2)); }},
        {"a click on the scroll bar",
         [&] {
             QScrollBar *bar = scroll()->verticalScrollBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
         }},
        {"the reply's action row reached by Tab", [&] { reply->responseActions()->setFocus(Qt::TabFocusReason); }},
        {"a click on the page's bar beside the model title",
         [&] {
             QWidget *content = page()->findChild<QWidget *>(QStringLiteral("chatPageContent"));
             const QPoint beside(content->width() - 40, 12);
             ASSERT_FALSE(scroll()->geometry().contains(scroll()->parentWidget()->mapFrom(content, beside)));
             QTest::mouseClick(content, Qt::LeftButton, {}, beside);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(typeADraft());
        c.focus();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_NE(focus, field) << "the focus stayed in the composer";
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(area()->selectsEverything());
        EXPECT_FALSE(field->textCursor().hasSelection()) << "the composer's draft was selected";
        QApplication::clipboard()->clear();
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), whole.toStdString());
        area()->clearSelection();
    }
    // In the composer Ctrl+A selects its draft alone.
    ASSERT_NO_FATAL_FAILURE(typeADraft());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->textCursor().selectedText(), QStringLiteral("草稿"));
    EXPECT_FALSE(area()->hasSelection());
}

// A theme or language switch builds a reply's blocks (and a question) again: the selection stays,
// a drag's as well as everything. (The Arabic window follows its catalogue: it changes language.)
TEST_F(ChatPageArabicSelection, TheSelectionOutlivesAThemeAndALanguageSwitch)
{
    ASSERT_NO_FATAL_FAILURE(askForTheSummary());
    scrollFromNewestEnd(scroll()->maxExtent());
    ChatMarkdownTextView *first = replyText(reply, paragraph());
    ASSERT_TRUE(waitUntil([&] { return first->mapTo(scroll()->viewport(), QPoint()).y() > 0; }));
    const auto anyText = [&] { return replyText(reply, paragraph()); };
    VexoBrightness brightness = VexoBrightness::light;
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything ? "everything selected" : "a drag from the question into the reply");
        area()->clearSelection();
        if (everything) {
            QTest::keyClick(anyText(), Qt::Key_A, Qt::ControlModifier);
        } else {
            ChatMarkdownTextView *view = anyText();
            const QPoint into = view->mapToGlobal(caretPoint(view, int(paragraph().indexOf(u"الرئيسية"))));
            vexo::test::dragWithLeftButton(question, QPoint(2, question->height() / 2), question->mapFromGlobal(into));
            ASSERT_EQ(area()->selectedText(), QStringLiteral("[markdown] summary\nملخص الاجتماع\nهذه النقاط "));
        }
        const QString selected = area()->selectedText();
        ASSERT_FALSE(selected.isEmpty());
        QPointer<ChatMarkdownTextView> before = anyText();
        brightness = brightness == VexoBrightness::light ? VexoBrightness::dark : VexoBrightness::light;
        VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        QApplication::processEvents();
        ASSERT_FALSE(before) << "the switch built nothing again";
        ASSERT_NE(anyText(), nullptr);
        EXPECT_TRUE(anyText()->hasSelectedText()) << "the highlight is gone";
        EXPECT_EQ(copiedBy(anyText()), selected) << "after the theme switch";
        // Another language: the question is built again.
        const QPointer<QWidget> label = scroll()->messageWidget(0)->findChild<QWidget *>(QStringLiteral("user-message-text"));
        AppLocalizationDelegate().load(context->messages(),
            InterfaceLocale::fromSubtags(everything ? QStringLiteral("ar") : QStringLiteral("zh"),
                                         everything ? QStringLiteral("AE") : QStringLiteral("CN")));
        WindowTextsScope::of(window.get())->notifyChanged();
        QApplication::processEvents();
        ASSERT_FALSE(label) << "the switch built the question again in place";
        EXPECT_EQ(copiedBy(anyText()), selected) << "after the language switch";
    }
}
