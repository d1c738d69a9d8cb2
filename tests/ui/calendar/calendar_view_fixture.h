#pragma once

#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"

#include "tests/support/calendar_fixtures.h"

#include <QCoreApplication>
#include <QWidget>

#include <memory>

namespace vexo::test {

// A window root with its own theme and texts, as every calendar view sits in one.
class CalendarViewWindow
{
public:
    explicit CalendarViewWindow(const QString &locale = QStringLiteral("zh_CN"),
                                VexoBrightness brightness = VexoBrightness::light)
    {
        intl::initializeMessages(m_texts, locale);
        m_texts.setCurrentLocaleName(locale);
        m_root = std::make_unique<QWidget>();
        if (locale == QLatin1String("ar_AE"))
            m_root->setLayoutDirection(Qt::RightToLeft);
        m_scope = new VexoThemeScope(m_root.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(m_root.get(), m_texts); // owned by the root
    }

    [[nodiscard]] QWidget *root() const { return m_root.get(); }
    [[nodiscard]] const VexoColors &colors() const { return m_scope->theme().colors; }

    // Places content over the whole root at the given size and shows it.
    void show(QWidget *content, QSize size)
    {
        content->setParent(m_root.get());
        m_root->resize(size);
        content->setGeometry(QRect(QPoint(0, 0), size));
        m_root->show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private:
    MessageFacility m_texts;
    std::unique_ptr<QWidget> m_root;
    VexoThemeScope *m_scope = nullptr;
};

} // namespace vexo::test
