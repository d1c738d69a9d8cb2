#pragma once

#include "widgets/base/vexo_text.h"

#include <QWidget>

namespace vexo {

class VexoIcon;

// A panel's title bar: title over a subtitle, both one line with an ellipsis.
class VexoHeader : public QWidget
{
    Q_OBJECT

public:
    VexoHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *subtitleText() const { return m_subtitle; }

private:
    void restyle();

    VexoText *m_title;
    VexoText *m_subtitle;
};

// A page's title bar: leading icon, title, switcher icon and a monospaced model label.
class VexoPageHeader : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        QString modelLabel;
        QString icon;
        QString switcherIcon;
        VexoTextTone titleTone = VexoTextTone::primary;
    };

    explicit VexoPageHeader(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoIcon *leadingIcon() const { return m_icon; }
    [[nodiscard]] VexoIcon *switcherIcon() const { return m_switcher; }
    [[nodiscard]] VexoMonoLabel *modelText() const { return m_model; }

private:
    void restyle();

    Options m_options;
    VexoIcon *m_icon;
    VexoText *m_title;
    VexoIcon *m_switcher;
    VexoMonoLabel *m_model;
};

} // namespace vexo
