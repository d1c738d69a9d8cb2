/*
 * Serves a billing API from state held in the server, so a purchase can be walked from catalogue
 * to paid order without a real payment service. Creating an order returns an HTML form that posts
 * the order number to the cashier route; the page there posts it on to the pay route, which
 * settles the order in the BillingState that the read routes report from. Handlers registered
 * through addBillingRoute receive that state after session, expiry and seeding steps. Control
 * routes change the same state directly, or queue scripted answers that stand in for a route's
 * normal handling.
 */
#include "tools/gateway/account_state.h"
#include "tools/gateway/billing_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrlQuery>

namespace vexo::gateway {

namespace {

using Method = GatewayServer::Method;
using BillingHandler = std::function<void(const GatewayRequest &, QHttpServerResponder &, BillingState &, const QString &)>;

// Both bases are in use side by side: an order is created under this one at "/payment/orders" but
// its detail is read under the versioned one, so moving a route between them changes the path a
// client must call.
const QString kBillingApi = QStringLiteral("/quarnasst-management/api/billing");
const QString kBillingApiV1 = QStringLiteral("/quarnasst-management/api/v1/billing");
// Used both as the action of the form that order creation returns and as the route registered in
// registerCashier; sharing the constant keeps the two equal.
const QString kCashierPath = QStringLiteral("/cashier/alipay/gateway.do");
const QString kCashierPayPath = QStringLiteral("/cashier/alipay/pay");

// The body is kept as raw bytes, so a scripted answer can be something the normal JSON writers
// would not produce.
struct ScriptedBillingAnswer
{
    int status = 200;
    QByteArray body;
};

// Exact answers a test asks for, per "METHOD path", used before the real handling.
struct BillingScripts
{
    // Each list is a queue: the control route appends at the end and answerScripted takes from the
    // front. A used-up list stays in the hash as an empty entry.
    QHash<QString, QList<ScriptedBillingAnswer>> answers;
};

// Milliseconds since the epoch, the unit of the timestamps computed here. Durations added to it
// must be in milliseconds too: one hour is 3600000.
qint64 billingNow()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Also replaces double quotes, which the markup here relies on: escaped values are placed inside
// double-quoted attributes as well as in element text.
QString billingHtmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The form the real payment service hands out: posts the order to the cashier page.
QString billingCashierForm(const QUrl &base, const QString &orderNo, bool withScript)
{
    // The action has to be absolute because the form is handed to the client as text and submitted
    // from the client's own document, where a relative path would resolve against the wrong base.
    // The path starts with a slash, so any path in the base is replaced, not extended.
    const QString action = base.resolved(QUrl(kCashierPath)).toString();
    QString form = QStringLiteral("<form id=\"alipaysubmit\" name=\"alipaysubmit\" action=\"%1\" method=\"POST\">"
                                  "<input type=\"hidden\" name=\"orderNo\" value=\"%2\"/>"
                                  "<input type=\"submit\" value=\"ok\" style=\"display:none\"/></form>")
                       .arg(billingHtmlEscaped(action), billingHtmlEscaped(orderNo));
    // With the script the form submits itself as soon as a page runs it. Without it the only
    // button is hidden, so whoever embeds the form has to submit it.
    if (withScript)
        form += QStringLiteral("<script>document.forms['alipaysubmit'].submit();</script>");
    return form;
}

void billingWriteHtml(QHttpServerResponder &responder, const QString &html,
               QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok)
{
    responder.write(html.toUtf8(), "text/html; charset=utf-8", status);
}

// Looks in the url-encoded body first and falls back to the query string when the key is absent or
// empty there, so the cashier routes accept the order number either way.
QString billingFormValue(const GatewayRequest &request, const QString &key)
{
    // The body is parsed with the same key=value&key=value rules as a query string. FullyDecoded
    // then turns percent escapes back into characters, so "orderNo=PAY%2D1" yields "PAY-1".
    const QUrlQuery form(QString::fromUtf8(request.body()));
    const QString value = form.queryItemValue(key, QUrl::FullyDecoded);
    return value.isEmpty() ? request.queryValue(key) : value;
}

// The cashier page: the product, the amount and one pay button.
QString billingCashierPage(const BillingOrder &order, const BillingSku &sku)
{
    // Splits minor units with integer arithmetic, avoiding floating-point rounding. The second
    // part is padded to two digits: 2990 gives "29.90" and 2905 gives "29.05", where an unpadded
    // remainder would read "29.5".
    const QString amount = QStringLiteral("%1.%2").arg(sku.amountMinor / 100).arg(sku.amountMinor % 100, 2, 10, QLatin1Char('0'));
    // All four values go into one arg() call, so a product name that happens to contain "%3" is
    // not taken for a placeholder and replaced by the pay path.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Cashier</title></head>"
                          "<body style=\"font-family:sans-serif;background:#fff;color:#111;margin:24px\">"
                          "<h1 id=\"product\">%1</h1><p id=\"amount\">CNY %2</p>"
                          "<form action=\"%3\" method=\"POST\"><input type=\"hidden\" name=\"orderNo\" value=\"%4\"/>"
                          "<button id=\"pay\" type=\"submit\" style=\"font-size:20px;padding:8px 32px\">pay</button>"
                          "</form></body></html>")
        .arg(billingHtmlEscaped(sku.name), amount, kCashierPayPath, billingHtmlEscaped(order.orderNo));
}

// A test's scripted answer for the route, when one waits.
bool answerScripted(GatewayServer &server, Method method, const QString &path, QHttpServerResponder &responder)
{
    // Scripts live in their own area state, separate from BillingState, so reading or using them
    // does not touch orders or users.
    BillingScripts &scripts = server.areaState<BillingScripts>();
    const QString key = methodName(method) + QLatin1Char(' ') + path;
    auto found = scripts.answers.find(key);
    // Both tests are needed: a route never scripted has no entry, while one whose answers are used
    // up still has an entry with an empty list, on which takeFirst() must not be called.
    if (found == scripts.answers.end() || found->isEmpty())
        return false;
    // Taking the answer out uses it up. With two queued, the first two requests that get this far
    // receive them in order and the third gets the normal handling.
    const ScriptedBillingAnswer answer = found->takeFirst();
    // The status is cast without a range check and the content type is JSON whatever the body
    // holds, so the test that queued the answer decides what the client has to cope with.
    responder.write(answer.body, "application/json", static_cast<QHttpServerResponder::StatusCode>(answer.status));
    return true;
}

// A signed-in billing route: the token is checked, the user comes from it, a "userId" parameter
// naming someone else is refused, and a scripted answer is used first.
void addBillingRoute(GatewayServer &server, Method method, const QString &path, BillingHandler handler)
{
    // Path, method and handler are copied into the closure because it runs long after this call
    // has returned. The server is held by reference and must outlive its routes.
    server.addRoute(method, path, [&server, method, path, handler](const GatewayRequest &request,
                                                                   QHttpServerResponder &&responder) {
        const std::optional<QString> userId = requireSession(server, request, responder);
        // Nothing is written here on a missing session, so this relies on requireSession having
        // used the responder for the refusal already.
        if (!userId)
            return;
        const QString asked = request.queryValue(QStringLiteral("userId"));
        // An absent or empty "userId" passes, since the session alone decides whose data is used;
        // the parameter can only confirm that user, not select another.
        if (!asked.isEmpty() && asked != *userId) {
            writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"),
                         QHttpServerResponder::StatusCode::Forbidden);
            return;
        }
        // Placed after the session and user checks so that a refused request does not use up a
        // scripted answer. A scripted request also skips the expiry and seeding below.
        if (answerScripted(server, method, path, responder))
            return;
        BillingState &state = server.areaState<BillingState>();
        // Runs before the handler so that it sees order states as of now. Expiry is worked out on
        // request here, so an overdue order changes state when a route next looks, not at the
        // moment its time passes.
        state.expireOverdue(billingNow());
        // On a seeded server this runs for each request of the matching account, so seedPaidUser
        // has to tolerate being called again for the same user. A user without an account record
        // is simply not seeded.
        if (server.isSeeded()) {
            const AccountState::User *account = server.areaState<AccountState>().user(*userId);
            if (account && account->mobile == BillingState::kSeededPaidMobile)
                state.seedPaidUser(*userId, billingNow());
        }
        handler(request, responder, state, *userId);
    });
}

