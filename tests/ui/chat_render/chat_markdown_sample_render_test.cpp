/*
 * Lays out one sample reply in a themed window, once light and once dark, and checks the number of
 * blocks and the size of each block's widget. The window is built afresh for each brightness, so
 * no layout carries over. No check looks at the picture itself.
 */
#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

const char *kSampleReply = R"(# 季度总结

本季度收入增长 **12%**，详见 [报告](https://example.com/report)。公式 \(r = \frac{a}{b}\) 表示比率。

| 指标 | 数值 | 备注 |
|---|---|---|
| 收入 | 1,200 万 | 同比<br>增长 |
| 成本 | 800 万 | |

```python
def growth(a, b):
    return a / b - 1
```

- 要点一
- [x] 已完成
- 要点三
  1. 子步骤

$$\sum_{k=1}^{n} k = \frac{n(n+1)}{2}$$

> 引用的一段话。

---
)";

// Every block of a realistic reply lays out inside the reply's width with some height; the
// picture is written out for a look when VEXO_CHAT_MARKDOWN_PNG names a file.
TEST(ChatMarkdownSampleRender, BlocksFitTheReplyWidth)
{
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        QWidget root;
        new VexoThemeScope(&root, VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        auto *markdown = new ChatMarkdown(QString::fromUtf8(kSampleReply), false, &root);
        layout->addWidget(markdown);
        layout->addStretch();
        root.resize(520, 1100);
        root.show();
        QApplication::processEvents();
        // Heading, paragraph, table, code, list, formula, quote and rule; the numbered sub-step
        // counts within its list. Stopping here on a mismatch keeps the loop from checking the
        // wrong blocks.
        ASSERT_EQ(markdown->blocks().size(), 8u);
        for (size_t i = 0; i < markdown->blocks().size(); ++i) {
            QWidget *block = markdown->blockWidget(i);
            ASSERT_NE(block, nullptr) << i;
            EXPECT_LE(block->geometry().right(), markdown->width()) << i;
            EXPECT_GT(block->height(), 0) << i;
        }
        const QByteArray path = qgetenv("VEXO_CHAT_MARKDOWN_PNG");
        // The variable holds a path without its extension: "out" gives out.png and out-dark.png.
        if (!path.isEmpty())
            root.grab().toImage().save(QString::fromLocal8Bit(path) + (brightness == VexoBrightness::dark ? "-dark.png" : ".png"));
    }
}

} // namespace
