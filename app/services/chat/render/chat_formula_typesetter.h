#pragma once

#include <QString>

#include <chrono>

namespace vexo {

// One formula typeset by MathJax: the SVG markup, or why there is none.
struct ChatFormulaSvg
{
    QString svg;   // empty on failure
    QString error; // MathJax's message, an engine error, the time or length limit
    [[nodiscard]] bool ok() const { return !svg.isEmpty(); }
};

// MathJax in a JavaScript engine, made by the formula plug-in. Create, call and destroy on one
// thread (ChatFormulaEngine's worker); only interrupt() may be called from any other thread.
class ChatFormulaTypesetter
{
public:
    virtual ~ChatFormulaTypesetter() = default;

    // Loads the bundle on first use; blocks until the formula is typeset or its limit has passed.
    [[nodiscard]] virtual ChatFormulaSvg typeset(const QString &tex, bool display, std::chrono::milliseconds limit) = 0;
    // Stops the formula running now (the engine is closing).
    virtual void interrupt() = 0;
};

// The formula plug-in's entry: a new typesetter, owned by the caller.
using ChatFormulaTypesetterFactory = ChatFormulaTypesetter *(*)();
inline constexpr char kChatFormulaTypesetterEntry[] = "vexo_chat_formula_create_typesetter";

} // namespace vexo