// Several of these handlers read with users[user], which inserts a default record for a user seen
// for the first time. A plain read can therefore add an entry, and the answer then comes from
// BillingUser's defaults.
void registerReads(GatewayServer &server)
{
    addBillingRoute(server, Method::Get, kBillingApi + "/subscription/status",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        writeOk(responder, state.statusContent(user));
                    });
    addBillingRoute(server, Method::Get, kBillingApi + "/subscription/pending",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        // value() returns a copy and adds no record, so an unknown user gets the
                        // pending items of a default BillingUser.
                        const QJsonArray items = state.users.value(user).pendingItems;
                        writeOk(responder, QJsonObject{{"pendingCount", items.size()}, {"items", items}});
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/plans/list",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &) {
                        writeOk(responder, state.plansContent());
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/trial/eligibility",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        const BillingUser &known = state.users[user];
                        // Both conditions must hold: a used trial rules the user out even on the
                        // FREE plan, and so does another plan with the trial unused.
                        const bool eligible = !known.trialUsed && known.planCode == QLatin1String("FREE");
                        // The keys are present in both cases; only the values differ. An eligible
                        // user gets 7 days and a JSON null reason, an ineligible one gets 0 days
                        // and a reason string.
                        writeOk(responder, QJsonObject{{"eligible", eligible},
                                                       {"trialDays", eligible ? 7 : 0},
                                                       {"planCode", "PLUS"},
                                                       {"ineligibleReason", eligible ? QJsonValue() : QJsonValue("TRIAL_USED")}});
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/usage/summary",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        writeOk(responder, state.usageContent(user, billingNow()));
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/usage/records",
                    [](const GatewayRequest &request, QHttpServerResponder &responder, BillingState &, const QString &) {
                        const QString ability = request.queryValue(QStringLiteral("abilityCode"));
                        // Only these two codes have records. Anything else, including a missing
                        // parameter, is answered as a failure and not as an empty list.
                        if (ability != QLatin1String("MEETING_RECORDING") && ability != QLatin1String("MODEL_CALL_POINTS")) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("abilityCode"));
                            return;
                        }
                        const bool recording = ability == QLatin1String("MEETING_RECORDING");
                        QJsonArray records;
                        // Makes three records, newest first. For i = 2 the record is "r2", dated
                        // three hours ago, with 1800 seconds for recording or 30 points for model
                        // calls.
                        for (int i = 0; i < 3; ++i)
                            records.append(QJsonObject{{"recordId", QStringLiteral("r%1").arg(i)},
                                                       {"title", recording ? QStringLiteral("会议 %1").arg(i + 1)
                                                                           : QStringLiteral("AI 对话 %1").arg(i + 1)},
                                                       {"occurTime", billingNow() - (i + 1) * 3600000LL},
                                                       {"usedValue", recording ? 600 * (i + 1) : 10 * (i + 1)},
                                                       {"quotaUnit", recording ? "SECOND" : "POINT"},
                                                       {"settleType", "SUBSCRIPTION"}});
                        // The page fields are fixed and the request's paging parameters are not
                        // read, so asking for a second page returns the same three records.
                        writeOk(responder, QJsonObject{{"pageId", 1}, {"pageSize", 20}, {"totalCount", records.size()},
                                                       {"pageContent", records}});
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/points/summary",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        writeOk(responder, QJsonObject{{"balance", state.users[user].points}, {"lastUpdatedTime", billingNow()}});
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/points/packages/list",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &) {
                        writeOk(responder, state.packagesContent());
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/addons/list",
                    [](const GatewayRequest &request, QHttpServerResponder &responder, BillingState &state, const QString &) {
                        // An unsupported add-on type is a success with an empty list, so a client
                        // sees "nothing to sell" and not an error.
                        if (request.queryValue(QStringLiteral("addonType")) != QLatin1String("RECORDING")) {
                            writeOk(responder, QJsonObject{{"catalogVersion", "2026.12"}, {"addons", QJsonArray{}}});
                            return;
                        }
                        writeOk(responder, state.addonsContent());
                    });
    addBillingRoute(server, Method::Get, kBillingApi + "/orders",
                    [](const GatewayRequest &request, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        const QString type = request.queryValue(QStringLiteral("productType"));
                        writeOk(responder, QJsonObject{{"orders", state.orderRows(user, type)}});
                    });
    addBillingRoute(server, Method::Get, kBillingApi + "/offers/cashier",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        const BillingUser &known = state.users[user];
                        // Only FREE users get offers. Others still receive a successful answer
                        // with the same keys, but with eligible false and both lists empty.
                        const bool eligible = known.planCode == QLatin1String("FREE");
                        // Read once so that serverTime and the trial timeline share one origin.
                        // The reminder is then exactly 5 × 24 × 3600000 = 432000000 ms after the
                        // serverTime in the same answer.
                        const qint64 now = billingNow();
                        QJsonArray items;
                        QJsonArray retention;
                        if (eligible) {
                            // A trial first while the user has none used, then a first month at a lower price.
                            if (!known.trialUsed)
                                items.append(QJsonObject{
                                    {"offerId", "first-pay-plus-trial"}, {"skuCode", "plus-monthly"},
                                    {"planCode", "PLUS"}, {"billingCycle", "MONTHLY"}, {"currency", "CNY"},
                                    {"amountMinor", 2990}, {"paymentChannel", "ALIPAY"}, {"trialDays", 7},
                                    {"trialTimeline",
                                     QJsonArray{QJsonObject{{"type", "START"}, {"at", now}},
                                                QJsonObject{{"type", "REMINDER"}, {"at", now + 5 * 24 * 3600000LL}},
                                                QJsonObject{{"type", "END"}, {"at", now + 7 * 24 * 3600000LL}}}},
                                    {"trialStartCaption", "解锁 Plus 全部权益"},
                                    {"trialEndCaption", "试用结束后按 ¥29.90/月 续费，可随时取消"},
                                    {"trialRenewCaption", "试用结束前一天提醒你"}});
                            // The promotional price covers one period: 9.90 for the first month,
                            // then the regular 29.90. This offer and the yearly one stay available
                            // after the trial has been used.
                            items.append(QJsonObject{{"offerId", "first-pay-plus"}, {"skuCode", "plus-monthly"},
                                                     {"planCode", "PLUS"}, {"billingCycle", "MONTHLY"},
                                                     {"currency", "CNY"}, {"amountMinor", 2990},
                                                     {"promoAmountMinor", 990}, {"paymentChannel", "ALIPAY"},
                                                     {"promoPeriodCount", 1}});
                            items.append(QJsonObject{{"offerId", "first-pay-pro-yearly"}, {"skuCode", "pro-yearly"},
                                                     {"planCode", "PRO"}, {"billingCycle", "YEARLY"},
                                                     {"currency", "CNY"}, {"amountMinor", 59900},
                                                     {"paymentChannel", "ALIPAY"}});
                            // Kept in a separate list from the main offers. The texts repeat the
                            // numbers and must change with them: 690 against 2990 saves 2300 /
                            // 2990, about 77 percent, as the badge says.
                            retention.append(QJsonObject{{"offerId", "retention-plus"}, {"skuCode", "plus-monthly"},
                                                         {"planCode", "PLUS"}, {"billingCycle", "MONTHLY"},
                                                         {"currency", "CNY"}, {"amountMinor", 2990},
                                                         {"promoAmountMinor", 690}, {"paymentChannel", "ALIPAY"},
                                                         {"promoPeriodCount", 1}, {"introText", "首月 ¥6.90，之后可随时取消"},
                                                         {"saveBadgeText", "省 77%"}});
                        }
                        writeOk(responder, QJsonObject{{"eligible", eligible}, {"scene", "FIRST_PAY"},
                                                       {"serverTime", now}, {"timeZone", "Asia/Shanghai"},
                                                       {"items", items}, {"retentionItems", retention}});
                    });
    addBillingRoute(server, Method::Get, kBillingApiV1 + "/payment/order/detail",
                    [](const GatewayRequest &request, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        const BillingOrder *order = state.order(request.queryValue(QStringLiteral("orderNo")));
                        // Someone else's order gets the same answer as an unknown number, so the
                        // reply does not reveal that the order exists. The null test has to come
                        // first because the second operand dereferences the pointer.
                        if (!order || order->userId != user) {
                            writeFailure(responder, QStringLiteral("BILLING_ORDER_NOT_FOUND"), QStringLiteral("订单不存在"));
                            return;
                        }
                        writeOk(responder, BillingState::orderDetail(*order));
                    });
}

