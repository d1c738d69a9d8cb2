/*
 * Lists the interface languages as checkable rows and applies a choice in stages. The ids in
 * kOptionIds and the widgets in m_rows run in parallel, so a position in one is valid in the
 * other. A tap goes to select(), which moves the mark through render() straight away and then
 * starts a coroutine that saves the id. Once the save succeeds and the panel still exists, the
 * window's locale is switched; a change of the window's texts brings render() back to relabel the
 * rows.
 */
#include "pages/settings/settings_language_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_rows.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/core/accept_language.h"
#include "services/core/desktop_locale_controller.h"
#include "services/core/window_core_services.h"
#include "services/core/window_locale.h"
#include "services/settings/settings_service.h"
#include "widgets/base/window_texts.h"

#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

const QStringList SettingsLanguagePanel::kOptionIds{
    QStringLiteral("system"), QStringLiteral("en-US"), QStringLiteral("ja-JP"), QStringLiteral("ko-KR"),
    QStringLiteral("zh-CN"),  QStringLiteral("zh-HK"), QStringLiteral("th-TH"), QStringLiteral("vi-VN"),
    QStringLiteral("fil-PH"), QStringLiteral("id-ID"), QStringLiteral("es-MX"), QStringLiteral("ar-AE")};

// Also serves for the system's own tag in render(), which need not be one of the listed ids. An id
// without a match comes back unchanged, so the user sees the raw tag instead of an empty label.
QString SettingsLanguagePanel::labelFor(const S &s, const QString &id)
{
    if (id == QLatin1String("system"))
        return s.settingsLanguageFollowSystem();
    if (id == QLatin1String("en-US"))
        return s.settingsLanguageEnglish();
    if (id == QLatin1String("ja-JP"))
        return s.settingsLanguageJapanese();
    if (id == QLatin1String("ko-KR"))
        return s.settingsLanguageKorean();
    if (id == QLatin1String("zh-CN"))
        return s.settingsLanguageSimplifiedChinese();
    if (id == QLatin1String("zh-HK"))
        return s.settingsLanguageTraditionalChineseHk();
    if (id == QLatin1String("th-TH"))
        return s.settingsLanguageThai();
    if (id == QLatin1String("vi-VN"))
        return s.settingsLanguageVietnamese();
    if (id == QLatin1String("fil-PH"))
        return s.settingsLanguageFilipino();
    if (id == QLatin1String("id-ID"))
        return s.settingsLanguageIndonesian();
    if (id == QLatin1String("es-MX"))
        return s.settingsLanguageSpanishMexico();
    if (id == QLatin1String("ar-AE"))
        return s.settingsLanguageArabic();
    return id;
}

SettingsLanguagePanel::SettingsLanguagePanel(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("settingsLanguagePanel"));
    const QString stored = WindowCoreServices::ensure(context).language().selectedLanguageId();
    // A stored id that is not on the list, an empty one included, shows as "system", so one row is
    // checked from the start. The stored value itself is not rewritten here.
    m_selected = kOptionIds.contains(stored) ? stored : QStringLiteral("system");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new SettingsPanelSection(this);
    for (const QString &id : kOptionIds) {
        auto *row = new SettingsCheckableRow([this, id] { select(id); }, section);
        row->setObjectName(QStringLiteral("settingsLanguage_") + id);
        section->addRow(row, id != kOptionIds.last());
        m_rows << row;
    }
    layout->addWidget(section);
    layout->addStretch(1);
    followWindowTexts(this, [this] { render(); });
    render();
}

SettingsCheckableRow *SettingsLanguagePanel::row(const QString &id) const
{
    // Rows were appended in the order of kOptionIds, so the index carries over. An unknown id
    // gives -1 and therefore nullptr, which callers must expect.
    const qsizetype index = kOptionIds.indexOf(id);
    return index < 0 ? nullptr : m_rows.at(index);
}

void SettingsLanguagePanel::render()
{
    const S s = windowTexts(this);
    const QString systemLabel = labelFor(s, WindowCoreServices::ensure(m_context).language().effectiveSystemUiTag());
    for (int i = 0; i < kOptionIds.size(); ++i) {
        const QString &id = kOptionIds.at(i);
        // The system row alone gets a description, naming the language that following the system
        // currently leads to; the others get an empty string.
        m_rows.at(i)->setTexts(labelFor(s, id),
                               id == QLatin1String("system") ? s.settingsLanguageFollowSystemDesc(systemLabel) : QString());
        m_rows.at(i)->setChecked(id == m_selected);
    }
}

void SettingsLanguagePanel::select(const QString &id)
{
    // Tapping the checked row again saves nothing.
    if (id == m_selected)
        return;
    m_selected = id;
    render();
    const std::shared_ptr<SettingsService> service = m_context.providers().read(settingsServiceProvider);
    if (!service)
        return;
    QPointer<SettingsLanguagePanel> self(this);
    // The lambda captures nothing and takes its state as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<SettingsLanguagePanel> self, std::shared_ptr<SettingsService> service, QString id,
       AppContext *context) -> QCoro::Task<> {
        const bool ok = co_await service->updatePreferredLanguage(id);
        // The panel may be deleted while the save is pending, and a failed save must leave the
        // window's language alone.
        if (!self || !ok)
            co_return;
        // Last of the four steps: this window's own language, which redraws every screen in it.
        context->providers().read(localeProvider)->setState(WindowCoreServices::ensure(*context).language().current());
        // A context may have no window locale, in which case this refresh is skipped.
        if (WindowLocale *locale = WindowLocale::of(*context))
            locale->controller().refreshFromPrefs();
    }(self, service, id, &m_context);
}

} // namespace vexo
