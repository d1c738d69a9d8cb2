/*
 * Turns pasted text, or a fixed demo set for other sources, into memory items held as JSON, and
 * answers a job's state as a map in the reader's language. An item stores just the key of its
 * dimension; the title is looked up when the map is built, so one job can be answered in different
 * languages. The label tables all follow the column order of languageIndex. Apart from constant
 * tables nothing is kept between calls: the job and the id counter belong to the caller.
 */
#include "tools/gateway/memory_import_state.h"

#include <QJsonArray>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace vexo::gateway {

QString memoryDimensionOf(const QString &content)
{
    // The order of the rules matters: "不喜欢" contains "喜欢", so "dislike" has to be tried before
    // "habit", or every such dislike would be filed as a habit.
    const std::pair<const char *, QStringList> rules[] = {
        {"dislike", {QStringLiteral("不喜欢"), QStringLiteral("讨厌"), QStringLiteral("dislike")}},
        {"habit", {QStringLiteral("习惯"), QStringLiteral("每天"), QStringLiteral("每周"), QStringLiteral("喜欢"),
                   QStringLiteral("usually")}},
        {"goal", {QStringLiteral("目标"), QStringLiteral("计划"), QStringLiteral("想要"), QStringLiteral("goal")}},
        {"social", {QStringLiteral("同事"), QStringLiteral("朋友"), QStringLiteral("老板"), QStringLiteral("客户")}},
    };
    // The first rule with a hit wins, wherever its word stands in the sentence: "每周计划" gives
    // "habit", though "计划" alone gives "goal".
    for (const auto &[dimension, words] : rules) {
        for (const QString &word : words) {
            if (content.contains(word, Qt::CaseInsensitive))
                return QLatin1String(dimension);
        }
    }
    // A sentence without a listed word still gets a key that the label table knows.
    return QStringLiteral("background");
}

namespace {

// One text per interface language, in the order of languageIndex.
using LanguageTexts = std::array<const char *, 11>;

int languageIndex(const QString &language)
{
    // The position here is the column in every label row. A new language needs a place in this
    // list, a larger LanguageTexts and a text in each row; a row that is too short still compiles
    // and leaves null pointers, which come out as empty labels.
    static const QStringList languages{"zh-CN", "zh-HK", "en", "ar", "es", "fil", "id", "ja", "ko", "th", "vi"};
    // An unlisted language gives -1 from indexOf, raised to 0, the "zh-CN" column.
    return std::max(0, int(languages.indexOf(language)));
}

} // namespace

// Weights are not compared: "en;q=0.5, ja" answers in English because it stands first. An empty
// header has an empty primary tag and ends as "zh-CN".
QString memoryTextLanguage(const QByteArray &acceptLanguage)
{
    // The first tag of the list, without its weight.
    const QString tag = QString::fromLatin1(acceptLanguage.split(',').value(0).split(';').value(0))
                            .trimmed()
                            .toLower()
                            .replace(QLatin1Char('_'), QLatin1Char('-'));
    // With case and underscores evened out above, "zh_Hant_TW" arrives as "zh", "hant", "tw".
    const QStringList parts = tag.split(QLatin1Char('-'));
    const QString primary = parts.value(0);
    if (primary == QLatin1String("zh")) {
        // One of these subtags is enough, at any position, so "zh-hans-hk" also gives "zh-HK".
        const bool traditional = parts.contains(QLatin1String("hant")) || parts.contains(QLatin1String("hk"))
            || parts.contains(QLatin1String("tw")) || parts.contains(QLatin1String("mo"));
        return traditional ? QStringLiteral("zh-HK") : QStringLiteral("zh-CN");
    }
    // "tl" (Tagalog) and "in" (the older code for Indonesian) are mapped to the names the label
    // tables use.
    if (primary == QLatin1String("tl"))
        return QStringLiteral("fil");
    if (primary == QLatin1String("in"))
        return QStringLiteral("id");
    // These are the names of languageIndex without the two Chinese ones, which have returned
    // above; both lists have to change together.
    static const QStringList others{"en", "ar", "es", "fil", "id", "ja", "ko", "th", "vi"};
    return others.contains(primary) ? primary : QStringLiteral("zh-CN");
}

