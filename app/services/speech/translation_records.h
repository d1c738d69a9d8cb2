#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vexo {

class S;
namespace json {
class WireValue;
}

// One of the four face-to-face languages, in the order of the language picker.
class TranslationLanguage
{
public:
    static const TranslationLanguage chinese;
    static const TranslationLanguage english;
    static const TranslationLanguage japanese;
    static const TranslationLanguage korean;

    [[nodiscard]] static const QList<TranslationLanguage> &all();
    // A table code ("korean") or a locale tag ("ko-KR"); none for anything else.
    [[nodiscard]] static std::optional<TranslationLanguage> fromCode(const QString &code);

    [[nodiscard]] const QString &code() const { return m_code; }
    // The code itself for a language outside the table.
    [[nodiscard]] QString localizedLabel(const S &s) const;
    // "Me" and "You" as the panel's reader says them; empty outside the table.
    [[nodiscard]] QString localizedMe(const S &s) const;
    [[nodiscard]] QString localizedYou(const S &s) const;

    bool operator==(const TranslationLanguage &other) const { return m_code == other.m_code; }

private:
    explicit TranslationLanguage(QString code)
        : m_code(std::move(code))
    {
    }
    QString m_code;
};

// The channel the server opened for the chat's audio.
struct RtcInfo
{
    QString channelId;
    QString userId;
    // Short-lived join token: handed to the RTC bridge and nowhere else (never logged).
    QString rtcToken;
};

// Every reader below fails (returns none, with the reason) when a present field has the wrong
// JSON type; absent fields take their defaults.
struct ChatIdData
{
    QString chatId;
    std::optional<RtcInfo> rtcInfo;

    [[nodiscard]] static std::optional<ChatIdData> fromJson(const json::WireValue &pdata, QString *error);
};

// One recognised utterance with its translations, in the order they were received.
struct AsrTextData
{
    QString chatId;
    qint64 isEnd = 1;
    QString currLang;
    QList<QPair<QString, QString>> translations;

    [[nodiscard]] static std::optional<AsrTextData> fromJson(const json::WireValue &pdata, QString *error);

    [[nodiscard]] bool isFinal() const { return isEnd == 1; }
    [[nodiscard]] std::optional<QString> targetLang() const;
    [[nodiscard]] QString sourceText() const;
    [[nodiscard]] QString targetText() const;
    // What the panel of `code` shows: its own language's text, else another language's.
    [[nodiscard]] QString textForRow(const QString &code) const;
    [[nodiscard]] QString textFor(const QString &code) const;
};

struct StopAckData
{
    QString chatId;

    [[nodiscard]] static std::optional<StopAckData> fromJson(const json::WireValue &pdata, QString *error);
};

struct ErrorData
{
    QString errorMessage;
    bool retryable = false;

    [[nodiscard]] static std::optional<ErrorData> fromJson(const json::WireValue &pdata, QString *error);
};

} // namespace vexo
