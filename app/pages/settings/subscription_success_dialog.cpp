/*
 * Runs a congratulation dialog as a coroutine that stays suspended until the dialog is gone. A
 * builder callback lays out the glyph, title, optional date line and optional benefit card, and
 * hands them to a panel whose buttons share one closer. Visible texts are filled by a single
 * refresh closure, run once at build time and again when the opener's window texts change. The
 * route's result callback and its destruction both fire one shared signal, and that signal resumes
 * the waiting caller.
 */
#include "pages/settings/subscription_success_dialog.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "models/account_menu_key.h"
#include "providers/provider_container.h"
#include "providers/shell_providers.h"
#include "services/billing/billing_texts.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

namespace {

const QString kSuccessCheckIcon = QStringLiteral("assets/icons/vexo/check.svg");

// Puts the rows in a card with a divider before each row but the first, so three benefits give two
// dividers. An empty list would still produce a card, which is why the caller checks for benefits
// first.
QWidget *successBenefitList(const QStringList &benefits, QWidget *parent)
{
    // The card has no padding of its own: the rows bring their margins, so the dividers can run
    // the full width of the card.
    auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::card, .padding = QMargins()}, parent);
    surface->setObjectName(QStringLiteral("subscription-success-benefits"));
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < benefits.size(); ++i) {
        if (i > 0) {
            auto *divider = new VexoDivider(Qt::Horizontal, std::nullopt, rows);
            divider->setObjectName(QStringLiteral("subscription-success-divider"));
            layout->addWidget(divider);
        }
        auto *row = new QWidget(rows);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(14, 10, 14, 10);
        line->setSpacing(8);
        auto *check = new VexoIcon(kSuccessCheckIcon, row);
        check->setSize(12);
        check->setColor(vexo(row).actionAccent);
        // The top margin lowers the small check a little, since it is aligned to the top of a text
        // that may wrap over several lines.
        check->setContentsMargins(0, 2, 0, 0);
        line->addWidget(check, 0, Qt::AlignTop);
        auto *text = new VexoText(benefits[i], {VexoTextVariant::body, VexoTextTone::primary}, row);
        text->setObjectName(QStringLiteral("subscription-success-benefit"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        layout->addWidget(row);
    }
    surface->setChild(rows);
    return surface;
}

} // namespace