QString memoryDimensionLabel(const QString &dimension, const QString &language)
{
    static const QHash<QString, LanguageTexts> labels{
        {"background",
         {"背景知识", "背景知識", "Background", "الخلفية", "Contexto", "Background at knowledge", "Latar belakang",
          "背景知識", "배경", "ภูมิหลัง", "Bối cảnh"}},
        {"social",
         {"人脉知识", "人脈知識", "People", "الأشخاص", "Personas", "Mga tao", "Orang", "人脈", "인간관계", "บุคคล",
          "Con người"}},
        {"goal",
         {"目标", "目標", "Goals", "الأهداف", "Metas", "Mga layunin", "Tujuan", "目標", "목표", "เป้าหมาย", "Mục tiêu"}},
        {"habit",
         {"习惯", "習慣", "Habits", "العادات", "Hábitos", "Mga gawi", "Kebiasaan", "習慣", "습관", "นิสัย", "Thói quen"}},
        {"dislike",
         {"厌恶", "厭惡", "Dislikes", "ما لا يعجبك", "Lo que no te gusta", "Mga ayaw", "Tidak disukai", "苦手なこと",
          "싫어하는 것", "สิ่งที่ไม่ชอบ", "Điều không thích"}},
    };
    // A dimension without a row comes back as its own key, so the title is not left blank.
    const auto found = labels.constFind(dimension);
    return found == labels.constEnd() ? dimension : QString::fromUtf8(found->at(languageIndex(language)));
}

QString memorySourceLabel(const QString &source, const QString &language)
{
    static const QHash<QString, LanguageTexts> labels{
        {"chat",
         {"对话", "對話", "Conversation", "محادثة", "Conversación", "Usapan", "Percakapan", "会話", "대화", "บทสนทนา",
          "Cuộc trò chuyện"}},
        {"meeting",
         {"会议", "會議", "Meeting", "اجتماع", "Reunión", "Pulong", "Rapat", "会議", "회의", "การประชุม", "Cuộc họp"}},
        {"schedule",
         {"日程", "日程", "Schedule", "جدول المواعيد", "Agenda", "Iskedyul", "Jadwal", "予定", "일정", "กำหนดการ",
          "Lịch trình"}},
        {"knowledge",
         {"知识库", "知識庫", "Knowledge base", "قاعدة المعرفة", "Base de conocimiento", "Knowledge base",
          "Basis pengetahuan", "ナレッジベース", "지식 베이스", "คลังความรู้", "Kho kiến thức"}},
        {"voice",
         {"语音输入", "語音輸入", "Voice input", "الإدخال الصوتي", "Entrada de voz", "Voice input", "Input suara",
          "音声入力", "음성 입력", "ป้อนด้วยเสียง", "Nhập bằng giọng nói"}},
        {"file",
         {"导入文件", "匯入檔案", "Imported file", "ملف مستورد", "Archivo importado", "Na-import na file",
          "Berkas yang diimpor", "取り込んだファイル", "가져온 파일", "ไฟล์ที่นำเข้า", "Tệp đã nhập"}},
        {"paste",
         {"文本输入", "文字輸入", "Typed text", "نص مكتوب", "Texto escrito", "Tinype na text", "Teks yang diketik",
          "テキスト入力", "텍스트 입력", "ข้อความที่พิมพ์", "Văn bản đã nhập"}},
    };
    // The match is exact, case included: "Chat" is not the key "chat" and is returned unchanged.
    const auto found = labels.constFind(source);
    return found == labels.constEnd() ? source : QString::fromUtf8(found->at(languageIndex(language)));
}

namespace {

QStringList demoSentences(const QString &source)
{
    // These four sentences fall into habit, goal, social and dislike, in that order, so a voice
    // import shows four different titles.
    if (source == QLatin1String("voice")) {
        return {QStringLiteral("我每天早上七点开始处理邮件"), QStringLiteral("今年的目标是把桌面端的留存提高一成"),
                QStringLiteral("我的同事王磊负责语音识别"), QStringLiteral("我不喜欢下午四点以后开会")};
    }
    // Used for every source other than "voice" that gets here. The eleven-digit number makes the
    // fourth sentence sensitive, so this set covers that filter as well.
    return {QStringLiteral("我在 Vexo 负责桌面端产品设计"), QStringLiteral("每周一上午十点开产品周会"),
            QStringLiteral("常用术语：RTC、ASR、TTS"), QStringLiteral("客户联系电话 13800138000"),
            QStringLiteral("计划下个季度上线会议纪要模板")};
}

bool looksSensitive(const QString &content)
{
    // The digits have to be adjacent: eleven in a row match, while ten, or eleven split by blanks,
    // do not.
    static const QRegularExpression digits(QStringLiteral("\\d{11,}"));
    return digits.match(content).hasMatch() || content.contains(QStringLiteral("密码"))
        || content.contains(QLatin1String("password"), Qt::CaseInsensitive)
        || content.contains(QStringLiteral("身份证"));
}

} // namespace

