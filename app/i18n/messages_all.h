#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vexo {

class MessageFacility;
class MessageLookup;

// Finds the catalogue of an exact catalogue name, or null.
using CatalogueFinder = std::function<const MessageLookup *(const QString &localeName)>;

namespace intl {

// The loader table: the eleven catalogue names, ar_AE … zh_HK. Every catalogue is compiled into
// the app, so loading one does nothing.
[[nodiscard]] const QStringList &deferredLibraries();

// The compiled catalogue whose name equals the given one exactly, made on first use; null for any
// other name or when that locale's texts are not part of this build.
[[nodiscard]] const MessageLookup *findExact(const QString &localeName);

// True when `find` gives a catalogue for the name.
[[nodiscard]] bool messagesExistFor(const QString &localeName, const CatalogueFinder &find);

// The catalogue that the name reaches after verification, or null.
[[nodiscard]] const MessageLookup *findGeneratedMessagesFor(const QString &localeName, const CatalogueFinder &find);

// Registers the catalogue of the name in the facility (once per name); false when the name does
// not verify to one of the eleven catalogue names. Completes at once.
bool initializeMessages(MessageFacility &facility, const QString &localeName);

} // namespace intl
} // namespace vexo