void registerWrites(GatewayServer &server)
{
    addBillingRoute(server, Method::Post, kBillingApiV1 + "/trial/claim",
                    [](const GatewayRequest &, QHttpServerResponder &responder, BillingState &state, const QString &user) {
                        // A reference into the shared state, so the assignments below take effect
                        // at once and the status, eligibility and offer routes see them on the
                        // next request.
                        BillingUser &known = state.users[user];
                        // Tested before the plan because a successful claim sets both: a user who
                        // claims twice is on PLUS with the trial used and should hear "already
                        // claimed", not "already active".
                        if (known.trialUsed) {
                            writeFailure(responder, QStringLiteral("BILLING_SUBSCRIPTION_TRIAL_ALREADY_CLAIMED"),
                                         QStringLiteral("试用已领取"));
                            return;
                        }
                        if (known.planCode != QLatin1String("FREE")) {
                            writeFailure(responder, QStringLiteral("BILLING_SUBSCRIPTION_ALREADY_ACTIVE"),
                                         QStringLiteral("已有订阅"));
                            return;
                        }
                        // Reached only when both checks have passed, so a refused claim leaves the
                        // record untouched. These fields change together; the plan alone would
                        // leave the old status and dates in place.
                        known.trialUsed = true;
                        known.planCode = QStringLiteral("PLUS");
                        known.status = QStringLiteral("TRIAL_ACTIVE");
                        known.billingCycle = QStringLiteral("MONTHLY");
                        known.startTime = billingNow();
                        // Seven days in milliseconds, 604800000. The LL suffix makes the product
                        // 64-bit, as a span of 25 days or more would no longer fit in a 32-bit
                        // int.
                        known.expireTime = billingNow() + 7 * 24 * 3600000LL;
                        // Built after the changes, so the reply already shows the running trial.
                        writeOk(responder, state.statusContent(user));
                    });
    // Order creation is idempotent per user and key: a client that lost the reply can repeat the
    // same request and gets the order made the first time, not a second one.
    server.addRoute(Method::Post, kBillingApi + "/payment/orders", [&server](const GatewayRequest &request,
                                                                       QHttpServerResponder &&responder) {
        const std::optional<QString> user = requireSession(server, request, responder);
        // The short circuit matters: without a session answerScripted is not called, so the queued
        // answer stays for the next signed-in request. The path has to match the registered one,
        // as it is part of the script's key.
        if (!user || answerScripted(server, Method::Post, kBillingApi + "/payment/orders", responder))
            return;
        BillingState &state = server.areaState<BillingState>();
        // Trimmed first, so a header of blanks only counts as missing. Without a key there would
        // be no way to tell a retry from a second purchase.
        const QString key = QString::fromUtf8(request.value("X-Idempotency-Key")).trimmed();
        if (key.isEmpty()) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("X-Idempotency-Key required"));
            return;
        }
        const QJsonObject body = request.bodyObject();
        if (body.value("paymentChannel").toString() != QLatin1String("ALIPAY")) {
            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("paymentChannel"));
            return;
        }
        const std::optional<BillingSku> sku = BillingState::sku(body.value("skuCode").toString());
        if (!sku) {
            writeFailure(responder, QStringLiteral("BILLING_SKU_NOT_FOUND"), QStringLiteral("商品不存在"));
            return;
        }
        const BillingUser &known = state.users[*user];
        // The block applies to subscriptions alone; a user with canPurchase off can still buy
        // products of other types.
        if (sku->productType == QLatin1String("SUBSCRIPTION") && !known.canPurchase) {
            writeFailure(responder, QStringLiteral("BILLING_PURCHASE_NOT_ALLOWED"), QStringLiteral("当前无法购买订阅"));
            return;
        }
        // The user is part of the key, so two users sending the same header value get separate
        // orders and neither is handed the other's.
        const QString keyed = *user + QLatin1Char(' ') + key;
        // An unseen key makes value() return an empty order number. The lookup is expected to find
        // nothing for it, which leads to the creation branch.
        BillingOrder *order = state.order(state.orderByKey.value(keyed));
        if (!order) {
            BillingOrder created;
            // The counter advances only when an order is really created. The width of six is a
            // minimum: with tag "T" and counter 7 the number is "PAYT000007", and a longer counter
            // is not cut off.
            created.orderNo = QStringLiteral("PAY%1%2").arg(server.idTag()).arg(state.nextOrder++, 6, 10, QLatin1Char('0'));
            created.userId = *user;
            created.skuCode = sku->skuCode;
            created.offerId = body.value("offerId").toString();
            created.createTime = billingNow();
            created.expireTime = created.createTime + BillingState::kOrderLifetimeMs;
            state.orders.append(created);
            // Recorded together with the order, since this entry is what lets a repeated request
            // find it.
            state.orderByKey.insert(keyed, created.orderNo);
            // append() stored a copy, so the pointer must be taken from the list and not from the
            // local. It is valid only until the list changes again, which is why it is fetched
            // after the append.
            order = &state.orders.last();
        }
        // A repeated request keeps the first order's number and expiry time, while the form is
        // built anew and follows the current scriptedForms setting.
        writeOk(responder, QJsonObject{{"orderNo", order->orderNo},
                                       {"payMode", "EMBEDDED_IFRAME"},
                                       {"cashierFormHtml", billingCashierForm(server.baseUrl(), order->orderNo, state.scriptedForms)},
                                       {"amountMinor", sku->amountMinor},
                                       {"currency", "CNY"},
                                       {"displayName", sku->name},
                                       {"expireTime", order->expireTime}});
    });
    // Finds an order that may be invoiced: it must exist, belong to the user and be PAID. The
    // conditions bind tighter than the conditional operator, so failing any one yields a null
    // pointer.
    auto invoiceOrder = [](BillingState &state, const QString &user, const QString &orderId) -> BillingOrder * {
        BillingOrder *order = state.order(orderId);
        return order && order->userId == user && order->status == QLatin1String("PAID") ? order : nullptr;
    };
    // The helper is captured by value because it is a local of registerWrites and is gone by the
    // time a request arrives.
    addBillingRoute(server, Method::Post, kBillingApi + "/invoice/apply",
                    [invoiceOrder](const GatewayRequest &request, QHttpServerResponder &responder, BillingState &state,
                                   const QString &user) {
                        const QJsonObject body = request.bodyObject();
                        // A field counts as given only if it is a string with something other than
                        // blanks; a missing key or a number reads as an empty string.
                        const auto given = [&body](const char *key) { return !body.value(key).toString().trimmed().isEmpty(); };
                        const QString type = body.value("invoiceType").toString();
                        // Reads as company ? (name and tax number) : (personal and person name). A
                        // company request with a blank taxNo fails, and so does an unknown type,
                        // because the last branch tests for "personal" itself.
                        const bool titled = type == QLatin1String("company") ? given("companyName") && given("taxNo")
                                          : type == QLatin1String("personal") && given("personName");
                        BillingOrder *order = invoiceOrder(state, user, body.value("orderId").toString());
                        if (!order || !titled || !body.value("email").toString().contains(QLatin1Char('@'))) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("无法开票"));
                            return;
                        }
                        // An order takes one application. Checked after validation, so an invalid
                        // second request is reported as a bad parameter and not as already
                        // applied.
                        if (!order->invoiceStatus.isEmpty()) {
                            writeFailure(responder, QStringLiteral("BILLING_INVOICE_ALREADY_APPLIED"),
                                         QStringLiteral("该订单已申请开票"));
                            return;
                        }
                        order->invoiceStatus = QStringLiteral("PENDING");
                        writeOk(responder);
                    });
    addBillingRoute(server, Method::Post, kBillingApi + "/invoice/resend",
                    [invoiceOrder](const GatewayRequest &request, QHttpServerResponder &responder, BillingState &state,
                                   const QString &user) {
                        const QJsonObject body = request.bodyObject();
                        const BillingOrder *order = invoiceOrder(state, user, body.value("orderId").toString());
                        // Needs an earlier application, the reverse of the rule for applying. It
                        // changes nothing in the order and can be repeated.
                        if (!order || order->invoiceStatus.isEmpty()
                            || !body.value("email").toString().contains(QLatin1Char('@'))) {
                            writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("无法重发"));
                            return;
                        }
                        writeOk(responder);
                    });
}

