#include "widgets/base/qt_dialog_translations.h"

#include "i18n/message_facility.h"
#include "widgets/base/window_texts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

namespace vexo {

namespace {

const QString kTranslatorName = QStringLiteral("vexoQtTranslations");

// Qt 6 asks for some of the file dialog's texts under a new context (the file icon provider's
// "Folder", "Drive"), while the translations shipped with it still hold them under the old one:
// those fall back to the file dialog's own.
class QtTranslator : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && context && qstrcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", sourceText, disambiguation, n);
        return text;
    }
};

} // namespace

void followQtTranslations(const QString &localeName)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || localeName.isEmpty())
        return;
    // The translator lives under the application object, so it goes with it and needs no static.
    auto *current = app->findChild<QTranslator *>(kTranslatorName, Qt::FindDirectChildrenOnly);
    if (current && current->property("vexoLocale").toString() == localeName)
        return;
    if (current) {
        QCoreApplication::removeTranslator(current);
        current->setObjectName(QString());
        current->deleteLater();
    }
    auto *next = new QtTranslator(app); // owned by the application object
    next->setObjectName(kTranslatorName);
    next->setProperty("vexoLocale", localeName);
    // "qt" is the catalogue that pulls in qtbase and the other modules' texts. One that does not
    // load stays as an empty marker, so asking again for its locale does not read the disk again.
    if (next->load(QLocale(localeName), QStringLiteral("qt"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(next);
}

void followQtTranslationsOf(const QWidget *widget)
{
    if (const WindowTextsScope *scope = WindowTextsScope::of(widget))
        followQtTranslations(scope->facility().currentLocaleName());
}

void keepQtDialogButtonsTextOnly(QDialog *dialog)
{
    if (!dialog)
        return;
    for (const QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>()) {
        for (QAbstractButton *button : box->buttons())
            button->setIcon(QIcon());
    }
}

} // namespace vexo
