/*
 * Acts as an object store, together with the routes that hand out credentials and signed addresses
 * for it. Object requests pass through handleObjectRequest, which picks up an injected fault,
 * checks the signature and lets answerObjectRequest do the work. Every route reaches the same
 * ObjectStoreState through the server, so a multipart upload can span several requests: initiate,
 * then parts, then complete or abort. The control routes edit that state too, and a fault has to
 * be added before the request it is meant to hit.
 */
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"
#include "tools/gateway/object_image_process.h"
#include "tools/gateway/object_store_state.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace vexo::gateway {

namespace {

using Status = QHttpServerResponder::StatusCode;
using Kind = ObjectStoreState::Kind;
using Fault = ObjectStoreState::Fault;

const QString kStsPath = QStringLiteral("/quarnasst-management/api/v0/sts/credentials");
const QString kPresignPath = QStringLiteral("/quarnasst-management/api/v0/sts/presigned-access-url");

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Builds a flat document: the root holds one text element for each pair, in list order. The stream
// writer escapes the values, so a key with "&" or "<" in it still gives well-formed XML.
QByteArray xmlDocument(const QString &root, const QList<QPair<QString, QString>> &fields)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(root);
    for (const auto &[name, value] : fields)
        writer.writeTextElement(name, value);
    writer.writeEndElement();
    writer.writeEndDocument();
    return out;
}

// Writes in the order HTTP needs: status line, headers, body. The length comes from the body
// itself, so an empty body is announced as 0 and extra headers must not repeat Content-Length or
// Content-Type.
void writeXml(QHttpServerResponder &responder, const QByteArray &body, int status,
              const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {})
{
    responder.writeStatusLine(Status(status));
    responder.writeHeader("Content-Type", "application/xml");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    for (const auto &[name, value] : extraHeaders)
        responder.writeHeader(name, value);
    responder.writeBody(body);
}

// Turns a refusal into the store's XML error form. Signature failures and the refusals built in
// this code both go through here, so clients parse one shape.
void writeRefusal(QHttpServerResponder &responder, const ObjectStoreState::Refusal &refusal)
{
    writeXml(responder,
             xmlDocument(QStringLiteral("Error"), {{QStringLiteral("Code"), refusal.code},
                                                   {QStringLiteral("Message"), refusal.message},
                                                   {QStringLiteral("RequestId"), QStringLiteral("standin")}}),
             refusal.status);
}

// What a Range header asks of an object of the given size, as the store reads it: one range only
// ("bytes=a-b", "bytes=a-" or the suffix "bytes=-n"); anything else is ignored and the whole object
// is sent.
struct ByteRangeAnswer
{
    // first and last are both inclusive and carry meaning only for part. A default-constructed
    // answer is whole, which is why the parser returns {} for a header it ignores.
    enum class Outcome { whole, part, unsatisfiable };
    Outcome outcome = Outcome::whole;
    qint64 first = 0;
    qint64 last = 0;
};

// Accepts plain ASCII digits only, so signs, inner spaces and empty text give no value.
std::optional<qint64> digitsValue(const QByteArray &text)
{
    // Eighteen digits always fit in a qint64, whose largest value has nineteen, so the conversion
    // below cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return text.toLongLong();
}

