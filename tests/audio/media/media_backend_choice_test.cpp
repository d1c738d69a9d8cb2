// The media back end is chosen by the program's main before any thread runs: making a player's
// output writes nothing to the environment, which other threads read meanwhile.

#include "media_player/chosen_media_backend.h"

#include <QAudioOutput>

#include <cstdlib>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(MediaBackendChoice, MakingAnOutputLeavesTheEnvironmentAsMainSetIt)
{
    const char *chosen = std::getenv("QT_MEDIA_BACKEND");
    ASSERT_NE(chosen, nullptr) << "no back end was chosen before the first output";
    EXPECT_STREQ(chosen, "ffmpeg");
    char **table = environ;

    const std::unique_ptr<QAudioOutput> output = vexo::makeAudioOutputOnChosenBackend();
    ASSERT_TRUE(output);
    EXPECT_EQ(environ, table) << "the environment's table was written";
    EXPECT_EQ(std::getenv("QT_MEDIA_BACKEND"), chosen) << "the back end's entry was written again";
}

} // namespace
