#pragma once

#include <QString>

#include <concepts>

class QVariant;

namespace vexo {

// An argument of a parameterised message, reduced to its text form: whole numbers in plain
// decimal, reals in their shortest round-tripping form, texts unchanged.
class MessageArg
{
public:
    MessageArg(const QString &text)
        : text_(text)
    { }
    MessageArg(const char *utf8)
        : text_(QString::fromUtf8(utf8))
    { }
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) MessageArg(T number)
        : text_(QString::number(number))
    { }
    MessageArg(double number);
    MessageArg(const QVariant &value);

    [[nodiscard]] const QString &text() const { return text_; }

private:
    QString text_;
};

} // namespace vexo