// Splits the header at its single dash and settles it against the size. For 1000 bytes,
// "bytes=0-99" gives 0 to 99, "bytes=900-2000" gives 900 to 999, "bytes=-100" also gives 900 to
// 999, and "bytes=1000-" is unsatisfiable.
ByteRangeAnswer byteRangeOf(const QByteArray &header, qint64 size)
{
    using Outcome = ByteRangeAnswer::Outcome;
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes="))
        return {};
    const QByteArray spec = value.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    // A second dash means several ranges, as in "0-1,5-6", or a negative number. A list with one
    // dash, such as "0-1,5", fails later in digitsValue.
    if (dash < 0 || spec.indexOf('-', dash + 1) >= 0)
        return {};
    const QByteArray from = spec.left(dash).trimmed();
    const QByteArray to = spec.mid(dash + 1).trimmed();
    if (from.isEmpty()) {
        const auto suffix = digitsValue(to);
        if (!suffix)
            return {};
        // The last zero bytes, or the tail of an empty object, leave nothing to send.
        if (*suffix == 0 || size == 0)
            return {Outcome::unsatisfiable};
        // A suffix longer than the object covers all of it: "-50" of 10 bytes gives 0 to 9.
        return {Outcome::part, qMax<qint64>(0, size - *suffix), size - 1};
    }
    const auto first = digitsValue(from);
    const auto last = to.isEmpty() ? std::optional<qint64>(size - 1) : digitsValue(to);
    // The order check is skipped for an open end. With 10 bytes, "bytes=20-" has a computed last
    // of 9, and it must go on to the size check and be unsatisfiable rather than be ignored as
    // malformed.
    if (!first || !last || (!to.isEmpty() && *last < *first))
        return {};
    // An empty object ends here for any first byte, since even 0 is not below its size.
    if (*first >= size)
        return {Outcome::unsatisfiable};
    return {Outcome::part, *first, qMin(*last, size - 1)};
}

// Tells the operations apart by method and by the presence of a query item, whatever its value. A
// PUT with "uploadId" is a part, and a POST without "uploads" is taken as a completion.
Kind kindOf(const GatewayRequest &request)
{
    const QUrlQuery query = request.query();
    switch (request.method()) {
    case GatewayServer::Method::Put:
        return query.hasQueryItem(QStringLiteral("uploadId")) ? Kind::part : Kind::put;
    case GatewayServer::Method::Post:
        return query.hasQueryItem(QStringLiteral("uploads")) ? Kind::initiate : Kind::complete;
    case GatewayServer::Method::Delete:
        return query.hasQueryItem(QStringLiteral("uploadId")) ? Kind::abort : Kind::remove;
    case GatewayServer::Method::Get:
        return Kind::get;
    case GatewayServer::Method::Head:
        return Kind::head;
    default:
        // Not reached through the bucket routes, which register just the five methods above;
        // answerObjectRequest would answer it with 405.
        return Kind::any;
    }
}

std::optional<Kind> kindNamed(const QString &name)
{
    static const QHash<QString, Kind> kinds{{"put", Kind::put},           {"initiate", Kind::initiate},
                                            {"part", Kind::part},         {"complete", Kind::complete},
                                            {"abort", Kind::abort},       {"remove", Kind::remove},
                                            {"get", Kind::get},
                                            {"head", Kind::head},         {"any", Kind::any}};
    // An empty name means any kind, so a fault may leave "kind" out. An unknown name gives no
    // value, which the faults route turns into a bad request.
    const auto it = kinds.constFind(name.isEmpty() ? QStringLiteral("any") : name);
    return it == kinds.constEnd() ? std::nullopt : std::optional(*it);
}

std::optional<Fault::Action> actionNamed(const QString &name)
{
    static const QHash<QString, Fault::Action> actions{
        {"forbidden", Fault::Action::forbidden}, {"noEtag", Fault::Action::noEtag}, {"status", Fault::Action::status},
        {"drop", Fault::Action::drop},           {"noUploadId", Fault::Action::noUploadId}, {"delay", Fault::Action::delay},
        {"answerDropped", Fault::Action::answerDropped}, {"answerLate", Fault::Action::answerLate},
        {"ignoreRange", Fault::Action::ignoreRange}};
    // There is no default here: an empty or unknown action gives no value. The match is
    // case-sensitive.
    const auto it = actions.constFind(name);
    return it == actions.constEnd() ? std::nullopt : std::optional(*it);
}

// Records the key and content type at the start, because parts and completion are checked against
// this key and the finished object takes its type from here, not from the completing request.
QString openUpload(ObjectStoreState &store, const QString &key, const QByteArray &contentType)
{
    const QString id = store.newUploadId();
    store.uploads.insert(id, {key, contentType, {}});
    return id;
}

// The initiate answer; without an upload id when id is empty.
void writeInitiateAnswer(QHttpServerResponder &responder, const QString &key, const QString &id)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("Bucket"), ObjectStoreState::kBucket},
                                          {QStringLiteral("Key"), key}};
    // Leaving the element out altogether, rather than sending it empty, is how the noUploadId
    // fault reaches the client in a 200 answer.
    if (!id.isEmpty())
        fields.append({QStringLiteral("UploadId"), id});
    writeXml(responder, xmlDocument(QStringLiteral("InitiateMultipartUploadResult"), fields), 200);
}