// The stand-in for the payment service's own page, which the cashier form posts to.
void registerCashier(GatewayServer &server)
{
    // Registered directly on the server and works from the order number alone, because the form
    // that leads here carries nothing else.
    server.addRoute(Method::Post, kCashierPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        BillingState &state = server.areaState<BillingState>();
        // This route bypasses addBillingRoute, so it has to expire overdue orders itself;
        // otherwise an order past its time could still be shown with a pay button.
        state.expireOverdue(billingNow());
        const BillingOrder *order = state.order(billingFormValue(request, QStringLiteral("orderNo")));
        if (!order || order->status != QLatin1String("CREATED")) {
            billingWriteHtml(responder, QStringLiteral("<!doctype html><title>Cashier</title><p id=\"closed\">order closed</p>"),
                      QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        // Dereferencing the looked-up product relies on the order's skuCode still being in the
        // catalogue. The creation route keeps to this by storing a code only after finding it
        // there.
        billingWriteHtml(responder, billingCashierPage(*order, *BillingState::sku(order->skuCode)));
    });
    server.addRoute(Method::Post, kCashierPayPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        BillingState &state = server.areaState<BillingState>();
        state.expireOverdue(billingNow());
        // Checked again here because the page may have stayed open past the order's expiry. A
        // payment that does not go through shows the "closed" text, though with status 200, unlike
        // the 404 of the page before.
        const bool paid = state.pay(billingFormValue(request, QStringLiteral("orderNo")), true, billingNow());
        billingWriteHtml(responder, paid ? QStringLiteral("<!doctype html><title>Cashier</title><p id=\"paid\">paid</p>")
                                  : QStringLiteral("<!doctype html><title>Cashier</title><p id=\"closed\">order closed</p>"));
    });
}

