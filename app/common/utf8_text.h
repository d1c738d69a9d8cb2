#pragma once

#include <QByteArrayView>
#include <QString>

namespace vexo {

// The text of UTF-8 bytes from the network. Well-formed bytes are decoded in one pass of our own, since
// answers are mostly Chinese and Qt's decoder spends several times as long per character; anything
// malformed is left to Qt's decoder, so each bad sequence becomes U+FFFD exactly as Qt replaces it.
// Unlike QString::fromUtf8, a leading U+FEFF stays a character: only a stream's first bytes may be a
// byte-order mark, and the callers deal with that.
[[nodiscard]] QString textFromUtf8(QByteArrayView utf8);
// Whether every byte is ASCII, so the text only widens.
[[nodiscard]] bool isAscii(QByteArrayView bytes);
// Whether the bytes are UTF-8 that textFromUtf8 reads without replacing anything: no overlong forms,
// surrogates, code points past U+10FFFF, stray or missing continuation bytes.
[[nodiscard]] bool isWellFormedUtf8(QByteArrayView bytes);

} // namespace vexo