// Answers one object request that passed its checks.
void answerObjectRequest(ObjectStoreState &store, const GatewayRequest &request, const QString &key, Kind kind,
                         const std::optional<Fault> &fault, QHttpServerResponder &responder)
{
    const QString uploadId = request.queryValue(QStringLiteral("uploadId"));
    const bool noEtag = fault && fault->action == Fault::Action::noEtag;
    switch (kind) {
    case Kind::put: {
        const QString etag = ossEtagOf(request.body());
        // The object is stored even under the noEtag fault; just the header is held back from the
        // answer.
        store.objects.insert(key, {request.body(), request.value("Content-Type"), etag});
        writeXml(responder, {}, 200, noEtag ? QList<QPair<QByteArray, QByteArray>>{} : QList<QPair<QByteArray, QByteArray>>{{"ETag", etag.toLatin1()}});
        return;
    }
    case Kind::initiate: {
        const QString id = openUpload(store, key, request.value("Content-Type"));
        // With the noUploadId fault the upload is still opened and stays in the store, though the
        // client never learns its id.
        writeInitiateAnswer(responder, key, fault && fault->action == Fault::Action::noUploadId ? QString() : id);
        return;
    }
    case Kind::part: {
        const auto upload = store.uploads.find(uploadId);
        bool numberOk = false;
        const int number = request.queryValue(QStringLiteral("partNumber")).toInt(&numberOk);
        // An id is good only for the key it was opened with. The end check comes first because the
        // iterator may not be dereferenced there.
        if (upload == store.uploads.end() || upload->key != key) {
            writeRefusal(responder, {404, QStringLiteral("NoSuchUpload"), QStringLiteral("The specified upload does not exist.")});
            return;
        }
        // A missing or non-numeric partNumber fails through numberOk, and 0 or 10001 through the
        // bounds.
        if (!numberOk || number < 1 || number > 10000) {
            writeRefusal(responder, {400, QStringLiteral("InvalidArgument"), QStringLiteral("Part number must be an integer between 1 and 10000.")});
            return;
        }
        const QString etag = ossEtagOf(request.body());
        // Unlike a plain put, a part whose ETag is withheld is not stored, so a completion that
        // lists it is refused with InvalidPart unless the part is sent again.
        if (!noEtag)
            upload->parts.insert(number, {request.body(), {}, etag});
        writeXml(responder, {}, 200, noEtag ? QList<QPair<QByteArray, QByteArray>>{} : QList<QPair<QByteArray, QByteArray>>{{"ETag", etag.toLatin1()}});
        return;
    }
    // Reads the client's part list, matches each entry to a stored part, then joins them in that
    // order. The store is left untouched until the whole list has passed, so a refused completion
    // keeps the upload and its parts for another try.
    case Kind::complete: {
        const auto upload = store.uploads.find(uploadId);
        if (upload == store.uploads.end() || upload->key != key) {
            writeRefusal(responder, {404, QStringLiteral("NoSuchUpload"), QStringLiteral("The specified upload does not exist.")});
            return;
        }
        QList<QByteArray> assembled;
        QByteArray digests;
        int count = 0;
        // Starts at 0, so numbers must be 1 or more and strictly rising: 1, 3, 7 passes, while 2,
        // 2 or 3, 1 is refused. An entry without a PartNumber keeps 0 and fails the same way.
        int lastNumber = 0;
        QXmlStreamReader reader(request.body());
        // With another root element, or an unreadable start, the loop is skipped, count stays 0
        // and the request ends as MalformedXML below.
        if (reader.readNextStartElement() && reader.name() == QLatin1String("CompleteMultipartUpload")) {
            while (reader.readNextStartElement()) {
                int number = 0;
                QString etag;
                // PartNumber and ETag may come in either order. Other elements are skipped whole,
                // so their children are not taken for fields of the part.
                while (reader.readNextStartElement()) {
                    if (reader.name() == QLatin1String("PartNumber"))
                        number = reader.readElementText().toInt();
                    else if (reader.name() == QLatin1String("ETag"))
                        etag = reader.readElementText();
                    else
                        reader.skipCurrentElement();
                }
                const auto part = upload->parts.constFind(number);
                // The ETag must match the stored text exactly, quotes included. The number test
                // also stops a part from being joined twice.
                if (number <= lastNumber || part == upload->parts.constEnd() || part->etag != etag) {
                    writeRefusal(responder, {400, QStringLiteral("InvalidPart"), QStringLiteral("One or more of the specified parts could not be found.")});
                    return;
                }
                lastNumber = number;
                ++count;
                assembled.append(part->bytes());
                // Drops the surrounding quotes and turns the hex digits back into raw bytes, since
                // the combined ETag is computed over the digests and not over the content.
                digests += QByteArray::fromHex(part->etag.mid(1, part->etag.size() - 2).toLatin1());
            }
        }
        // hasError catches a document that breaks after some good parts; without it, a truncated
        // list would complete a shorter object.
        if (reader.hasError() || count == 0) {
            writeRefusal(responder, {400, QStringLiteral("MalformedXML"), QStringLiteral("The XML you provided was not well-formed.")});
            return;
        }
        // The inner ETag is quoted, so 32 digits are taken from position 1, and the part count
        // follows a dash. Three parts give 32 digits and then "-3", all inside one pair of quotes.
        const QString etag = QStringLiteral("\"%1-%2\"").arg(ossEtagOf(digests).mid(1, 32)).arg(count);
        store.objects.insert(key, ObjectStoreState::Object::joined(std::move(assembled), upload->contentType, etag));
        // Must come after the content type has been read through this iterator, which erasing
        // makes invalid. The id is then gone, so a repeated completion gets NoSuchUpload.
        store.uploads.erase(upload);
        writeXml(responder,
                 xmlDocument(QStringLiteral("CompleteMultipartUploadResult"),
                             {{QStringLiteral("Bucket"), ObjectStoreState::kBucket}, {QStringLiteral("Key"), key},
                              {QStringLiteral("ETag"), etag}}),
                 200);
        return;
    }
    case Kind::get:
    case Kind::head: {
        const auto object = store.objects.constFind(key);
        if (object == store.objects.constEnd()) {
            // A HEAD answer may carry no body, so a missing key is reported by status alone.
            if (kind == Kind::head)
                responder.write(Status::NotFound);
            else
                writeRefusal(responder, {404, QStringLiteral("NoSuchKey"), QStringLiteral("The specified key does not exist.")});
            return;
        }
        const QString process = request.queryValue(QStringLiteral("x-oss-process"));
        // Processing applies to GET only; a HEAD with the same query describes the stored object.
        // A processed answer is sent whole, without looking at Range.
        if (kind == Kind::get && !process.isEmpty()) {
            auto processed = processStoredImage(object->bytes(), process);
            // The refusal is tested first because std::get throws when the variant holds another
            // type.
            if (const auto *refusal = std::get_if<ImageProcessRefusal>(&processed)) {
                writeRefusal(responder, {refusal->status, refusal->code, refusal->message});
                return;
            }
            const ProcessedImage &image = std::get<ProcessedImage>(processed);
            responder.writeStatusLine(Status::Ok);
            responder.writeHeader("Content-Type", image.contentType);
            responder.writeHeader("Content-Length", QByteArray::number(image.bytes.size()));
            responder.writeBody(image.bytes);
            return;
        }
        const qint64 size = object->size();
        // With this fault the header is not read: the whole object goes out with 200, and
        // Accept-Ranges is left out as well.
        const bool rangesIgnored = fault && fault->action == Fault::Action::ignoreRange;
        const ByteRangeAnswer range = rangesIgnored ? ByteRangeAnswer{} : byteRangeOf(request.value("Range"), size);
        const QByteArray total = QByteArray::number(size);
        if (range.outcome == ByteRangeAnswer::Outcome::unsatisfiable) {
            writeXml(responder,
                     xmlDocument(QStringLiteral("Error"), {{QStringLiteral("Code"), QStringLiteral("InvalidRange")},
                                                           {QStringLiteral("Message"),
                                                            QStringLiteral("The requested range is not satisfiable")},
                                                           {QStringLiteral("RequestId"), QStringLiteral("standin")}}),
                     416, {{"Content-Range", "bytes */" + total}});
            return;
        }
        const bool part = range.outcome == ByteRangeAnswer::Outcome::part;
        const qint64 first = part ? range.first : 0;
        // Both ends are inclusive, hence the 1: bytes 0 to 99 are 100 bytes, announced for a
        // 1000-byte object as "bytes 0-99/1000".
        const qint64 length = part ? range.last - range.first + 1 : size;
        responder.writeStatusLine(part ? Status::PartialContent : Status::Ok);
        responder.writeHeader("Content-Type", object->contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                                            : object->contentType);
        responder.writeHeader("Content-Length", QByteArray::number(length));
        if (!rangesIgnored)
            responder.writeHeader("Accept-Ranges", "bytes");
        if (part)
            responder.writeHeader("Content-Range", "bytes " + QByteArray::number(range.first) + '-'
                                                       + QByteArray::number(range.last) + '/' + total);
        responder.writeHeader("ETag", object->etag.toLatin1());
        // A HEAD answer announces the length and sends no body.
        responder.writeBody(kind == Kind::head ? QByteArray() : object->bytes().mid(first, length));
        return;
    }
    case Kind::abort:
        // Nothing removed means the id is unknown or already completed or aborted, so a second
        // abort gets 404. Such ids are not added to abortedUploads.
        if (store.uploads.remove(uploadId) == 0) {
            writeRefusal(responder, {404, QStringLiteral("NoSuchUpload"), QStringLiteral("The specified upload does not exist.")});
            return;
        }
        store.abortedUploads.append(uploadId);
        responder.write(Status::NoContent);
        return;
    case Kind::remove:
        // As the store does, a key that holds nothing is removed just the same.
        store.objects.remove(key);
        responder.write(Status::NoContent);
        return;
    case Kind::any:
        writeRefusal(responder, {405, QStringLiteral("MethodNotAllowed"), QStringLiteral("The specified method is not allowed.")});
        return;
    }
}

