#pragma once

#include "common/json_wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>

#include <gtest/gtest.h>

namespace vexo::test {

// Server text read the way the app reads it: integer and real apart, keys in order.
inline QCborValue parseJson(const QByteArray &text)
{
    QString error;
    const auto value = json::parseWire(text, &error);
    EXPECT_TRUE(value.has_value()) << qPrintable(error);
    return value.value_or(QCborValue());
}

inline QCborMap jsonObject(const char *text)
{
    return parseJson(QByteArray(text)).toMap();
}

inline QCborValue jsonValue(const char *text)
{
    return parseJson(QByteArray(text));
}

// A server answer kept under tests/core/models/fixtures/.
inline QCborValue fixture(const char *name)
{
    QFile file(QStringLiteral(VEXO_SOURCE_DIR "/tests/core/models/fixtures/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return parseJson(file.readAll());
}

} // namespace vexo::test
