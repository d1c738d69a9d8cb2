#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace vexo::gateway {

class GatewayRequest;

// The stand-in's object store: the STS credentials it issued, the objects it received (kept so
// tests compare bytes), the multipart uploads in progress and the faults tests inject.
// Requests are path-style "/<bucket>/<key>" and signed with the header signature (version 1).
class ObjectStoreState
{
public:
    static inline const QString kBucket = QStringLiteral("vexo-standin");
    static inline const QString kEndpoint = QStringLiteral("oss-cn-standin.aliyuncs.com");
    // The store refuses a request whose date is further than this from its own clock.
    static constexpr qint64 kAllowedSkewMs = 15 * 60 * 1000;
    // How long the GET addresses the gateway hands out stay good.
    static constexpr qint64 kSignedUrlLifetimeSec = 3600;

    struct Credentials
    {
        QString userId;
        QString accessKeyId;
        QString accessKeySecret;
        QString securityToken;
        qint64 expirationMs = 0;
    };
    // A stored body: whole, or the parts a completed upload named, joined only when it is read
    // (a real store references the parts; copying 100 MiB at complete is what it never does).
    class Object
    {
    public:
        Object() = default;
        Object(QByteArray bytes, QByteArray contentType, QString etag)
            : contentType(std::move(contentType))
            , etag(std::move(etag))
            , m_pieces{std::move(bytes)}
        {
        }
        [[nodiscard]] static Object joined(QList<QByteArray> pieces, QByteArray contentType, QString etag);

        [[nodiscard]] const QByteArray &bytes() const;
        [[nodiscard]] qsizetype size() const;

        QByteArray contentType;
        QString etag;

    private:
        QList<QByteArray> m_pieces;
        mutable std::optional<QByteArray> m_joined;
    };
    struct Upload
    {
        QString key;
        QByteArray contentType;
        QMap<int, Object> parts;
    };
    // abort: DELETE with an upload id; remove: DELETE of a stored object.
    enum class Kind { put, initiate, part, complete, abort, remove, get, head, any };
    struct Fault
    {
        // answerDropped: the request is carried out, then the connection closes before the answer.
        // answerLate (initiate, put): the upload is opened or the object stored at once; the answer
        // leaves delayMs later, if the client still waits (delay waits before carrying a request out).
        // ignoreRange (get): the whole object with 200, whatever Range asked, as a store without ranges.
        enum class Action { forbidden, noEtag, status, drop, noUploadId, delay, answerDropped, answerLate, ignoreRange };
        Action action = Action::forbidden;
        Kind kind = Kind::any;
        int count = 1;
        int status = 0;
        int delayMs = 0;
        // Only parts with this number (0: any part).
        int partNumber = 0;
    };
    // Why a request was refused: HTTP status, store code and message.
    struct Refusal
    {
        int status = 403;
        QString code;
        QString message;
    };

    // Lifetime of newly issued credentials.
    qint64 credentialTtlMs = 3'600'000;

    [[nodiscard]] Credentials issue(const QString &userId, qint64 nowMs);
    // Every credential issued so far expires now.
    void expireAll(qint64 nowMs);
    [[nodiscard]] int issuedCount() const { return int(m_credentials.size()); }

    // The signature, key id, token and expiry of a request to /<bucket>/<key>; none when it is good.
    [[nodiscard]] std::optional<Refusal> verify(const GatewayRequest &request, const QString &bucket,
                                                const QString &key, qint64 nowMs) const;

    // A GET address of the object that the store's own key signs in its query, valid until
    // expiresSec (seconds since the epoch), on the path-style store at base; a process style
    // ("image/resize,w_200") is a signed part of it.
    [[nodiscard]] static QUrl signedGetUrl(const QUrl &base, const QString &key, qint64 expiresSec,
                                           const QString &process = {});
    // The query signature and expiry of a GET of /<bucket>/<key>; none when it is good.
    [[nodiscard]] std::optional<Refusal> verifyQuery(const GatewayRequest &request, const QString &bucket,
                                                     const QString &key, qint64 nowMs) const;

    // Takes one use of the first fault for the request kind (and part number).
    [[nodiscard]] std::optional<Fault> takeFault(Kind kind, int partNumber);
    void addFault(const Fault &fault) { m_faults.append(fault); }
    void clearFaults() { m_faults.clear(); }

    QHash<QString, Object> objects; // by key
    QHash<QString, Upload> uploads; // by upload id
    QStringList abortedUploads;
    [[nodiscard]] QString newUploadId() { return QStringLiteral("standin-upload-%1").arg(++m_nextUpload); }

    // An uploaded object named by "https://<bucket>.<host>/<key>", a path-style link on the
    // loopback address "http(s)://127.0.0.1:<port>/<bucket>/<key>" (query ignored) or
    // "aliyun://<bucket>/<key>"; none when this store holds no such object.
    [[nodiscard]] std::optional<QByteArray> objectForReference(const QString &reference) const;
    // The key such a reference names in this store's bucket; empty for any other reference.
    [[nodiscard]] static QString keyOfReference(const QString &reference);

private:
    QHash<QString, Credentials> m_credentials; // by access key id
    QList<Fault> m_faults;
    int m_nextUpload = 0;
    int m_nextKey = 0;
};

// The string the signature covers, as the store rebuilds it from a received request: signed in
// the header, the request's x-oss-date stands where a query-signed request has its "Expires".
[[nodiscard]] QString ossStringToSignOf(const GatewayRequest &request, const QString &bucket, const QString &key);
[[nodiscard]] QString ossQueryStringToSignOf(const GatewayRequest &request, const QString &bucket, const QString &key);
// The hex MD5 of the bytes in double quotes, upper case, as the store writes ETags.
[[nodiscard]] QString ossEtagOf(const QByteArray &bytes);

} // namespace vexo::gateway
