#include "i18n/message_lookup.h"

#include "i18n/message_format.h"

namespace vexo {

bool MessageLookup::lookup(MessageKey key, std::span<const QString> arguments, QString &out) const
{
    const qint32 length = table_->spans[2 * int(key) + 1];
    if (length < 0)
        return false;
    const char16_t *text = table_->text + table_->spans[2 * int(key)];
    if (arguments.empty()) {
        // The table lives as long as the process, so the text is handed out without a copy.
        out = QString::fromRawData(reinterpret_cast<const QChar *>(text), length);
    } else {
        out = insertMessageArguments(QStringView(text, length), arguments);
    }
    return true;
}

} // namespace vexo
