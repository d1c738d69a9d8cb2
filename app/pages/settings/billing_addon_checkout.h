#pragma once

#include "generated/l10n.h"
#include "models/billing_catalogs.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace vexo {

class ProviderContainer;

// One row of the recording-pack or credits dialog.
struct CheckoutOffer
{
    QString id; // the SKU paid
    QString title;
    QString subtitle;
    qint64 amountMinor = 0;
    QString currency = QStringLiteral("CNY");
    bool eligible = true;
    std::optional<QString> badge;
    QString periodSuffix;
    bool operator==(const CheckoutOffer &) const = default;
};

// What the desktop pays with: ALIPAY, else WECHAT, else the first priced, else the first option;
// an add-on's auto-renewing options are never offered here.
[[nodiscard]] std::optional<BillingPurchaseOption> desktopOptionOf(const BillingAddonItem &addon);
[[nodiscard]] std::optional<BillingPurchaseOption> desktopOptionOf(const PointsPackage &package);
[[nodiscard]] std::optional<qint64> addonRecordingSeconds(const BillingAddonItem &addon);
[[nodiscard]] QList<CheckoutOffer> recordingPackOffers(const S &s, const BillingAddonsCatalog &catalog);
[[nodiscard]] QList<CheckoutOffer> pointsOffers(const S &s, const PointsPackagesCatalog &catalog);
// The chosen offer while it is listed, else the first eligible (recording) or "POINTS_500"
// (points), else the first.
[[nodiscard]] std::optional<CheckoutOffer> resolveRecordingPackSelection(const QList<CheckoutOffer> &offers,
                                                                       const std::optional<QString> &chosen);
[[nodiscard]] std::optional<CheckoutOffer> resolvePointsSelection(const QList<CheckoutOffer> &offers,
                                                                const std::optional<QString> &chosen);
// "¥30" for whole units, else two decimals; a code outside the symbol table is written out.
[[nodiscard]] QString formatCheckoutAmountMinor(qint64 amountMinor, const QString &currency);

// The two add-on checkouts; each completes when its dialog has closed, and closes itself once paid.
QCoro::Task<> showRecordingPackDialog(QWidget *context, ProviderContainer &providers);
QCoro::Task<> showCreditsTopupDialog(QWidget *context, ProviderContainer &providers);
void openRecordingPackDialog(QWidget *context, ProviderContainer &providers);
void openCreditsTopupDialog(QWidget *context, ProviderContainer &providers);

} // namespace vexo
