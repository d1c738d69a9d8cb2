#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace vexo {

// Qt's own texts (the file dialog, standard buttons, edit menus) in a locale such as "zh_CN",
// from the translations installed with Qt. The application holds one set of Qt translators, so
// the window that last changed its language, or that opens a dialog, decides it. A locale Qt has
// no translation of leaves Qt's English. UI thread only.
void followQtTranslations(const QString &localeName);

// The same for the language of the widget's window; nothing outside a window.
void followQtTranslationsOf(const QWidget *widget);

// Qt's own dialog buttons (Open, Cancel) with their text alone. A style that puts the desktop's
// icons on them lays icon and text out wrongly right to left and cuts the text; the app's own
// buttons carry no icon either.
void keepQtDialogButtonsTextOnly(QDialog *dialog);

} // namespace vexo
