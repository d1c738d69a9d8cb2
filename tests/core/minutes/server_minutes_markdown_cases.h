#pragma once

namespace vexo::test {

// What a server or a model writes that the editor cannot edit as its own blocks and runs, and
// the Markdown that must come back from import and export (the server's own, or the same
// Markdown in another spelling).
struct KeptMarkdownCase
{
    const char *name;
    const char *markdown;
    const char *kept;
};

inline constexpr KeptMarkdownCase keptMarkdownCases[] = {
    { "inline image", "图见![架构图](https://a.example/p.png)下文", "![架构图](https://a.example/p.png)" },
    { "image with alternative text", "![架构图](https://a.example/p.png)", "![架构图](https://a.example/p.png)" },
    { "link title", "参见[文档](https://a.example/d \"设计稿\")。", "[文档](https://a.example/d \"设计稿\")" },
    { "fenced code", "```cpp\nint x = 1;\n\n// 注释\n```", "```cpp\nint x = 1;\n\n// 注释\n```" },
    { "indented code", "说明：\n\n    make all\n    make test", "    make all\n    make test" },
    { "HTML block", "<div align=\"center\">\n居中\n</div>", "<div align=\"center\">\n居中\n</div>" },
    { "inline HTML", "注意<span style=\"color:red\">红字</span>", "<span style=\"color:red\">红字</span>" },
    { "break tag", "第一行<br>第二行", "第一行<br>第二行" },
    { "footnote", "见注[^1]。\n\n[^1]: 来源：周会纪要", "[^1]: 来源：周会纪要" },
    { "footnote reference", "见注[^1]。\n\n[^1]: 来源：周会纪要", "见注[^1]。" },
    { "unreferenced footnote", "正文\n\n[^a]: 无人引用", "[^a]: 无人引用" },
    { "align comment and blank line", "<!-- align:right -->\n\n靠右的段落", "<!-- align:right -->\n靠右的段落" },
    { "table in a quote", "> 引用\n>\n> | a | b |\n> |---|---|\n> | 1 | 2 |", "> 引用\n>\n> | a | b |\n> |---|---|\n> | 1 | 2 |" },
    { "hard line break", "第一行  \n第二行", "第一行  \n第二行" },
    { "hard line break with a backslash", "甲\\\n乙", "甲  \n乙" },
    { "Chinese emphasis", "**重要：**内容", "**重要：**内容" },
};

} // namespace vexo::test