// The list and strings are taken by value because the coroutine frame must own them after the
// caller's expression has ended.
QCoro::Task<> showSubscriptionSuccessDialog(QWidget *context, ProviderContainer &providers, QStringList benefits,
                                            std::optional<qint64> validUntil, QString planName)
{
    if (!context)
        co_return;
    // Shared ownership lets the callbacks below hold the signal for as long as they exist,
    // independent of this coroutine's frame.
    auto closed = std::make_shared<OneShotSignal>();
    // The button handler runs later, when the container may already be destroyed, so it gets a
    // guarded pointer and not the reference.
    QPointer<ProviderContainer> container(&providers);
    VexoDialogRoute *route = showVexoDialog(
        context,
        [context, benefits, validUntil, planName, container](VexoDialogRoute *route) {
            const S s = windowTexts(context);
            auto *body = new QWidget;
            auto *layout = new QVBoxLayout(body);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(10);
            // The result panels' large round glyph: the check sits in a success-tinted circle.
            auto *glyph = new VexoStatusGlyph({.icon = kSuccessCheckIcon, .tone = VexoTone::success, .large = true}, body);
            glyph->setObjectName(QStringLiteral("subscription-success-glyph"));
            layout->addWidget(glyph, 0, Qt::AlignHCenter);
            // Created empty, like the date line below; refreshTexts fills both, so the wording is
            // set in one place.
            auto *title = new VexoText(QString(), {VexoTextVariant::titleSmall, VexoTextTone::primary,
                                                   VexoTextWeight::semibold, std::nullopt, Qt::AlignHCenter},
                                       body);
            title->setObjectName(QStringLiteral("subscription-success-title"));
            title->setWordWrap(true);
            layout->addWidget(title);
            // A time of zero or less counts as no time: 0 is passed on as nullopt. When the
            // formatter answers with a dash, until stays null and no date line is added.
            const QString date = formatBillingDateOnly(validUntil && *validUntil > 0 ? validUntil : std::nullopt);
            VexoText *until = nullptr;
            if (date != QStringLiteral("—")) {
                until = new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::secondary,
                                                 VexoTextWeight::regular, std::nullopt, Qt::AlignHCenter},
                                     body);
                until->setObjectName(QStringLiteral("subscription-success-valid-until"));
                layout->addWidget(until);
            }
            if (!benefits.isEmpty())
                layout->addWidget(successBenefitList(benefits, body));
            // One closer serves the close button and both actions, so they all end in the same
            // route callback.
            const std::function<void()> close = route->closer();
            auto *panel = new VexoDesktopDialogPanel(
                {.title = QString(),
                 .onClose = close,
                 .closeLabel = s.commonClose(),
                 .body = body,
                 .primaryAction = VexoDesktopDialogAction{.label = s.m16SubscriptionSuccessStart(),
                                                          .onPressed = close,
                                                          .variant = VexoButtonVariant::confirm,
                                                          .buttonKey = QStringLiteral("subscription-success-start")},
                 .secondaryAction =
                     VexoDesktopDialogAction{.label = s.m16SubscriptionSuccessBilling(),
                                             .onPressed =
                                                 [close, container] {
                                                     // The dialog is closed before the settings entry is
                                                     // requested.
                                                     close();
                                                     if (container)
                                                         container->read(pendingSettingsMenuKeyProvider)
                                                             ->setState(AccountMenuKey::subscriptionUsage);
                                                 },
                                             .variant = VexoButtonVariant::secondary,
                                             .buttonKey = QStringLiteral("subscription-success-billing")},
                 .width = VexoDesktopDialogWidth::standard},
                route);
            // The route stands outside the window's texts scope: the opener is inside it.
            QPointer<QWidget> opener(context);
            // The closure captures the finished date string, so a change of language renews the
            // sentence around the date but not the date's own format.
            const auto refreshTexts = [opener, body, glyph, title, until, planName, date, panel] {
                if (!opener)
                    return;
                const S texts = windowTexts(opener);
                // The title must be set first: the glyph's and the panel's accessible names are
                // read back from it.
                title->setText(texts.m16SubscriptionSuccessTitle(planName));
                glyph->icon()->setSemanticLabel(title->text());
                glyph->setAccessibleName(title->text());
                panel->setAccessibleName(title->text());
                if (until)
                    until->setText(texts.subscriptionValidUntil(date));
                if (VexoButton *start = panel->primaryButton())
                    start->setLabel(texts.m16SubscriptionSuccessStart());
                if (VexoButton *billing = panel->secondaryButton())
                    billing->setLabel(texts.m16SubscriptionSuccessBilling());
                if (VexoIconButton *closeButton = panel->closeButton())
                    closeButton->setSemanticLabel(texts.commonClose());
            };
            // Needed once here because the title and date line are still empty at this point.
            refreshTexts();
            // refreshTexts holds raw pointers to the glyph, title and date line. They are children
            // of body, so checking that body is alive keeps a late text change from touching
            // deleted widgets.
            followWindowTexts(context, [alive = QPointer<QWidget>(body), refreshTexts] {
                if (alive)
                    refreshTexts();
            });
            return panel;
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard},
        [closed](std::optional<QVariant>) { closed->fire(); });
    // Without a route nothing would ever fire the signal, so the coroutine ends here and does not
    // wait.
    if (!route)
        co_return;
    route->setObjectName(QStringLiteral("subscription-success-dialog"));
    // Covers a route that is destroyed, for example along with its parent, without its result
    // callback having run.
    QObject::connect(route, &QObject::destroyed, closed.get(), [closed] { closed->fire(); });
    // A signal that fired before the wait began would not be seen by it, and the coroutine would
    // stay suspended; hence the check of done first.
    if (!closed->done())
        co_await nextSignal(closed.get(), &OneShotSignal::fired);
}

} // namespace vexo