// Sets up one answer and runs it now or after the fault's delay. The order inside matters: drop
// acts before any check, while the other faults come after the signature check and so never hide a
// bad signature.
void handleObjectRequest(GatewayServer &server, const GatewayRequest &request, QHttpServerResponder &&responder)
{
    auto &store = server.areaState<ObjectStoreState>();
    const QString path = request.url().path(QUrl::FullyDecoded);
    const QString bucket = path.section(QLatin1Char('/'), 1, 1);
    // Takes everything after the second slash, so "/bucket/a/b.png" gives the key "a/b.png". The
    // path is already decoded, so "%20" has become a space here.
    const QString key = path.section(QLatin1Char('/'), 2);
    const Kind kind = kindOf(request);
    // Called once, on arrival and before the key and signature checks, so a request that is
    // refused later has asked for its fault too.
    const std::optional<Fault> fault = store.takeFault(kind, request.queryValue(QStringLiteral("partNumber")).toInt());

    // The responder can be moved but not copied, while the answer and its timers need copyable
    // captures. Sharing it also keeps it alive until a late answer is written.
    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    // Becomes null when the socket is destroyed, which lets a delayed answer notice that the
    // client has gone.
    QPointer<QTcpSocket> socket = shared->socket();
    // The request is captured by value because the caller's reference may be gone by the time a
    // timer fires. The server can be held by reference, since it is the timers' context object and
    // they do not fire after it is destroyed.
    auto answer = [&server, request, bucket, key, kind, fault, shared, socket] {
        if (!socket || !socket->isOpen())
            return;
        auto &state = server.areaState<ObjectStoreState>();
        if (fault && fault->action == Fault::Action::drop) {
            socket->abort();
            return;
        }
        if (key.isEmpty()) {
            writeRefusal(*shared, {400, QStringLiteral("InvalidObjectName"), QStringLiteral("The object name is empty.")});
            return;
        }
        // A GET address the gateway handed out carries its signature in the query.
        const bool querySigned = kind == Kind::get && request.query().hasQueryItem(QStringLiteral("Signature"));
        // An empty result means the request passed. The clock is read when the answer runs, so
        // time spent in a delay counts towards expiry.
        if (const auto refusal = querySigned ? state.verifyQuery(request, bucket, key, nowMs())
                                             : state.verify(request, bucket, key, nowMs())) {
            writeRefusal(*shared, *refusal);
            return;
        }
        if (fault && fault->action == Fault::Action::forbidden) {
            writeRefusal(*shared, {403, QStringLiteral("AccessDenied"), QStringLiteral("Injected refusal.")});
            return;
        }
        if (fault && fault->action == Fault::Action::status) {
            // A fault added without a status holds 0 and is answered with 204. The operation
            // itself is not carried out, so the store stays as it was.
            shared->write(Status(fault->status ? fault->status : 204));
            return;
        }
        // The upload is opened at once and only the answer waits, so a client that gives up early
        // leaves an open upload behind. For kinds other than initiate and put, answerLate has no
        // effect and the normal answer follows without delay.
        if (fault && fault->action == Fault::Action::answerLate && kind == Kind::initiate) {
            const QString id = openUpload(state, key, request.value("Content-Type"));
            QTimer::singleShot(fault->delayMs, &server, [shared, socket, key, id] {
                // Checked again, because the client may have hung up while the timer was running.
                if (socket && socket->isOpen())
                    writeInitiateAnswer(*shared, key, id);
            });
            return;
        }
        if (fault && fault->action == Fault::Action::answerLate && kind == Kind::put) {
            const QString etag = ossEtagOf(request.body());
            // Stored before the wait, so other requests can read the object while its sender is
            // still waiting for the answer.
            state.objects.insert(key, {request.body(), request.value("Content-Type"), etag});
            QTimer::singleShot(fault->delayMs, &server, [shared, socket, etag] {
                if (socket && socket->isOpen())
                    writeXml(*shared, {}, 200, {{"ETag", etag.toLatin1()}});
            });
            return;
        }
        // The work is complete before answerDropped aborts, so the client loses its connection
        // over a request that did take effect.
        answerObjectRequest(state, request, key, kind, fault, *shared);
        // Written answers wait in the socket's buffer; aborting discards them unsent.
        if (fault && fault->action == Fault::Action::answerDropped)
            socket->abort();
    };
    // Any other fault may carry a delay that comes before the whole answer: "status" with 500
    // waits 500 ms and then sends the status. The "delay" action has no branch above, so after its
    // wait the request is answered normally.
    const int delayMs = fault && fault->action != Fault::Action::answerLate ? fault->delayMs : 0;
    if (delayMs > 0)
        QTimer::singleShot(delayMs, &server, answer);
    else
        answer();
}

} // namespace

