#pragma once

#include "widgets/base/vexo_common.h"

#include <QWidget>

#include <functional>

namespace vexo {

class VexoText;

enum class VexoSheetTitleAlign { start, center };
enum class VexoSheetCloseAppearance { plain, filled };

// The dimmed area behind a sheet: one tap target that closes the sheet, announced as a button.
class VexoSheetScrim : public VexoPressable
{
    Q_OBJECT

public:
    VexoSheetScrim(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    Q_INVOKABLE void accessiblePress();
};

// A sheet's title row with its round close button.
class VexoSheetHeader : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        std::function<void()> onClose;
        QString closeLabel;
        VexoSheetTitleAlign titleAlign = VexoSheetTitleAlign::start;
        VexoSheetCloseAppearance closeAppearance = VexoSheetCloseAppearance::plain;
    };

    explicit VexoSheetHeader(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *title() const { return m_title; }
    [[nodiscard]] VexoPressable *closeButton() const { return m_close; }

private:
    VexoText *m_title;
    VexoPressable *m_close;
};

} // namespace vexo
