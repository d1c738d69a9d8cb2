/*
 * Parses one JSON text, given inline or loaded from a fixture file, with both parsers, so a test
 * can feed equal input to the two kinds of reader.
 */
#pragma once

#include "common/json_wire.h"
#include "common/wire_tree.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>

#include <gtest/gtest.h>

namespace vexo::test {

// One server text read both ways: into the light tree and into QCborValue containers.
struct BothTrees
{
    explicit BothTrees(const QByteArray &text)
        : tree(json::WireTree::parse(text).value())
        , cbor(json::parseWire(text).value())
    {
    }
    [[nodiscard]] json::WireValue wire() const { return tree.root(); }
    [[nodiscard]] QCborMap map() const { return cbor.toMap(); }
    json::WireTree tree;
    QCborValue cbor;
};

inline QByteArray modelFixtureText(const char *name)
{
    QFile file(QStringLiteral(VEXO_SOURCE_DIR "/tests/core/models/fixtures/") + QLatin1String(name));
    // The check does not stop the test: a file that cannot be opened is reported by name and gives
    // empty text.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace vexo::test