// STS credentials, signed access URLs, and the object store itself at "/<bucket>/<key>" (GET also
// by the query-signed addresses the gateway hands out).
// Controls under "/__control/object-store/": faults {"action", "kind", "count", "status",
// "delayMs", "partNumber"}, "expire" (every issued credential), "ttl" {"ms"}, "object?key=".
void register_upload_routes(GatewayServer &server)
{
    using Method = GatewayServer::Method;
    server.addRoute(Method::Get, kStsPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        // requireSession is given the responder, so on failure this handler returns without
        // writing anything itself.
        const auto user = requireSession(server, request, responder);
        if (!user)
            return;
        const auto issued = server.areaState<ObjectStoreState>().issue(*user, nowMs());
        writeOk(responder, QJsonObject{{"accessKeyId", issued.accessKeyId},
                                       {"accessKeySecret", issued.accessKeySecret},
                                       {"stsToken", issued.securityToken},
                                       {"expiration", issued.expirationMs},
                                       {"bucket", ObjectStoreState::kBucket},
                                       {"endpoint", QStringLiteral("https://") + ObjectStoreState::kEndpoint},
                                       {"region", QStringLiteral("oss-cn-standin")}});
    });

    server.addRoute(Method::Post, kPresignPath, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
        if (!requireSession(server, request, responder))
            return;
        const QJsonObject body = request.bodyObject();
        const QString key = ObjectStoreState::keyOfReference(body.value(QStringLiteral("ossUrl")).toString());
        // A reference that yields no key and a key with no object get the same failure. The check
        // holds only for this moment: an object removed later gives NoSuchKey at the signed
        // address.
        if (key.isEmpty() || !server.areaState<ObjectStoreState>().objects.contains(key)) {
            writeFailure(responder, QStringLiteral("OBJECT_NOT_FOUND"), QStringLiteral("object not found"));
            return;
        }
        // Signed as the store checks them, path-style on the stand-in's own (https) address.
        const qint64 expires = nowMs() / 1000 + ObjectStoreState::kSignedUrlLifetimeSec;
        const QUrl base = server.objectStoreBaseUrl();
        QJsonObject content{{"signedUrl", ObjectStoreState::signedGetUrl(base, key, expires).toString(QUrl::FullyEncoded)}};
        const QString style = body.value(QStringLiteral("style")).toString().trimmed();
        // The styled address is signed separately, with the style passed to the signing. A blank
        // or missing style leaves resizeUrl out of the answer.
        if (!style.isEmpty())
            content.insert("resizeUrl", ObjectStoreState::signedGetUrl(base, key, expires, style).toString(QUrl::FullyEncoded));
        writeOk(responder, content);
    });

    // The closing slash keeps the prefix from matching a longer bucket name that begins the same
    // way.
    const QString bucketPrefix = QLatin1Char('/') + ObjectStoreState::kBucket + QLatin1Char('/');
    // These are the methods kindOf can tell apart; a new one needs a case there too.
    for (const Method method : {Method::Put, Method::Post, Method::Delete, Method::Get, Method::Head}) {
        server.addPrefixRoute(method, bucketPrefix, [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
            handleObjectRequest(server, request, std::move(responder));
        });
    }

    server.addRoute(Method::Post, QStringLiteral("/__control/object-store/faults"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const QJsonObject body = request.bodyObject();
                        const auto action = actionNamed(body.value("action").toString());
                        const auto kind = kindNamed(body.value("kind").toString());
                        if (!action || !kind) {
                            writeFailure(responder, QStringLiteral("BAD_REQUEST"), QStringLiteral("bad fault"), Status::BadRequest);
                            return;
                        }
                        // Only count defaults to 1; the other numbers default to 0. A partNumber
                        // of 0 is also what handleObjectRequest passes for a request that names no
                        // part.
                        server.areaState<ObjectStoreState>().addFault(Fault{*action, *kind, body.value("count").toInt(1),
                                                                            body.value("status").toInt(),
                                                                            body.value("delayMs").toInt(),
                                                                            body.value("partNumber").toInt()});
                        writeOk(responder);
                    });
    server.addRoute(Method::Delete, QStringLiteral("/__control/object-store/faults"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        server.areaState<ObjectStoreState>().clearFaults();
                        writeOk(responder);
                    });
    server.addRoute(Method::Post, QStringLiteral("/__control/object-store/expire"),
                    [&server](const GatewayRequest &, QHttpServerResponder &&responder) {
                        server.areaState<ObjectStoreState>().expireAll(nowMs());
                        writeOk(responder);
                    });
    server.addRoute(Method::Post, QStringLiteral("/__control/object-store/ttl"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        // Without a usable "ms" the lifetime goes back to 3,600,000 ms, which is
                        // one hour, so an empty body works as a reset.
                        server.areaState<ObjectStoreState>().credentialTtlMs = request.bodyObject().value("ms").toInteger(3'600'000);
                        writeOk(responder);
                    });
    server.addRoute(Method::Get, QStringLiteral("/__control/object-store/object"),
                    [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
                        const auto &objects = server.areaState<ObjectStoreState>().objects;
                        // Looks in the store directly, with no signature and no takeFault call, so
                        // a test can inspect an object without disturbing the faults it has set
                        // up.
                        const auto it = objects.constFind(request.queryValue(QStringLiteral("key")));
                        if (it == objects.constEnd()) {
                            responder.write(Status::NotFound);
                            return;
                        }
                        responder.write(it->bytes(), it->contentType.isEmpty() ? QByteArray("application/octet-stream") : it->contentType,
                                        Status::Ok);
                    });
}

} // namespace vexo::gateway
