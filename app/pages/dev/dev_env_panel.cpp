/*
 * Builds a 300 px wide card with one pressable row per environment and two tiles below them. A tap
 * only emits a signal; the mark moves when the owner calls setCurrent. Texts are created empty and
 * filled by applyTexts, which runs once at the end of construction and again through
 * followWindowTexts. Rows and their parts are not stored in members but found again by object
 * name, so the names set in the constructor are part of how the class works.
 */
#include "pages/dev/dev_env_panel.h"

#include "pages/dev/feature_test_tile.h"
#include "services/dev/feature_test_user_info_rows.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Sets the order of the rows and drives each loop over them. The constructor makes a row for every
// entry, and the later loops rely on that.
constexpr AppEnvironment kEnvironments[] = {AppEnvironment::pro, AppEnvironment::canal, AppEnvironment::pre,
                                            AppEnvironment::dev};

// The 16 px ring of an environment row; the current one is accent-coloured with a dot inside.
class EnvRing : public QWidget
{
public:
    explicit EnvRing(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        // Colours are read from the theme inside paintEvent, so a repaint is all a theme change
        // needs.
        VexoThemeScope::follow(this, [this] { update(); });
    }
    void setMarked(bool marked)
    {
        m_marked = marked;
        update();
    }
    [[nodiscard]] bool isMarked() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = (m_marked ? vexo(this).actionAccent : vexo(this).textTertiary).toQColor();
        painter.setPen(QPen(color, 1.5));
        // Half of the 1.5 px pen is 0.75, so this inset keeps the stroke inside the 16 px box.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        if (m_marked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            // An 8 px dot with 4 px on each side: 4 + 8 + 4 = 16.
            painter.drawEllipse(QRectF(4, 4, 8, 8));
        }
    }

private:
    bool m_marked = false;
};

} // namespace

DevEnvPanel::DevEnvPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("devEnvPanel"));
    setFixedWidth(300);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    auto *card = new VexoSurface({VexoSurfaceVariant::elevated}, this);
    fill->addWidget(card);
    auto *content = new QWidget(card);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_title = new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, content);
    column->addWidget(m_title);
    for (const AppEnvironment environment : kEnvironments) {
        auto *row = new VexoPressable(content);
        // row() rebuilds this exact name to find the widget; change both together.
        row->setObjectName(QStringLiteral("env:") + appEnvironmentName(environment));
        row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto *ring = new EnvRing(row);
        ring->setObjectName(QStringLiteral("ring"));
        line->addWidget(ring, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *label = new VexoText(QString(), {VexoTextVariant::label, VexoTextTone::primary, VexoTextWeight::semibold}, row);
        label->setObjectName(QStringLiteral("label"));
        auto *description =
            new VexoText(appEnvironmentSecondLine(environment),
                         {.variant = VexoTextVariant::micro, .tone = VexoTextTone::tertiary, .maxLines = 1, .ellipsis = true},
                         row);
        texts->addWidget(label);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        // The environment is captured by value because the loop variable is gone by the time of a
        // tap.
        row->setOnTap([this, environment] { emit environmentChosen(environment); });
        column->addWidget(row);
    }
    m_hint = new VexoText(QString(), {VexoTextVariant::micro, VexoTextTone::tertiary, VexoTextWeight::regular}, content);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));
    m_designSystem = new FeatureTestTile(QStringLiteral("assets/icons/vexo/model-grid.svg"), QString(), content);
    m_designSystem->setObjectName(QStringLiteral("designSystem"));
    m_designSystem->setOnTap([this] { emit designSystemRequested(); });
    m_featureTests = new FeatureTestTile(QStringLiteral("assets/icons/vexo/sliders.svg"), QString(), content);
    m_featureTests->setObjectName(QStringLiteral("featureTests"));
    m_featureTests->setOnTap([this] { emit featureTestsRequested(); });
    column->addWidget(m_designSystem);
    column->addWidget(m_featureTests);
    card->setChild(content);
    followWindowTexts(this, [this] { applyTexts(); });
    // Has to come after the loop, since it looks up the rows by name.
    setCurrent(m_current);
    applyTexts();
}

// findChild searches the whole subtree, so the row is found although it sits inside the card's
// content.
VexoPressable *DevEnvPanel::row(AppEnvironment environment) const
{
    return findChild<VexoPressable *>(QStringLiteral("env:") + appEnvironmentName(environment));
}

// Marks the matching row and clears the others, so at most one is marked. It emits nothing, so an
// owner may call it from its environmentChosen handler without a loop.
void DevEnvPanel::setCurrent(AppEnvironment current)
{
    m_current = current;
    for (const AppEnvironment environment : kEnvironments) {
        // EnvRing has no Q_OBJECT and so no meta-object of its own to search by. The lookup goes
        // by QWidget and name, and the cast holds because the constructor gives the name "ring" to
        // EnvRing objects alone.
        if (auto *ring = static_cast<EnvRing *>(row(environment)->findChild<QWidget *>(QStringLiteral("ring"))))
            ring->setMarked(environment == current);
        row(environment)->setSelectedState(environment == current);
    }
}

void DevEnvPanel::applyTexts()
{
    const S s = windowTexts(this);
    m_title->setText(s.devEnvPanelTitle());
    for (const AppEnvironment environment : kEnvironments) {
        // Only the label is refreshed; the second line takes no catalogue and keeps its text from
        // the constructor.
        if (auto *label = row(environment)->findChild<VexoText *>(QStringLiteral("label")))
            label->setText(FeatureTestUserInfoRows::environmentLabel(environment, s));
    }
    m_hint->setText(s.devEnvPanelHint());
    m_designSystem->setTitle(s.devEnvDesignSystemTitle());
    m_designSystem->setSubtitle(s.devEnvDesignSystemSubtitle());
    m_featureTests->setTitle(s.devFeatureTestTitle());
    m_featureTests->setSubtitle(s.devEnvFeatureTestSubtitle());
}

} // namespace vexo
