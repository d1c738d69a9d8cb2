/*
 * Covers the on-demand opening of plug-in libraries, with the HEIF codec as the example, and the
 * search for them through a list of folders. Whether a library is loaded is a state of the whole
 * process that these tests never reset. The two tests that need the codec closed at the start
 * therefore skip themselves if it is already open.
 */
#include "common/engine_plugin.h"
#include "widgets/chat/chat_heif_decoder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

const QString kPluginFolder = QStringLiteral(VEXO_BIN_DIR "/data");

} // namespace

// A picture that is no ISO media file never opens the HEIF codec.
TEST(EnginePlugin, PicturesOfOtherKindsLeaveTheHeifCodecClosed)
{
    if (engine_plugin::isLoaded(engine_plugin::kHeifLibrary))
        GTEST_SKIP() << "an earlier case of this process opened the codec";
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001");
    EXPECT_FALSE(ChatHeifDecoder::canDecode(png));
    EXPECT_FALSE(ChatHeifDecoder::canDecode(QByteArray("GIF89a")));
    // The two refusals above must come from the bytes alone; asking the codec would have loaded
    // it.
    EXPECT_FALSE(engine_plugin::isLoaded(engine_plugin::kHeifLibrary));
}

// Nothing in the core tests opens the HEIF plug-in but these cases.
TEST(EnginePlugin, OpensTheLibraryOnlyWhenItsEntryIsAsked)
{
    if (engine_plugin::isLoaded(engine_plugin::kHeifLibrary))
        GTEST_SKIP() << "an earlier case of this process opened the codec";
    const auto entry = reinterpret_cast<ChatHeifCodecEntry>(
        engine_plugin::resolveIn({kPluginFolder}, engine_plugin::kHeifLibrary, kChatHeifCodecEntry));
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(engine_plugin::isLoaded(engine_plugin::kHeifLibrary));
    const ChatHeifCodec *codec = entry();
    ASSERT_NE(codec, nullptr);
    // An ISO media file that is no HEIF is told apart by libheif itself.
    EXPECT_FALSE(codec->canDecode(QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24)));
    // Asked again, the same entry.
    EXPECT_EQ(reinterpret_cast<ChatHeifCodecEntry>(
                  engine_plugin::resolveIn({kPluginFolder}, engine_plugin::kHeifLibrary, kChatHeifCodecEntry)),
              entry);
}

TEST(EnginePlugin, MissingLibrariesAndEntriesGiveNothing)
{
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    struct Case
    {
        QStringList folders;
        const char *library;
        const char *symbol;
    };
    // The first two rows name the real codec, which an earlier test may have opened already; the
    // result is still null, since their folders do not hold it. The last row finds the library but
    // not the symbol.
    const Case cases[] = {
        {{empty.path()}, engine_plugin::kHeifLibrary, kChatHeifCodecEntry},
        {{}, engine_plugin::kHeifLibrary, kChatHeifCodecEntry},
        {{kPluginFolder}, "libvexo_no_such_plugin.so", kChatHeifCodecEntry},
        {{kPluginFolder}, engine_plugin::kHeifLibrary, "vexo_no_such_entry"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(engine_plugin::resolveIn(c.folders, c.library, c.symbol), nullptr)
            << c.folders.join(',').toStdString() << " " << c.library << " " << c.symbol;
}

TEST(EnginePlugin, LaterFoldersAreTriedWhenEarlierOnesLackTheLibrary)
{
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The empty folder comes first, so a search that gave up at the first miss would return null.
    EXPECT_NE(engine_plugin::resolveIn({empty.path(), kPluginFolder}, engine_plugin::kHeifLibrary, kChatHeifCodecEntry),
              nullptr);
}
