#include "widgets/base/window_texts.h"

#include "i18n/message_facility.h"
#include "theme/nearest_scope_follower.h"
#include "widgets/base/qt_dialog_translations.h"
#include "theme/window_scope_lookup.h"
#include "theme/vexo_popup_owner_follower.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QWidget>

namespace vexo {

namespace {

Q_LOGGING_CATEGORY(lcWindowTexts, "vexo.windowtexts", QtWarningMsg)

// Every scope alive, oldest first: a widget that reaches no window at all (built before its
// window shows, or after the window it belonged to went hidden) takes the newest one's texts.
QList<const WindowTextsScope *> &liveScopes()
{
    return liveWindowScopes<WindowTextsScope>();
}

} // namespace

WindowTextsScope::WindowTextsScope(QWidget *host, const MessageFacility &facility)
    : QObject(host), m_facility(facility)
{
    setObjectName(QStringLiteral("vexoWindowTexts"));
    liveScopes().append(this);
    // The window's menus, tooltips and dialogs open as windows of their own; they follow this one.
    VexoPopupOwnerFollower::ensureInstalled();
    // Qt's own dialogs and menus speak the window's language too.
    connect(this, &WindowTextsScope::changed, this, [this] { followQtTranslations(m_facility.currentLocaleName()); });
}

WindowTextsScope::~WindowTextsScope()
{
    liveScopes().removeOne(this);
}

S WindowTextsScope::texts() const
{
    return S::of(m_facility);
}

WindowTextsScope *WindowTextsScope::of(const QWidget *widget)
{
    bool fromOwner = false;
    WindowTextsScope *scope = nearestWindowScope<WindowTextsScope>(widget, &fromOwner);
    // With QT_LOGGING_RULES="vexo.windowtexts.debug=true", names the widgets that read texts
    // outside their window, so a screen that depends on this can be found and given its parent.
    if (fromOwner)
        qCDebug(lcWindowTexts).noquote() << "[WindowTexts]" << widget->metaObject()->className()
                                         << "has no window above it; it takes"
                                         << scope->facility().currentLocaleName() << "from its owner";
    return scope;
}

namespace {

// The scope whose language the widget speaks: its window's, else the newest window's.
const WindowTextsScope *speakingScope(const QWidget *widget)
{
    const WindowTextsScope *scope = WindowTextsScope::of(widget);
    if (!scope && !liveScopes().isEmpty()) {
        scope = liveScopes().constLast();
        qCDebug(lcWindowTexts).noquote() << "[WindowTexts]" << (widget ? widget->metaObject()->className() : "(none)")
                                         << "is in no window; it takes" << scope->facility().currentLocaleName()
                                         << "from the newest window";
    }
    return scope;
}

} // namespace

QString windowLocaleName(const QWidget *widget)
{
    const WindowTextsScope *scope = speakingScope(widget);
    return scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
}

S windowTexts(const QWidget *widget)
{
    const WindowTextsScope *scope = speakingScope(widget);
    // Only a process with no window root at all (some tool or test) reads the default catalogue.
    return scope ? scope->texts() : S{};
}

void followWindowTexts(QWidget *widget, std::function<void()> onChange)
{
    new NearestScopeFollower<WindowTextsScope>(widget, std::move(onChange)); // owned by widget
}

void bindWindowTexts(QWidget *widget, std::function<void(const S &)> apply)
{
    apply(windowTexts(widget));
    followWindowTexts(widget, [widget, apply = std::move(apply)] { apply(windowTexts(widget)); });
}

QAction *addWindowTextAction(QMenu *menu, std::function<QString(const S &)> text)
{
    QAction *action = menu->addAction(QString());
    // The menu may stay open while its window switches language; its entries follow.
    bindWindowTexts(menu, [action, text = std::move(text)](const S &s) { action->setText(text(s)); });
    return action;
}

} // namespace vexo
