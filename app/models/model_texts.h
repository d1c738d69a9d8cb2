#pragma once

#include "generated/intl/message_keys.h"

#include <QString>

#include <optional>

namespace vexo {

class S;

// A label a model hands out: a catalogue key for the labels the app names itself, or the text
// the server gave (a template's or a group's own name). Screens read it through modelLabelText.
struct ModelLabel
{
    std::optional<MessageKey> key;
    QString text; // used when key is absent

    [[nodiscard]] static ModelLabel ofKey(MessageKey key) { return {key, {}}; }
    [[nodiscard]] static ModelLabel ofText(QString text) { return {std::nullopt, std::move(text)}; }
    friend bool operator==(const ModelLabel &, const ModelLabel &) = default;
};

// The label in the window's texts.
[[nodiscard]] QString modelLabelText(const ModelLabel &label, const S &texts);

} // namespace vexo
