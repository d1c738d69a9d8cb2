/*
 * Builds the chip that shows how many sources a reply cites and the panel that lists them. The
 * chip wraps its icon, word and count in an anchored popover, whose contentBuilder makes a title
 * and a ChatSourcesPanelBody from captured copies of the sources. The body turns each source into
 * a numbered row, and a tap on a row with a link goes through openChatSourceLink. The launcher
 * passes down from chip to body to row, so a caller that supplies its own replaces the desktop one
 * throughout.
 */
#include "widgets/chat/chat_sources_chip.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_anchored_popover.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

QString sourceIcon(bool isKnowledgeBase)
{
    return isKnowledgeBase ? QStringLiteral("assets/icons/vexo/book.svg")
                           : QStringLiteral("assets/icons/vexo/globe.svg");
}

// Puts the number at the top and, beside it, the title, description and source name, leaving out
// whichever is empty. A source with none of them still gets its number, so the numbering matches
// positions in the list.
QWidget *sourceRow(
    int index, const ChatSourceItem &source, bool isKnowledgeBase, const ExternalUrlLauncher &launcher, QWidget *parent)
{
    auto *row = new VexoPressable(parent);
    row->setObjectName(QStringLiteral("chat-source-row-%1").arg(index));
    const QString title = source.title.value_or(QString()).trimmed();
    row->setSemanticLabel(title);
    auto *layout = new QHBoxLayout(row);
    const int pad = int(vexoSpace(row).stackRelated());
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->addWidget(new VexoText(QStringLiteral("%1.").arg(index),
                          { .variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold }, row),
        0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(vexoSpace(row).inlineTight()));
    if (!title.isEmpty()) {
        auto *t = new VexoText(title, { .variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold }, row);
        t->setWordWrap(true);
        texts->addWidget(t);
    }
    // Replaces a literal backslash followed by the letter n, not a real line break, with a space,
    // so the characters one\ntwo show as "one two".
    const QString description
        = source.description.value_or(QString()).replace(QLatin1String("\\n"), QLatin1String(" "));
    if (!description.isEmpty()) {
        auto *d
            = new VexoText(description, { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary }, row);
        d->setWordWrap(true);
        texts->addWidget(d);
    }
    const QString name = source.source.value_or(QString());
    if (!name.isEmpty()) {
        auto *line = new QHBoxLayout;
        auto *icon = new VexoIcon(sourceIcon(isKnowledgeBase), row);
        icon->setSize(vexoIconSize(row).inlineSize());
        line->addWidget(icon);
        line->addWidget(
            new VexoText(name, { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, row), 1);
        texts->addLayout(line);
    }
    layout->addLayout(texts, 1);
    // Tests the trimmed link just as openChatSourceLink does, so a link of blanks gives a row with
    // no hand cursor and no tap. The lambda holds copies of launcher and source, because both are
    // references that may be gone by the time of the tap.
    if (!source.link.value_or(QString()).trimmed().isEmpty()) {
        row->setCursor(Qt::PointingHandCursor);
        row->setOnTap([launcher, source] { openChatSourceLink(launcher, source); });
    }
    return row;
}

} // namespace

QString chatSourcesPanelTitle(const S &s, qsizetype count, bool isKnowledgeBase)
{
    return isKnowledgeBase ? s.chatKbSourcesCount(count) : s.chatWebSourcesCount(count);
}

bool openChatSourceLink(const ExternalUrlLauncher &launcher, const ChatSourceItem &source)
{
    const QString link = source.link.value_or(QString()).trimmed();
    // An absent or blank link returns false before the launcher is involved.
    if (link.isEmpty())
        return false;
    return openExternalUrl(launcher, link, ExternalUrlKind::WebOrMail);
}

ChatSourcesPanelBody::ChatSourcesPanelBody(
    const QList<ChatSourceItem> &sources, bool isKnowledgeBase, ExternalUrlLauncher launcher, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-sources-panel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const S s = windowTexts(this);
    // Without sources the body is a single line of text, and returning here skips the scroll area.
    if (sources.isEmpty()) {
        outer->addWidget(new VexoText(
            s.chatNoSources(), { .variant = VexoTextVariant::body, .tone = VexoTextTone::tertiary }, this));
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, which lets the rows' word-wrapped texts break to fit
    // it.
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setSpacing(int(vexoSpace(this).insetControl()));
    // Rows count from 1 while the list counts from 0, so sources.at(0) shows "1.".
    for (int i = 0; i < sources.size(); ++i)
        column->addWidget(sourceRow(i + 1, sources.at(i), isKnowledgeBase, launcher, list));
    // Takes up spare height so that a few rows stay together at the top.
    column->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

QStringList ChatSourcesChip::textsOf(const S &s, qsizetype count)
{
    // The constructor reads these by index, so the word must stay first and the count second.
    return {s.chatSources(), QString::number(count)};
}

ChatSourcesChip::ChatSourcesChip(
    QList<ChatSourceItem> sources, bool isKnowledgeBase, QWidget *parent, ExternalUrlLauncher launcher)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("assistant-sources-chip"));
    // Must come before contentBuilder captures launcher by value; a default set after that would
    // not reach the rows.
    if (!launcher)
        launcher = desktopUrlLauncher();
    const S s = windowTexts(this);
    const QString title = chatSourcesPanelTitle(s, sources.size(), isKnowledgeBase);
    auto *chip = new QWidget;
    chip->setCursor(Qt::PointingHandCursor);
    chip->setToolTip(s.chatSources());
    auto *row = new QHBoxLayout(chip);
    const VexoSpaceMetrics space = vexoSpace(this);
    row->setContentsMargins(
        int(space.stackRelated()), int(space.inlineTight()), int(space.stackRelated()), int(space.inlineTight()));
    row->setSpacing(int(space.inlineTight()));
    auto *icon = new VexoIcon(sourceIcon(isKnowledgeBase), chip);
    icon->setSize(14);
    row->addWidget(icon);
    // Its word and count are text of the page; a click that selects nothing still opens the panel.
    const QStringList texts = textsOf(s, sources.size());
    auto *word = new VexoText(texts.at(0), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, chip);
    word->setObjectName(QStringLiteral("assistant-sources-chip-label"));
    word->setSelectsText(true);
    row->addWidget(word);
    auto *count = new VexoText(texts.at(1), { .variant = VexoTextVariant::micro, .tone = VexoTextTone::disabled }, chip);
    count->setSelectsText(true);
    row->addWidget(count);
    VexoAnchoredPopover::Options options;
    options.semanticLabel = title;
    // The popover holds this builder and may call it after the constructor has returned, so
    // sources, launcher and title are captured by value. The heading and the semantic label share
    // the one title computed above.
    options.contentBuilder = [this, sources, isKnowledgeBase, launcher, title](double maxHeight) -> QWidget * {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        const VexoSpaceMetrics space = vexoSpace(this);
        column->setContentsMargins(
            int(space.insetControl()), int(space.stackRelated()), int(space.insetControl()), int(space.stackRelated()));
        column->addWidget(
            new VexoText(title, { .variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold }, content));
        auto *body = new ChatSourcesPanelBody(sources, isKnowledgeBase, launcher, content);
        // The list gets 48 less than the height on offer but its cap never drops below 80: a
        // maxHeight of 400 gives 352, while 100 gives 80 rather than 52.
        body->setMaximumHeight(int(std::max(80.0, maxHeight - 48)));
        column->addWidget(body);
        return content;
    };
    m_popover = new VexoAnchoredPopover(chip, std::move(options), this);
    m_popover->setObjectName(QStringLiteral("assistant-sources-popover"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_popover);
}

} // namespace vexo
