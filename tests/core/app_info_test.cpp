#include "app/app_info.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(AppInfo, VersionIsDottedTriple)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(vexo::AppInfo::version()).hasMatch())
        << vexo::AppInfo::version().toStdString();
}

TEST(TestHarness, FoldersArePrivate)
{
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    EXPECT_TRUE(home.contains(QStringLiteral("vexo-test-")));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_TRUE(qEnvironmentVariable(name).startsWith(home.section(QLatin1Char('/'), 0, -2))) << name;
}
