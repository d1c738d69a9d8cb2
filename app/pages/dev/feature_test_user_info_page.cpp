#include "pages/dev/feature_test_user_info_page.h"

#include "pages/dev/feature_test_page_frame.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

FeatureTestUserInfoPage::FeatureTestUserInfoPage(std::function<FeatureTestUserInfoSnapshot()> snapshot, QWidget *parent)
    : QWidget(parent)
    , m_snapshot(std::move(snapshot))
{
    setObjectName(QStringLiteral("featureTestUserInfoPage"));
    const FeatureTestPageFrame frame = buildFeatureTestPageFrame(this, [this] { emit backRequested(); }, 12);
    VexoIconButton *back = frame.back;
    VexoText *title = frame.title;
    auto *refresh =
        new VexoIconButton(QStringLiteral("assets/icons/vexo/refresh.svg"), QString(), [this] { rebuild(); }, {}, this);
    frame.header->addWidget(refresh);
    m_cards = frame.list;
    // The cards are built from the texts too: a language switch builds them again.
    bindWindowTexts(this, [this, back, title, refresh](const S &s) {
        back->setSemanticLabel(s.commonBack());
        title->setText(s.devUserInfoTitle());
        refresh->setSemanticLabel(s.devUserInfoRefresh());
        rebuild();
    });
}

void FeatureTestUserInfoPage::rebuild()
{
    while (QLayoutItem *item = m_cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const FeatureTestUserInfoCard &card : FeatureTestUserInfoRows::build(m_snapshot(), windowTexts(this)))
        m_cards->addWidget(buildCard(card));
    m_cards->addStretch(1);
}

QWidget *FeatureTestUserInfoPage::buildCard(const FeatureTestUserInfoCard &card)
{
    auto *surface = new VexoSurface({VexoSurfaceVariant::outline});
    auto *content = new QWidget(surface);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    rows->addWidget(new VexoText(card.title, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}));
    for (const FeatureTestUserInfoRow &row : card.rows) {
        auto *line = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->addWidget(new VexoText(row.label, {VexoTextVariant::caption, VexoTextTone::primary, VexoTextWeight::semibold}));
        auto *value = new VexoText(row.value.trimmed().isEmpty() ? row.placeholder : row.value,
                                   {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular});
        value->setObjectName(QStringLiteral("value:") + row.label);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        if (row.copyText) {
            auto *button = new VexoIconButton(
                QStringLiteral("assets/icons/vexo/copy.svg"), windowTexts(this).msgCopy(),
                [this, text = *row.copyText, message = row.emptyMessage] { copy(text, message); }, {});
            button->setObjectName(QStringLiteral("copy:") + row.label);
            line->addWidget(button, 0, Qt::AlignTop);
        }
        rows->addLayout(line);
    }
    surface->setChild(content);
    return surface;
}

void FeatureTestUserInfoPage::copy(const QString &text, const QString &emptyMessage)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        VexoToastOptions warning;
        warning.tone = VexoTone::warning;
        showVexoToast(this, emptyMessage, warning);
        return;
    }
    QGuiApplication::clipboard()->setText(trimmed);
    showVexoToast(this, windowTexts(this).devCopiedToClipboard());
}

} // namespace vexo
