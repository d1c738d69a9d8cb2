/*
 * Checks the framing that carries variant maps over a byte stream: frame() turns a map into bytes,
 * while a Reader collects bytes through append() and gives whole maps back through next(). One
 * test feeds good frames in pieces of several sizes, the other feeds bytes that hold no message
 * and expects the Reader to stay broken.
 */
#include "platform/process/framed_messages.h"

#include <QDataStream>
#include <QIODevice>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vexo;

TEST(FramedMessages, MessagesComeBackWholeHoweverTheBytesAreCut)
{
    const QVariantMap first{{QStringLiteral("kind"), QStringLiteral("answer")},
                            {QStringLiteral("job"), 7},
                            {QStringLiteral("body"), QString(QStringLiteral("图")).repeated(100000)}};
    const QVariantMap second{{QStringLiteral("kind"), QStringLiteral("open")},
                             {QStringLiteral("url"), QUrl(QStringLiteral("qrc:/vexo/js/diagram.html"))},
                             {QStringLiteral("ok"), true}};
    const QByteArray bytes = framed_messages::frame(first) + framed_messages::frame(second);
    // Pieces of 1 and 3 bytes split a frame anywhere, its length included, while bytes.size()
    // brings both frames in a single append.
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4096), bytes.size()}) {
        SCOPED_TRACE(piece);
        framed_messages::Reader reader;
        QList<QVariantMap> got;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            ASSERT_TRUE(reader.append(bytes.mid(at, piece)));
            // One append may complete no message, one or two, so the reader is drained each time;
            // an empty next() here only means that more bytes are needed.
            while (const auto message = reader.next())
                got << *message;
        }
        ASSERT_EQ(got.size(), 2);
        EXPECT_EQ(got[0], first);
        EXPECT_EQ(got[1], second);
        EXPECT_FALSE(reader.broken());
    }
}

TEST(FramedMessages, WhatIsNotAMessageBreaksTheStream)
{
    QByteArray notAMap;
    {
        QDataStream out(&notAMap, QIODevice::WriteOnly);
        // The stream writes the array's length, 11, before its 11 bytes, so the frame is complete
        // and only its body fails to decode.
        out << QByteArray("\x00\x00\x00\x07garbage", 11);
    }
    // These four bytes are the big-endian length 2147483647, so the length alone has to be
    // refused, with no body following.
    QByteArray tooLarge("\x7f\xff\xff\xff", 4);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a line of text", QByteArrayLiteral("y\ny\ny\n")},
        {"a frame past the size cap", tooLarge},
        {"a frame whose body is no message", notAMap},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        framed_messages::Reader reader;
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next().has_value());
        EXPECT_TRUE(reader.broken());
        // Nothing more is read once broken, not even a good frame.
        EXPECT_FALSE(reader.append(framed_messages::frame({{QStringLiteral("kind"), QStringLiteral("loaded")}})));
        EXPECT_FALSE(reader.next().has_value());
    }
}
