/*
 * Holds the constant table behind the design system gallery: 25 categories, where all but the
 * first view a list of inventory items that carry a coverage state. The item arrays come first and
 * the category table refers to them through spans, so no row is copied. Titles, subtitles and
 * descriptions are kept as pointers to catalogue methods and become text only when a caller
 * applies them to an S, which keeps the table free of any language. The functions at the end hand
 * out the table, find a category by key, name enum values and tally coverage. They share no
 * changing state, so call order does not matter.
 */
#include "design_system_taxonomy.h"

#include <algorithm>

namespace vexo {

namespace {

using C = DsCoverage;

// Rows of "colors". The category table keeps a span over this array, not a copy, so it needs
// static storage and has to be declared before kTaxonomy; the same goes for the arrays that
// follow. Tally from dsCoverageCounts, as ready/calibrating/planned: 3/0/0.
constexpr DsInventoryItem kItems01[] = {
    {"Semantic Color", "token", C::ready, "状态与内容语义色"},
    {"Surface Layer", "token", C::ready, "画布、面板、Chrome 与浮层"},
    {"Elevation / Scrim", "token", C::ready, "窗口、浮层与阻断关系"},
};

// Rows of "typography", tally 2/0/1. Fields are filled by position (name, kind, coverage, note),
// and three of the four are plain strings, so swapping two of them still compiles.
constexpr DsInventoryItem kItems02[] = {
    {"Text Scale", "token", C::ready, "标题、正文、标签与说明"},
    {"Mono Metadata", "primitive", C::ready, "时间、来源、编号与快捷键"},
    {"Value With Unit", "primitive", C::planned, "用量、价格、电量和时长"},
};

// Rows of "metrics", tally 3/0/0. The kind is free text that nothing here checks, so a misspelt
// "token" would build without complaint.
constexpr DsInventoryItem kItems03[] = {
    {"Spacing / Radius", "token", C::ready, "全局空间节奏与圆角"},
    {"Desktop Geometry", "token", C::ready, "窗口、侧栏、Inspector 与 Dialog"},
    {"Motion / Reduced Motion", "token", C::ready, "反馈、思考与过渡"},
};

// Rows of "icons", tally 4/0/0. The image file named in the last note is only text; no image is
// loaded through this table.
constexpr DsInventoryItem kItems04[] = {
    {"Mono Icon", "primitive", C::ready, "操作、导航与状态"},
    {"Brand Icon", "primitive", C::ready, "登录、连接器与支付"},
    {"Device Icon", "primitive", C::ready, "硬件来源与连接状态"},
    {"Default Avatar Image", "primitive", C::ready, "personal-center-avatar.png · Avatar source"},
};

// Rows of "controls", tally 3/0/0. Some of these names come back in "actions", "inputs" and
// "selection"; rows are independent, so each category counts its own.
constexpr DsInventoryItem kItems05[] = {
    {"Avatar", "primitive", C::ready, "initials tone 或 personal-center-avatar.png source"},
    {"Button / IconButton", "component", C::ready, "主操作、次要操作；全宽 leading 按钮用 accessoryPlacement=adjacent"},
    {"TextField / Checkbox / Switch", "component", C::ready, "表单输入与开关"},
};

// Rows of "layout", tally 3/0/1. A row that joins several names with slashes is one item: eight
// names stand here, but the tally adds up to four.
constexpr DsInventoryItem kItems06[] = {
    {"Screen / Surface", "primitive", C::ready, "页面滚动与内容表面"},
    {"Stack / Inline / Grid", "primitive", C::ready, "响应式排列"},
    {"Divider / SectionLabel", "primitive", C::ready, "区块边界与小标题"},
    {"ScrollablePane", "primitive", C::planned, "独立滚动与吸顶 Pane"},
};

// Rows of "actions", tally 4/0/1. The button row repeats the name used in kItems05 with a note of
// its own, so a coverage change there has to be made here as well.
constexpr DsInventoryItem kItems07[] = {
    {"Button / IconButton", "component", C::ready, "主次操作与图标动作"},
    {"TextLink", "component", C::ready, "accent / meta 下划线 / danger；hover · pressed · disabled"},
    {"DesktopActionGroup", "pattern", C::ready, "桌面右对齐主次操作"},
    {"BatchActionBar", "pattern", C::ready, "多选后的批量动作"},
    {"ObjectActionMenu", "pattern", C::planned, "置顶、重命名、移动、分享与删除"},
};

// Rows of "inputs", tally 4/0/2. Coverage is set by hand and is not derived from the components,
// so a finished component stays planned until its row is edited.
constexpr DsInventoryItem kItems08[] = {
    {"TextField / TextArea", "component", C::ready, "单行与多行字段"},
    {"SearchField", "component", C::ready, "局部与全局搜索"},
    {"OTPField", "component", C::ready, "身份验证输入"},
    {"ConversationComposer", "pattern", C::ready, "文本、语音、附件与模型上下文"},
    {"DateTimeField", "component", C::planned, "桌面日期、时间和时区输入"},
    {"RichObjectComposer", "pattern", C::planned, "创建日程、项目和任务"},
};

// Rows of "selection", tally 3/0/3. With no calibrating row, the middle count simply stays at its
// initial zero.
constexpr DsInventoryItem kItems09[] = {
    {"Checkbox / Switch", "component", C::ready, "多选与布尔设置"},
    {"Chip", "component", C::ready, "标签与筛选 · soft/compact · 排序 Chip 可带 icon-swap-vert"},
    {"SegmentedControl / Tabs", "component", C::ready, "互斥视图和对象页签"},
    {"FilterBar", "pattern", C::planned, "多条件筛选与清除"},
    {"SortControl", "component", C::planned, "字段、方向和自定义顺序"},
    {"DesktopChoiceGroup", "component", C::planned, "桌面单选与卡片选择"},
};

// Rows of "status", tally 6/1/1. All three states occur among these eight rows, which makes the
// list a handy check for dsCoverageCounts.
constexpr DsInventoryItem kItems10[] = {
    {"Badge / StatusDot / StatusGlyph", "component", C::ready, "对象和连接状态"},
    {"NavigationStatusBadge", "component", C::calibrating, "主导航数字徽标与未读点，固定尾列且不挤压标题"},
    {"Progress", "component", C::ready, "步骤、用量、固件和处理进度"},
    {"Banner / StatusStrip", "component", C::ready, "页面级提醒与可恢复失败"},
    {"Toast", "component", C::ready, "非阻断结果反馈"},
    {"Skeleton / EmptyState", "component", C::ready, "加载和集合空态"},
    {"EmptyState.layout", "component", C::ready, "与 d0-odiriz 一致：page / list + fill，空态组合上下居中"},
    {"BackgroundActivityRow", "pattern", C::planned, "后台任务、失败原因与重试"},
};

// Rows of "overlays", tally 10/0/0. The dialog sizes in the notes (400, 600 and 800 wide) are
// written out as text, not read from the theme, so editing them resizes nothing and a changed
// token has to be copied here by hand.
constexpr DsInventoryItem kItems11[] = {
    {"dialog.size.small", "token", C::ready, "小档 400×≤360 · compact（size.dialog · dialogHeight）"},
    {"Popover Menu", "primitive", C::ready, "锚定局部菜单 · hug 宽度 · max size.popoverMenu · 筛选类 check / 功能类 iconName"},
    {"dialog.size.medium", "token", C::ready, "中档 600×≤480 · standard（dialogStandard · dialogHeightStandard）"},
    {"dialog.size.large", "token", C::ready, "大档 800×≤560 · wide（dialogWide · dialogHeightWide）"},
    {"Menu / Popover", "component", C::ready, "锚点菜单和轻量选择"},
    {"DesktopDialogPanel", "component", C::ready, "阻断式桌面对话框 · 小/中/大三档宽高（compact / standard / wide）"},
    {"DesktopModalLayer", "pattern", C::ready, "焦点、遮罩与恢复"},
    {"CommandPalette", "pattern", C::ready, "跨模块命令与搜索"},
    {"NotificationPanel", "pattern", C::ready, "窗口停靠通知"},
    {"PickerPopover", "component", C::ready, "已覆盖桌面日期与时间；说话人、模型和目标位置沿用同一浮层规范"},
};

// Rows of "shell", tally 4/2/3. Array order is the order a reader of the span meets; rows are not
// sorted by coverage, so calibrating entries stand between ready ones.
constexpr DsInventoryItem kItems12[] = {
    {"DesktopWindowFrame / TitleBar", "pattern", C::calibrating, "桌面窗口与系统 Chrome"},
    {"AppShell", "pattern", C::ready, "全局导航、工作区标题和模块内容的桌面主框架"},
    {"GlobalNavigation", "pattern", C::ready, "展开 / 收起主导航、固定入口、独立滚动区和底部状态区"},
    {"DesktopSidebar", "pattern", C::ready, "一级导航与收起态"},
    {"NavigationDeviceEntry", "pattern", C::calibrating, "主导航底部设备连接入口，展开显示状态，收起保留设备 Disc"},
    {"WorkspaceHeader", "pattern", C::ready, "工作区标题和主操作"},
    {"GlobalSearchTrigger", "pattern", C::planned, "全局搜索与 ⌘K 状态"},
    {"DeviceDock", "pattern", C::planned, "设备持续状态与快速动作"},
    {"ActivityCenter", "pattern", C::planned, "跨模块后台活动"},
};

// Rows of "navigation", tally 1/1/3. Moving one planned row to ready would give 2/1/2; the sum
// stays at the five rows.
constexpr DsInventoryItem kItems13[] = {
    {"PageHeader / TabBar", "component", C::ready, "模块标题和对象页签"},
    {"MasterDetail / DesktopSplitView", "pattern", C::calibrating, "列表详情与三栏结构"},
    {"Breadcrumbs", "component", C::planned, "项目、知识与资源路径"},
    {"InspectorPanel", "pattern", C::planned, "对象元数据和上下文"},
    {"PaneToggle / Resizer", "component", C::planned, "Pane 显隐与尺寸调整"},
};

// Rows of "lists", tally 4/1/3. The people and knowledge entries share one row here but have a row
// each in kItems20, so they count once here and twice there.
constexpr DsInventoryItem kItems14[] = {
    {"RecordingListItem", "pattern", C::ready, "录音状态、来源、时长与选择"},
    {"ConversationHistoryItem", "pattern", C::ready, "会话历史、置顶和未读"},
    {"NavigationRecentList", "pattern", C::calibrating, "主导航最近对话分组、hover 时间、未读点和折叠 / 新建入口"},
    {"ScheduleListItem", "pattern", C::ready, "日程、待办与 Agent 任务"},
    {"PersonListItem / KnowledgeItem", "pattern", C::ready, "联系人、知识与记忆集合"},
    {"CollectionToolbar", "pattern", C::planned, "搜索、筛选、排序、视图与批量入口"},
    {"GroupedVirtualList", "pattern", C::planned, "分组、虚拟化、吸顶与键盘选择"},
    {"RecycleBinList", "pattern", C::planned, "软删除、保留期与恢复"},
};

// Rows of "detail", tally 2/1/3. The first row joins two names that also appear in kItems22 and
// kItems23, so their coverage is kept in more than one place.
constexpr DsInventoryItem kItems15[] = {
    {"SettingsRow / ReviewFieldRow", "pattern", C::ready, "属性、编辑、确认和低置信状态"},
    {"ScheduleDetailPanel", "pattern", C::ready, "结构化详情与空区块"},
    {"RecordingHeader", "pattern", C::calibrating, "录音标题、来源和对象动作"},
    {"PropertyRow", "component", C::planned, "通用对象属性与内联编辑"},
    {"RelationRow", "component", C::planned, "关联日程、项目、人物和知识"},
    {"SourceProvenance", "pattern", C::planned, "来源、权限、同步和引用路径"},
};

// Rows of "workspaces", tally 4/3/4. Tokens and patterns share the list because the tally looks at
// coverage alone and ignores the kind.
constexpr DsInventoryItem kItems16[] = {
    {"inspector.width", "token", C::calibrating, "固定与浮动 Inspector 统一宽度"},
    {"workspace.headerHeight", "token", C::calibrating, "持续工具栏与工作区标题高度"},
    {"SettingsWindow", "pattern", C::ready, "设置型工作区"},
    {"SettingsPane", "pattern", C::ready, "M00 settings-deep 全屏设置壳（catalog · m14-shell）"},
    {"SettingsPane.emptyLayout", "pattern", C::ready, "空态容器：page 标题栏叠层整页居中 · list 列表区居中"},
    {"AuthSplitLayout", "pattern", C::calibrating, "认证双栏画布"},
    {"DesktopOnboardingLayout", "pattern", C::ready, "首次引导画布"},
    {"ObjectWorkspace", "pattern", C::planned, "页签对象与 Inspector"},
    {"LiveSessionLayout", "pattern", C::planned, "实时转写、翻译与控制"},
    {"DashboardGrid", "pattern", C::planned, "摘要卡、重点与自定义布局"},
    {"ResourceExplorerLayout", "pattern", C::planned, "来源树、结果与详情"},
};

// Rows of "conversation", tally 3/0/3. A row added here reaches the span and the tally by itself,
// since the span takes its length from the array.
constexpr DsInventoryItem kItems17[] = {
    {"AIMessage / AIActionRow", "pattern", C::ready, "AI 内容与对象动作"},
    {"ModelSelectorPill / ModelPicker", "pattern", C::ready, "模型切换与用量状态"},
    {"ContextSuggestionCard / InsightCard", "pattern", C::ready, "上下文建议与洞察"},
    {"SourceCitation", "component", C::planned, "可展开引用与原始来源"},
    {"ToolCallRow", "pattern", C::planned, "Agent 工具调用、权限和结果"},
    {"StreamingRecovery", "pattern", C::planned, "保留已生成内容并继续生成"},
};

// Rows of "recording", tally 3/1/2.
constexpr DsInventoryItem kItems18[] = {
    {"RecordingControls / Waveform", "pattern", C::ready, "录音采集和实时反馈"},
    {"TranscriptTurn / RecordingArtifactTabs", "pattern", C::ready, "说话人转写与产物页签"},
    {"RecordingPlaybackBar", "pattern", C::calibrating, "持续播放控制"},
    {"TranslationTurn / StatusPill", "pattern", C::ready, "原文、译文和语向状态"},
    {"SpeakerLane / SpeakerEditor", "pattern", C::planned, "说话人轨道、合并和重命名"},
    {"LiveSessionHeader", "pattern", C::planned, "暂停、断连、语言与设备状态"},
};

// Rows of "time-task", tally 2/7/2. All seven tokens are calibrating, which gives this list more
// calibrating rows than any other.
constexpr DsInventoryItem kItems19[] = {
    {"timeline.hourHeight", "token", C::calibrating, "小时坐标与垂直缩放基线"},
    {"timeline.dayMinWidth", "token", C::calibrating, "多日网格保持可读性的最小列宽"},
    {"timeline.eventMinHeight", "token", C::calibrating, "短时事件与计划块的最小可视高度"},
    {"popover.calendarWidth", "token", C::calibrating, "紧凑桌面月历 Popover 宽度"},
    {"popover.timeWidth", "token", C::calibrating, "时间选项 Popover 宽度"},
    {"popover.timeHeight", "token", C::calibrating, "时间选项滚动区域高度"},
    {"overlay.selectionRevealInset", "token", C::calibrating, "选中时间块后为浮动详情预留的可见区域"},
    {"FocusCard / FocusScheduleCard", "pattern", C::ready, "专注建议与时间块"},
    {"ScheduledTaskCard", "pattern", C::ready, "任务进度和来源"},
    {"TaskListItem", "pattern", C::planned, "待办、Agent、完成态与子任务"},
    {"AgentRunHistory", "pattern", C::planned, "运行记录、重试和输出"},
};

// Rows of "knowledge-people", tally 3/0/4.
constexpr DsInventoryItem kItems20[] = {
    {"KnowledgeItem", "pattern", C::ready, "知识摘要、来源和标签"},
    {"MemoryExtractionCard", "pattern", C::ready, "事实、决定和观点确认"},
    {"PersonListItem", "pattern", C::ready, "联系人选择与元数据"},
    {"ProjectListItem", "pattern", C::planned, "项目状态、成员和关联内容"},
    {"KnowledgeTree", "pattern", C::planned, "知识分类、移动和层级"},
    {"MemoryTable", "pattern", C::planned, "分类、来源、敏感项与批量导入导出"},
    {"ContactMergeReview", "workflow", C::planned, "OCR 字段确认与去重合并"},
};

// Rows of "resources-device", tally 3/0/4.
constexpr DsInventoryItem kItems21[] = {
    {"ConnectorTile", "pattern", C::ready, "连接状态与服务身份"},
    {"SkillMark / SkillAddMark", "pattern", C::ready, "技能身份和新建入口"},
    {"DeviceStatusCard / DeviceDisc", "pattern", C::ready, "设备、电量、同步和录音状态"},
    {"ResourceTree", "pattern", C::planned, "来源树、搜索范围和权限"},
    {"ConnectorPermissionMatrix", "workflow", C::planned, "OAuth 范围、账号和撤销"},
    {"DeviceFirmwareCard", "pattern", C::planned, "固件版本、进度和恢复"},
    {"SkillCatalogItem", "pattern", C::planned, "启用、依赖、模型和点数"},
};

// Rows of "settings", tally 3/0/4. The settings row is also listed in kItems15, so keep the two
// coverages in step.
constexpr DsInventoryItem kItems22[] = {
    {"SettingsGroup / SettingsRow", "pattern", C::ready, "设置分组、值、开关和动作"},
    {"SettingsDialogPortal", "pattern", C::ready, "设置内桌面弹窗挂载点（DesktopModalLayer + DesktopDialogPanel）"},
    {"CheckableSettingsRow", "pattern", C::ready, "带说明的范围选择"},
    {"AccountSecurityPanel", "workflow", C::planned, "登录方式、两步验证和设备管理"},
    {"PermissionMatrix", "workflow", C::planned, "系统权限、用途和跳转设置"},
    {"StorageUsage", "pattern", C::planned, "云空间分布、清理和扩容"},
    {"DangerZone", "workflow", C::planned, "注销、退出设备和冷静期"},
};

// Rows of "auth-onboarding", tally 3/1/2. The code entry field is also part of kItems08, and the
// review row of kItems15.
constexpr DsInventoryItem kItems23[] = {
    {"AuthBrandPanel / AuthMethodPanel", "pattern", C::ready, "认证品牌面与方式切换"},
    {"QrCodeSurface / OTPField", "component", C::ready, "扫码与验证码状态"},
    {"DesktopOnboardingLayout", "pattern", C::calibrating, "四步首次使用引导"},
    {"ReviewFieldRow", "pattern", C::ready, "AI 提取编辑与确认"},
    {"AuthRecoveryPanel", "workflow", C::planned, "验证码错误、申诉与服务失败"},
    {"PermissionExplainer", "workflow", C::planned, "授权用途、范围和撤销"},
};

// Rows of "share-billing", tally 2/0/4.
constexpr DsInventoryItem kItems24[] = {
    {"RecordingShareSettings", "workflow", C::ready, "分享内容、受众和有效期"},
    {"SubscriptionCard", "pattern", C::ready, "计划、权益和当前状态"},
    {"ShareComposer", "workflow", C::planned, "联系人、链接、邮件和权限"},
    {"ImportExportComposer", "workflow", C::planned, "格式、范围、敏感项和去重"},
    {"PlanComparisonTable", "pattern", C::planned, "计划比较、年付和区域价格"},
    {"BillingUsageCard", "pattern", C::planned, "用量、点数、发票和降级"},
};

// The overview has to stay first, because dsCategoryByKey falls back to index 0; its empty braces
// give it an empty span. Each number equals the row's index, and the suffix of its item array
// where it has one: "lists" is "14", sits at index 14 and views kItems14. Groups run in enum order
// without gaps: 00-05, 06-11, 12-16, 17-21 and 22-24. Keys have to be unique, since the lookup
// stops at the first match and would hide a second one.
const DsCategory kTaxonomy[] = {
    {"overview", "00", DsGroup::foundations, &S::devDsCatOverviewTitle, &S::devDsCatOverviewSubtitle, &S::devDsCatOverviewDescription,
     {}},
    {"colors", "01", DsGroup::foundations, &S::devDsCatColorsTitle, &S::devDsCatColorsSubtitle, &S::devDsCatColorsDescription,
     kItems01},
    {"typography", "02", DsGroup::foundations, &S::devDsCatTypographyTitle, &S::devDsCatTypographySubtitle, &S::devDsCatTypographyDescription,
     kItems02},
    {"metrics", "03", DsGroup::foundations, &S::devDsCatMetricsTitle, &S::devDsCatMetricsSubtitle, &S::devDsCatMetricsDescription,
     kItems03},
    {"icons", "04", DsGroup::foundations, &S::devDsCatIconsTitle, &S::devDsCatIconsSubtitle, &S::devDsCatIconsDescription,
     kItems04},
    {"controls", "05", DsGroup::foundations, &S::devDsCatControlsTitle, &S::devDsCatControlsSubtitle, &S::devDsCatControlsDescription,
     kItems05},
    {"layout", "06", DsGroup::interaction, &S::devDsCatLayoutTitle, &S::devDsCatLayoutSubtitle, &S::devDsCatLayoutDescription,
     kItems06},
    {"actions", "07", DsGroup::interaction, &S::devDsCatActionsTitle, &S::devDsCatActionsSubtitle, &S::devDsCatActionsDescription,
     kItems07},
    {"inputs", "08", DsGroup::interaction, &S::devDsCatInputsTitle, &S::devDsCatInputsSubtitle, &S::devDsCatInputsDescription,
     kItems08},
    {"selection", "09", DsGroup::interaction, &S::devDsCatSelectionTitle, &S::devDsCatSelectionSubtitle, &S::devDsCatSelectionDescription,
     kItems09},
    {"status", "10", DsGroup::interaction, &S::devDsCatStatusTitle, &S::devDsCatStatusSubtitle, &S::devDsCatStatusDescription,
     kItems10},
    {"overlays", "11", DsGroup::interaction, &S::devDsCatOverlaysTitle, &S::devDsCatOverlaysSubtitle, &S::devDsCatOverlaysDescription,
     kItems11},
    {"shell", "12", DsGroup::structure, &S::devDsCatShellTitle, &S::devDsCatShellSubtitle, &S::devDsCatShellDescription,
     kItems12},
    {"navigation", "13", DsGroup::structure, &S::devDsCatNavigationTitle, &S::devDsCatNavigationSubtitle, &S::devDsCatNavigationDescription,
     kItems13},
    {"lists", "14", DsGroup::structure, &S::devDsCatListsTitle, &S::devDsCatListsSubtitle, &S::devDsCatListsDescription,
     kItems14},
    {"detail", "15", DsGroup::structure, &S::devDsCatDetailTitle, &S::devDsCatDetailSubtitle, &S::devDsCatDetailDescription,
     kItems15},
    {"workspaces", "16", DsGroup::structure, &S::devDsCatWorkspacesTitle, &S::devDsCatWorkspacesSubtitle, &S::devDsCatWorkspacesDescription,
     kItems16},
    {"conversation", "17", DsGroup::capability, &S::devDsCatConversationTitle, &S::devDsCatConversationSubtitle, &S::devDsCatConversationDescription,
     kItems17},
    {"recording", "18", DsGroup::capability, &S::devDsCatRecordingTitle, &S::devDsCatRecordingSubtitle, &S::devDsCatRecordingDescription,
     kItems18},
    {"time-task", "19", DsGroup::capability, &S::devDsCatTimeTaskTitle, &S::devDsCatTimeTaskSubtitle, &S::devDsCatTimeTaskDescription,
     kItems19},
    {"knowledge-people", "20", DsGroup::capability, &S::devDsCatKnowledgePeopleTitle, &S::devDsCatKnowledgePeopleSubtitle, &S::devDsCatKnowledgePeopleDescription,
     kItems20},
    {"resources-device", "21", DsGroup::capability, &S::devDsCatResourcesDeviceTitle, &S::devDsCatResourcesDeviceSubtitle, &S::devDsCatResourcesDeviceDescription,
     kItems21},
    {"settings", "22", DsGroup::workflow, &S::devDsCatSettingsTitle, &S::devDsCatSettingsSubtitle, &S::devDsCatSettingsDescription,
     kItems22},
    {"auth-onboarding", "23", DsGroup::workflow, &S::devDsCatAuthOnboardingTitle, &S::devDsCatAuthOnboardingSubtitle, &S::devDsCatAuthOnboardingDescription,
     kItems23},
    {"share-billing", "24", DsGroup::workflow, &S::devDsCatShareBillingTitle, &S::devDsCatShareBillingSubtitle, &S::devDsCatShareBillingDescription,
     kItems24},
};

} // namespace

// The array converts to a span of its 25 elements. It views static storage, so callers may keep
// the span or references into it while the program runs.
std::span<const DsCategory> dsTaxonomy() { return kTaxonomy; }

// The result is always a valid reference into the table, so callers need no null check. A caller
// that has to tell an unknown key from the overview must compare the returned key with the one it
// passed.
const DsCategory &dsCategoryByKey(const QString &key)
{
    // A linear scan with a case-sensitive comparison: "colors" finds index 1, while "Colors"
    // matches nothing. Keys are read as Latin-1, so they should stay plain ASCII.
    const auto found = std::find_if(std::begin(kTaxonomy), std::end(kTaxonomy),
                                    [&key](const DsCategory &c) { return key == QLatin1String(c.key); });
    // The end iterator must not be dereferenced, so a failed search is caught here and gives the
    // overview.
    return found == std::end(kTaxonomy) ? kTaxonomy[0] : *found;
}

QString dsGroupLabel(DsGroup group, const S &s)
{
    // There is no default label, so compilers that check enum switches can warn when a new group
    // lacks a case.
    switch (group) {
    case DsGroup::foundations: return s.devDsGroupFoundations();
    case DsGroup::interaction: return s.devDsGroupInteraction();
    case DsGroup::structure: return s.devDsGroupStructure();
    case DsGroup::capability: return s.devDsGroupCapability();
    case DsGroup::workflow: return s.devDsGroupWorkflow();
    }
    // Reached only for a value outside the named groups, for example one cast from an integer; the
    // result is then a null QString.
    return {};
}

// Passes on the catalogue's text as it is. Nothing is upper-cased here, so the capitals have to be
// in the catalogue entries.
QString dsCoverageName(DsCoverage coverage, const S &s)
{
    switch (coverage) {
    case DsCoverage::ready: return s.devDsReady();
    case DsCoverage::calibrating: return s.devDsCalibrating();
    case DsCoverage::planned: return s.devDsPlanned();
    }
    // An out-of-range value gives a null QString here, whereas dsCoverageCounts would count it as
    // planned.
    return {};
}

// Counts the rows afresh on each call. The three counts add up to the number of items, because
// each row lands in exactly one branch.
DsCoverageCounts dsCoverageCounts(const DsCategory &category)
{
    // The members start at zero, so a category without items, such as the overview, gives 0/0/0.
    DsCoverageCounts counts;
    for (const DsInventoryItem &item : category.items) {
        // By index: anything past calibrating counts as planned.
        const int index = static_cast<int>(item.coverage);
        // The numbers rely on the order of DsCoverage: ready is 0 and calibrating is 1. Reordering
        // the enum, or inserting a state before planned, would shift the counts without a compile
        // error.
        if (index == 0)
            ++counts.ready;
        else if (index == 1)
            ++counts.calibrating;
        else
            ++counts.planned;
    }
    return counts;
}

} // namespace vexo
