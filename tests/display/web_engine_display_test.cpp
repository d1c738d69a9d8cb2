/*
 * Shows a small web view, gives it a page from memory and passes once the load-finished signal
 * reports success.
 */
#include "tests/support/gateway_fixture.h"

#include <QWebEngineView>

#include <gtest/gtest.h>

TEST(WebEngineDisplay, LoadsAPageUnderARealDisplay)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty());
    QWebEngineView view;
    bool finished = false;
    bool ok = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool result) {
        finished = true;
        ok = result;
    });
    view.resize(320, 200);
    view.show();
    view.setHtml(QStringLiteral("<html><body><p id='t'>vexo</p></body></html>"));
    // The wait must succeed first, because ok stays false until the signal has come.
    ASSERT_TRUE(vexo::test::waitUntil([&] { return finished; }, 30000));
    EXPECT_TRUE(ok);
}
