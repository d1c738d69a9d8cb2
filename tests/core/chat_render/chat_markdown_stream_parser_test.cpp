#include "services/chat/render/chat_markdown_document.h"
#include "services/chat/render/chat_markdown_prepare.h"
#include "services/chat/render/chat_markdown_stream_parser.h"

#include <gtest/gtest.h>

using namespace vexo;

// Markdown calls a line blank only when it holds spaces and tabs at most. A line of other white
// space (a form feed, a vertical tab, an ideographic or no-break space) is text, and a streamed
// reply must show the same blocks as the whole text parsed at once after every chunk.
TEST(ChatMarkdownStreamParser, LinesOfOtherWhiteSpaceParseAsTheWholeTextDoes)
{
    const struct
    {
        const char *name;
        const char *text;
    } cases[] = {
        {"form feed line between paragraphs", "a\n\n\f\n\nb\n\nc"},
        {"form feed line after a heading", "# h\n\f\n\ntext\n\nmore"},
        {"form feed as the last line", "a\n\nb\n\n\f"},
        {"vertical tab line in a list", "- a\n\n\v\n\n- b\n\nend"},
        {"ideographic space line", "段落一\n\n\u3000\n\n段落二\n\n三"},
        {"no-break space line", "one\n\n\u00a0\n\ntwo\n\nthree"},
        {"form feed and spaces", "x\n\n \f \n\ny\n\nz"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        for (const qsizetype chunk : {1, 2, 3, 5}) {
            ChatMarkdownStreamParser parser;
            for (qsizetype end = chunk;; end += chunk) {
                const QString prepared = prepareChatMarkdownSource(text.left(std::min(end, text.size())), false);
                parser.parse(prepared);
                ASSERT_EQ(parser.blocks(), parseChatMarkdownDocument(prepared))
                    << c.name << ", chunks of " << chunk << ", after " << end << " characters";
                if (end >= text.size())
                    break;
            }
        }
    }
}
