#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vexo::test {

inline QJsonDocument parseJson(const QByteArray &text)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    return document;
}

inline QJsonObject jsonObject(const char *text)
{
    return parseJson(QByteArray(text)).object();
}

inline QJsonValue jsonValue(const char *text)
{
    // Wrap so that bare scalars parse too.
    return parseJson(QByteArray("[") + text + "]").array().at(0);
}

// A server answer kept under tests/core/models/fixtures/.
inline QJsonDocument fixture(const char *name)
{
    QFile file(QStringLiteral(VEXO_SOURCE_DIR "/tests/core/models/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return parseJson(file.readAll());
}

} // namespace vexo::test
