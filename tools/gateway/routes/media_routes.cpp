#include "tools/gateway/gateway_server.h"
#include "tools/gateway/media_state.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace vexo::gateway {

namespace {

using Status = QHttpServerResponder::StatusCode;

std::optional<int> intQuery(const GatewayRequest &request, const QString &key)
{
    bool ok = false;
    const int value = request.queryValue(key).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The picture a path names ("/media/images/cat.png"): its bytes and content type, or none for
// an extension the stand-in does not draw.
std::optional<std::pair<QByteArray, QByteArray>> pictureFor(const GatewayRequest &request, const QString &prefix)
{
    const QString name = request.path().mid(prefix.size());
    const QString lower = name.toLower();
    const QSize size = requestedPictureSize(intQuery(request, QStringLiteral("w")), intQuery(request, QStringLiteral("h")),
                                            request.queryValue(QStringLiteral("x-oss-process")));
    if (lower.endsWith(QLatin1String(".png")))
        return std::pair{generatedPicture(name, size, "png"), QByteArray("image/png")};
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return std::pair{generatedPicture(name, size, "jpeg"), QByteArray("image/jpeg")};
    if (lower.endsWith(QLatin1String(".svg"))) {
        const QByteArray svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 %2'>"
                                              "<rect width='100%' height='100%' fill='#4a7bd0'/>"
                                              "<circle cx='50%' cy='50%' r='30%' fill='#f2c14e'/></svg>")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .toUtf8();
        return std::pair{svg, QByteArray("image/svg+xml")};
    }
    return std::nullopt;
}

// Writes body in `parts` pieces spread over totalMs, then closes the connection. Stops when the
// client hangs up; progress(sent, complete) reports after every piece.
void trickle(QHttpServerResponder &&responder, QByteArray contentType, QByteArray body, int parts, int totalMs,
             bool declareLength, std::function<void(qint64, bool)> progress = {})
{
    QPointer<QTcpSocket> socket = responder.socket();
    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    shared->writeStatusLine(Status::Ok);
    shared->writeHeader("Content-Type", contentType);
    shared->writeHeader("Connection", "close");
    if (declareLength)
        shared->writeHeader("Content-Length", QByteArray::number(body.size()));
    auto *timer = new QTimer(socket.data()); // dies with the connection
    timer->setInterval(std::max(1, totalMs / std::max(1, parts)));
    const qint64 step = std::max<qint64>(1, (body.size() + parts - 1) / parts);
    auto sent = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        const QByteArray piece = body.mid(*sent, step);
        shared->writeBody(piece);
        *sent += piece.size();
        const bool complete = *sent >= body.size();
        if (progress)
            progress(*sent, complete);
        if (complete) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start();
}

} // namespace

// Pictures for the image components: generated at request time, so no binary files are kept.
//   /media/images/<name>.(png|jpg|svg)?w=&h=  a picture; other query items (signatures) are ignored
//   /media/slow/<name>.png?delayMs=           the same picture, trickled out over delayMs (800)
//   /media/failing/<name>.png?status=         always fails (404 unless status says otherwise)
//   /media/oversized/<name>.png?bytes=&declare=1  a PNG head padded to `bytes` (4 MiB), sent in pieces
void register_media_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    const QString images = QStringLiteral("/media/images/");
    server.addPrefixRoute(Method::Get, images, [images](const GatewayRequest &request, QHttpServerResponder &&responder) {
        const auto picture = pictureFor(request, images);
        if (!picture) {
            responder.write(Status::NotFound);
            return;
        }
        responder.write(picture->first, picture->second, Status::Ok);
    });

    const QString slow = QStringLiteral("/media/slow/");
    server.addPrefixRoute(Method::Get, slow, [slow](const GatewayRequest &request, QHttpServerResponder &&responder) {
        auto picture = pictureFor(request, slow);
        if (!picture) {
            responder.write(Status::NotFound);
            return;
        }
        const int delayMs = std::clamp(intQuery(request, QStringLiteral("delayMs")).value_or(800), 1, 60000);
        trickle(std::move(responder), picture->second, picture->first, 4, delayMs, true);
    });

    server.addPrefixRoute(Method::Get, QStringLiteral("/media/failing/"),
                          [](const GatewayRequest &request, QHttpServerResponder &&responder) {
                              const int status = intQuery(request, QStringLiteral("status")).value_or(404);
                              responder.write(QByteArray("no such picture"), QByteArray("text/plain"),
                                              Status(std::clamp(status, 400, 599)));
                          });

    const QString oversized = QStringLiteral("/media/oversized/");
    server.addPrefixRoute(Method::Get, oversized, [&server, oversized](const GatewayRequest &request,
                                                                     QHttpServerResponder &&responder) {
        const qint64 bytes = std::clamp<qint64>(intQuery(request, QStringLiteral("bytes")).value_or(4 << 20), 1, 64 << 20);
        QByteArray body = generatedPicture(request.path().mid(oversized.size()), QSize(64, 64), "png");
        body.append(QByteArray(std::max<qint64>(0, bytes - body.size()), '\0'));
        auto &state = server.areaState<MediaState>();
        state = MediaState{0, false, state.oversizedStarted + 1};
        const int parts = int(std::max<qint64>(1, bytes / (64 * 1024)));
        trickle(std::move(responder), "image/png", body, parts, parts * 10,
                request.queryValue(QStringLiteral("declare")) == QLatin1String("1"),
                [&server](qint64 sent, bool complete) {
                    auto &s = server.areaState<MediaState>();
                    s.oversizedBytesSent = sent;
                    s.oversizedComplete = complete;
                });
    });
}

} // namespace vexo::gateway
