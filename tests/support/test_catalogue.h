#pragma once

#include "generated/intl/message_keys.h"
#include "i18n/catalogue_table.h"
#include "i18n/message_facility.h"
#include "i18n/message_lookup.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

namespace vexo {

// A catalogue of our own holding only the given keys, so a test sees which texts came from it
// and which fell back to the zh_CN defaults. Must outlive every facility it is registered in.
// Header-only: the support library does not see the generated catalogue headers.
class TestCatalogue
{
public:
    TestCatalogue(const QString &localeName, std::initializer_list<std::pair<MessageKey, QString>> texts)
        : m_name(localeName.toLatin1()), m_spans(2 * kMessageKeyCount, -1), m_lookup(m_table)
    {
        for (const auto &[key, text] : texts) {
            m_spans[2 * int(key)] = qint32(m_text.size());
            m_spans[2 * int(key) + 1] = qint32(text.size());
            m_text += text;
        }
        m_table = intl::CatalogueTable{m_name.constData(), reinterpret_cast<const char16_t *>(m_text.utf16()),
                                       m_spans.data()};
    }
    TestCatalogue(const TestCatalogue &) = delete;
    TestCatalogue &operator=(const TestCatalogue &) = delete;

    [[nodiscard]] const MessageLookup &lookup() const { return m_lookup; }
    // Registers it under its locale name; a later load of that locale reaches it.
    void registerIn(MessageFacility &facility) const
    {
        facility.registerCatalogue(QString::fromLatin1(m_name), &m_lookup);
    }

private:
    QByteArray m_name;
    QString m_text;
    std::vector<qint32> m_spans;
    intl::CatalogueTable m_table{};
    MessageLookup m_lookup;
};

} // namespace vexo
