#pragma once

#include "common/wire_tree.h"
#include "network/http_types.h"

#include <QString>

#include <optional>

namespace vexo {

// Why one step of an upload failed: a short lower snake case code, the server's code and message,
// or the HTTP client's error (whose response may be there).
struct UploadFailure
{
    QString message;
    std::optional<HttpError> http;

    [[nodiscard]] static UploadFailure of(QString message) { return UploadFailure{std::move(message), std::nullopt}; }
    [[nodiscard]] static UploadFailure of(HttpError error)
    {
        QString text = error.describe();
        return UploadFailure{std::move(text), std::move(error)};
    }
    // The answer's HTTP status when the failure carries one, else 0.
    [[nodiscard]] int status() const { return http && http->response ? http->response->statusCode : 0; }
    [[nodiscard]] bool isCancelled() const { return http && http->kind == HttpErrorKind::cancelled; }
};

// The value of a step or why it failed.
template<class T>
struct UploadStep
{
    std::optional<T> value;
    UploadFailure failure;

    [[nodiscard]] bool ok() const { return value.has_value(); }
    [[nodiscard]] static UploadStep success(T v) { return UploadStep{std::move(v), {}}; }
    [[nodiscard]] static UploadStep fail(UploadFailure f) { return UploadStep{std::nullopt, std::move(f)}; }
};

// "<resCode>" or "<resCode>: <resMessage>" of a refused envelope; "UNKNOWN" stands for a missing code.
[[nodiscard]] QString envelopeFailureText(const json::WireValue &body);

} // namespace vexo