QList<QJsonObject> recogniseMemoryItems(const QString &source, const QString &text, const QList<QJsonObject> &memories,
                                        int &nextId)
{
    QStringList sentences;
    if (source == QLatin1String("paste")) {
        // A full stop ends an English sentence where a space or the end follows it, so "3.5 hours"
        // and "vexo.cn" stay whole.
        static const QRegularExpression breaks(QStringLiteral("[\\n。；;！!？?]+|\\.+(?=\\s|$)"));
        for (const QString &piece : text.split(breaks, Qt::SkipEmptyParts)) {
            // Blanks between two breaks survive SkipEmptyParts, so they are dropped after
            // trimming.
            if (!piece.trimmed().isEmpty())
                sentences.append(piece.trimmed());
        }
    } else {
        sentences = demoSentences(source);
        // A recording or file of someone who has memories repeats one of them.
        if (!memories.isEmpty())
            sentences.append(memories.front().value("content").toString());
    }
    QList<QJsonObject> items;
    // At most 30 sentences become items; the rest are dropped without notice and use up no id.
    for (const QString &sentence : std::as_const(sentences).mid(0, 30)) {
        // Sentences are compared with the stored memories, not with each other: a new sentence
        // pasted twice gives two "added" items.
        const bool duplicate = std::any_of(memories.cbegin(), memories.cend(), [&](const QJsonObject &memory) {
            return memory.value("content").toString().trimmed() == sentence;
        });
        // Duplicate takes precedence: a known sentence that holds a password is filed as
        // "duplicate" with "sensitive" false.
        const bool sensitive = !duplicate && looksSensitive(sentence);
        const QString filter = duplicate ? QStringLiteral("duplicate") : sensitive ? QStringLiteral("sensitive")
                                                                                   : QStringLiteral("added");
        const QString dimension = memoryDimensionOf(sentence);
        // Just the "added" items start selected. The id comes from the caller's counter, which
        // moves on with each item, so ids stay distinct across jobs that share it.
        items.append(QJsonObject{{"id", "imp-" + QString::number(nextId++)},
                                 {"filter", filter},
                                 {"description", sentence},
                                 {"memoryFieldName", dimension},
                                 {"sensitive", sensitive},
                                 {"selected", filter == QLatin1String("added")},
                                 {"body", sentence}});
    }
    return items;
}

QJsonObject memoryImportJobMap(const MemoryImportJob &job, const QString &status, const QString &language)
{
    QJsonObject map{{"sessionId", job.sessionId}, {"status", status}, {"source", job.source}};
    if (status == QLatin1String("FAILED")) {
        map.insert("errorMessage", "recognition failed");
        return map;
    }
    // A job in any other state is answered with the three basic fields alone, even if its items
    // are already there.
    if (status != QLatin1String("SUCCESS"))
        return map;
    QJsonArray items;
    // The slots are new, duplicate and sensitive. For the demo file set and a user without
    // memories they end as 4, 0 and 1.
    int counts[3] = {0, 0, 0};
    // Each item is copied, so the title goes into the answer and the job stays free of any
    // language.
    for (QJsonObject item : job.items) {
        item.insert("title", memoryDimensionLabel(item.value("memoryFieldName").toString(), language));
        items.append(item);
        const QString filter = item.value("filter").toString();
        // A filter that is neither of the two named ones counts as new, so the three counts add up
        // to the number of items.
        ++counts[filter == QLatin1String("duplicate") ? 1 : filter == QLatin1String("sensitive") ? 2 : 0];
    }
    map.insert("items", items);
    map.insert("newCount", counts[0]);
    map.insert("duplicateCount", counts[1]);
    map.insert("sensitiveCount", counts[2]);
    // The number covers all items, duplicates and sensitive ones included.
    map.insert("summary", QStringLiteral("识别出 %1 条记忆").arg(job.items.size()));
    return map;
}

} // namespace vexo::gateway