// "/__control/billing/…": move orders through their states, set a user's subscription, script answers.
void registerControls(GatewayServer &server)
{
    // Registers one control route per name. The action reports through its result whether the
    // order could be moved; false becomes a BILLING_ORDER_STATE failure, so a test notices that
    // its step had no effect.
    auto orderControl = [&server](const QString &name, std::function<bool(BillingState &, const QString &)> act) {
        server.addRoute(Method::Post, QStringLiteral("/__control/billing/") + name,
                        [&server, act](const GatewayRequest &request, QHttpServerResponder &&responder) {
                            BillingState &state = server.areaState<BillingState>();
                            const QString orderNo = request.bodyObject().value("orderNo").toString();
                            if (!act(state, orderNo)) {
                                writeFailure(responder, QStringLiteral("BILLING_ORDER_STATE"), QStringLiteral("not open"));
                                return;
                            }
                            writeOk(responder);
                        });
    };
    // Builds an action for a target status. The name is captured by copy because the argument is a
    // temporary that no longer exists when the route runs.
    auto close = [](const QString &to) {
        return [to](BillingState &state, const QString &orderNo) {
            BillingOrder *order = state.order(orderNo);
            // Only a CREATED order can move, so a final state is kept: closing a paid order fails,
            // and so does closing the same order twice.
            if (!order || order->status != QLatin1String("CREATED"))
                return false;
            order->status = to;
            return true;
        };
    };
    orderControl("pay", [](BillingState &state, const QString &orderNo) { return state.pay(orderNo, true, billingNow()); });
    // Takes the same path as "pay" but passes false for the second argument, which lets a test
    // reach the case where payment arrives and fulfilment does not.
    orderControl("fulfil-fail", [](BillingState &state, const QString &orderNo) { return state.pay(orderNo, false, billingNow()); });
    orderControl("fail", close(QStringLiteral("FAILED")));
    orderControl("expire", close(QStringLiteral("EXPIRED")));
    orderControl("close", close(QStringLiteral("CLOSED")));

    server.addRoute(Method::Post, QStringLiteral("/__control/billing/user"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        // Creates the record if the user has none yet, so a test can prepare a
                        // user before the first billing request.
                        BillingUser &user = server.areaState<BillingState>().users[body.value("userId").toString()];
                        // Fields are changed only when the key is present, which is why contains()
                        // is used and not the value: {"points": 0} sets the balance to zero, while
                        // leaving the key out keeps it.
                        if (body.contains("canPurchase"))
                            user.canPurchase = body.value("canPurchase").toBool();
                        if (body.contains("trialUsed"))
                            user.trialUsed = body.value("trialUsed").toBool();
                        if (body.contains("planCode"))
                            user.planCode = body.value("planCode").toString();
                        if (body.contains("status"))
                            user.status = body.value("status").toString();
                        if (body.contains("points"))
                            user.points = body.value("points").toInteger();
                        writeOk(responder);
                    });
    server.addRoute(Method::Post, QStringLiteral("/__control/billing/forms"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // A missing "script" reads as false, so an empty body switches the
                        // self-submitting form off. The setting applies to all users and to forms
                        // built from then on.
                        server.areaState<BillingState>().scriptedForms = request.bodyObject().value("script").toBool();
                        writeOk(responder);
                    });
    server.addRoute(Method::Get, QStringLiteral("/__control/billing/orders"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QString user = request.queryValue(QStringLiteral("userId"));
                        QJsonArray orders;
                        for (const BillingOrder &order : server.areaState<BillingState>().orders) {
                            if (order.userId == user)
                                orders.append(QJsonObject{{"orderNo", order.orderNo}, {"skuCode", order.skuCode},
                                                          {"status", order.status}, {"fulfillment", order.fulfillment}});
                        }
                        writeOk(responder, QJsonObject{{"orders", orders}});
                    });
    server.addRoute(Method::Post, QStringLiteral("/__control/billing/answer"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        ScriptedBillingAnswer answer;
                        answer.status = body.value("status").toInt(200);
                        const QJsonValue scripted = body.value("body");
                        // A string is sent exactly as given, which allows replies that are not
                        // valid JSON. Anything else is treated as an object, so a missing body or
                        // an array is sent as "{}".
                        answer.body = scripted.isString() ? scripted.toString().toUtf8()
                                                          : QJsonDocument(scripted.toObject()).toJson(QJsonDocument::Compact);
                        const int count = body.value("count").toInt(1);
                        // Must spell the key as answerScripted does: method, one space, then the
                        // registered path without a query string. A path that differs in any
                        // character is stored but not used.
                        const QString key = body.value("method").toString().toUpper() + QLatin1Char(' ')
                            + body.value("path").toString();
                        // Adds to what is already queued and does not replace it. A count of 3
                        // covers the next three requests; zero or less queues nothing and still
                        // answers with success.
                        for (int i = 0; i < count; ++i)
                            server.areaState<BillingScripts>().answers[key].append(answer);
                        writeOk(responder);
                    });
}

} // namespace

// Plans, subscription, trial, usage, points, add-ons, orders with their payment states, invoices,
// and the cashier page the order's form posts to.
void register_billing_routes(GatewayServer &server)
{
    // The four groups use different method and path pairs, so none of them registers a route over
    // another's.
    registerReads(server);
    registerWrites(server);
    registerCashier(server);
    registerControls(server);
}

} // namespace vexo::gateway
