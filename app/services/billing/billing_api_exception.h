#pragma once

#include "network/http_types.h"

#include <QString>

#include <optional>
#include <variant>

namespace vexo {

// A billing reply that the server, or this client's reading of it, judged a failure.
struct BillingApiException
{
    static inline const QString kEmpty = QStringLiteral("EMPTY");
    static inline const QString kEmptyMessage = QStringLiteral("响应内容为空");
    static inline const QString kUnknown = QStringLiteral("UNKNOWN");
    static inline const QString kUsageUnavailable = QStringLiteral("BILLING_USAGE_UNAVAILABLE");
    static inline const QString kPaymentActionUnsupported = QStringLiteral("PAYMENT_ACTION_UNSUPPORTED");
    static inline const QString kPaymentActionUnsupportedMessage = QStringLiteral("暂无法打开支付宝收银台");
    static inline const QString kTrialAlreadyClaimed = QStringLiteral("BILLING_SUBSCRIPTION_TRIAL_ALREADY_CLAIMED");
    static inline const QString kAlreadyActive = QStringLiteral("BILLING_SUBSCRIPTION_ALREADY_ACTIVE");

    QString resCode;
    std::optional<QString> resMessage;

    // "CODE: message", or the code alone without a message.
    [[nodiscard]] QString toString() const
    {
        return resMessage && !resMessage->isEmpty() ? resCode + QStringLiteral(": ") + *resMessage : resCode;
    }
    bool operator==(const BillingApiException &) const = default;
};

// Why a billing call gave no value: the server's envelope, or the transport (passed on unchanged).
struct BillingFailure
{
    std::variant<BillingApiException, HttpError> cause;

    [[nodiscard]] const BillingApiException *api() const { return std::get_if<BillingApiException>(&cause); }
    [[nodiscard]] const HttpError *http() const { return std::get_if<HttpError>(&cause); }
    // The text a screen may show: the server's message when it sent one, else none.
    [[nodiscard]] std::optional<QString> serverMessage() const
    {
        const BillingApiException *reply = api();
        if (!reply || !reply->resMessage || reply->resMessage->isEmpty())
            return std::nullopt;
        return reply->resMessage;
    }
    // For logs.
    [[nodiscard]] QString describe() const
    {
        if (const BillingApiException *reply = api())
            return reply->toString();
        return http()->describe();
    }
};

template<class T>
struct BillingResult
{
    std::optional<T> value;
    std::optional<BillingFailure> failure;

    [[nodiscard]] bool ok() const { return value.has_value(); }
    static BillingResult success(T v) { return {std::move(v), std::nullopt}; }
    static BillingResult failed(BillingFailure f) { return {std::nullopt, std::move(f)}; }
    [[nodiscard]] bool hasCode(const QString &code) const
    {
        const BillingApiException *reply = failure ? failure->api() : nullptr;
        return reply && reply->resCode == code;
    }
};

using BillingDone = BillingResult<std::monostate>;

} // namespace vexo
