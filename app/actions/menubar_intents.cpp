/*
 * Holds two descriptions that must agree: the table of intents by class name, and the menus that
 * refer to those names. describeMenus builds the menus from short entry lists, and menuOf turns
 * each entry into an item by looking its intent up through the shell's copy of the table. The
 * shell makes that copy on first use by calling makeMenubarIntents. The same lookup serves host
 * messages, so a menu item and a message with the same name lead to the same intent object.
 */
#include "app/actions/menubar_intents.h"

#include "app/menu/intents.h"
#include "app/actions/shell_state.h"
#include "app/l10n/app_localizations.h"

namespace vellora {
namespace {

// A menu entry of the table's intent for `name`, titled by the text of `labelKey`.
struct EntrySpec {
  const char* intent;  // null: a divider
  // Key into the localizations. It differs between menus for the same intent: ToolMergeIntent is
  // "mergeFiles" under "file" and "toolMerge" under "tools".
  const char* labelKey;
};

// Items come out in the order of `entries`. `l10n` may be null, and then the key itself serves as
// the label, so {"UndoIntent", "undo"} gives an item labelled "undo".
NativeMenuData menuOf(const char* strId, std::initializer_list<EntrySpec> entries, const AppLocalizations* l10n) {
  NativeMenuData menu{.strId = strId};
  for (const EntrySpec& entry : entries) {
    // Must come before the label is built, since a divider's label key is null too and cannot be
    // made into a string.
    if (!entry.intent) {
      menu.items.push_back(NativeMenuItemData::divider());
      continue;
    }
    // A name that is not in the table is not reported here: the item is still added, with a null
    // intent. When adding an entry, add its class to makeMenubarIntents as well.
    menu.items.push_back({.label = l10n ? std::string(l10n->getString(entry.labelKey)) : entry.labelKey,
                          .intent = findMenubarIntent(entry.intent)});
  }
  return menu;
}

// Lets the lists below name a divider like any other entry; menuOf recognises it by the null
// intent.
constexpr EntrySpec kDivider{nullptr, nullptr};

// Builds the whole tree anew at each call, so the labels follow the `l10n` given, while the
// intents stay the shared ones. An intent may stand in several menus: CompressIntent is in both
// "file" and "tools", as one object under two labels.
std::vector<NativeMenuData> describeMenus(const AppLocalizations* l10n) {
  // Built apart from the view menu because an EntrySpec can only describe a plain item or a
  // divider, not a submenu.
  NativeMenuData themes = menuOf("theme",
                                 {{"ViewThemeModeLightIntent", "themeLight"},
                                  {"ViewThemeModeDarkIntent", "themeDark"},
                                  {"ViewThemeModeSystemIntent", "themeSystem"}},
                                 l10n);
  // The list gives the first 14 items, ending in a divider; the theme submenu and the title bar
  // entry are appended after it as items 15 and 16. An entry meant to come after the submenu
  // therefore has to be appended below, not added to this list.
  NativeMenuData view = menuOf("view",
                               {{"ViewSinglePageIntent", "singlePage"},
                                {"ViewTwoPagesIntent", "twoPages"},
                                kDivider,
                                {"SidebarOutlineIntent", "viewSidebarOutline"},
                                {"SidebarThumbsIntent", "viewSidebarThumbs"},
                                {"SidebarAnnotationsIntent", "viewSidebarAnnotationSummary"},
                                {"SidebarNoneIntent", "viewNoSidebar"},
                                kDivider,
                                {"ViewZoom100Intent", "zoom100"},
                                {"ViewZoomFitWidthIntent", "zoomtoFitWidth"},
                                {"ViewZoomFitPageIntent", "zoomtoFitPage"},
                                {"ViewZoomInIntent", "zoomIn"},
                                {"ViewZoomOutIntent", "zoomOut"},
                                kDivider},
                               l10n);
  // Moves the theme menu into a shared, constant object, so `themes` must not be read after this.
  // The item itself gets no label or intent here; the submenu carries the identifier "theme".
  view.items.push_back({.submenu = std::make_shared<const NativeMenuData>(std::move(themes))});
  // Written out by hand because it follows the submenu; the label follows the same rule as in
  // menuOf, with the key standing in when `l10n` is null.
  view.items.push_back({.label = l10n ? std::string(l10n->getString("toggleTitlebar")) : "toggleTitlebar",
                        .intent = findMenubarIntent("ViewToggleTitlebarIntent")});

  // The host puts its New Window entry in place of the divider after the four new-document entries.
  return {
      menuOf("file",
             {{"DocumentNewEmptyIntent", "documentNewEmpty"},
              {"DocumentNewFromImagesIntent", "documentNewFromImages"},
              {"DocumentNewFromFileIntent", "documentNewFromFile"},
              {"DocumentNewFromClipboardIntent", "documentNewFromClipboard"},
              kDivider,
              {"TabNewIntent", "tabNew"},
              {"DocumentChooseFilesIntent", "documentOpen"},
              {"ToolMergeIntent", "mergeFiles"},
              kDivider,
              {"TabCloseIntent", "tabClose"},
              {"WindowCloseIntent", "windowClose"},
              {"WindowCloseAllIntent", "windowCloseAll"},
              {"DocumentSaveIntent", "save"},
              {"DocumentSaveAsIntent", "saveAs"},
              kDivider,
              {"ExportImagesIntent", "exportImages"},
              {"CompressIntent", "fileMenuCompress"},
              {"ChangePasswordIntent", "security"},
              kDivider,
              {"DocumentShowInFinderIntent", "documentShowInFolder"},
              {"DocumentShowPropertiesIntent", "documentShowProperties"},
              kDivider,
              {"PrintIntent", "print"}},
             l10n),
      menuOf("edit",
             {{"UndoIntent", "undo"},
              {"RedoIntent", "redo"},
              kDivider,
              {"CutIntent", "cut"},
              {"CopyIntent", "copy"},
              {"PasteIntent", "paste"},
              {"SelectAllIntent", "selectAll"},
              kDivider,
              {"OutlineItemAddIntent", "addOutlineItem"},
              {"FindIntent", "find"}},
             l10n),
      std::move(view),
      menuOf("annotate",
             {{"AnnotateHighlightIntent", "annotationHighlight"},
              {"AnnotateUnderlineIntent", "annotationUnderline"},
              {"AnnotateStrikeoutIntent", "annotationStrikeout"},
              kDivider,
              {"AnnotateTextIntent", "annotationText"},
              {"AnnotatePenIntent", "annotationPen"},
              {"AnnotateEraserIntent", "annotationEraser"},
              {"AnnotateNoteIntent", "annotationNote"},
              {"AnnotateStampIntent", "annotationStamp"},
              {"AnnotateSignatureIntent", "annotationSignature"},
              kDivider,
              {"AnnotateRectangleIntent", "annotationRectangle"},
              {"AnnotateOvalIntent", "annotationOval"},
              {"AnnotateLineIntent", "annotationLine"},
              {"AnnotateArrowIntent", "annotationArrow"}},
             l10n),
      menuOf("editPDF",
             {{"EditContentTextIntent", "editPara"},
              {"EditContentImageIntent", "editImage"},
              {"EditContentLinkIntent", "editLink"},
              {"EditContentRedactIntent", "editRedact"},
              kDivider,
              {"ToolToggleOrganizerIntent", "toolOrganizer"}},
             l10n),
      menuOf("tools",
             {{"ToolMergeIntent", "toolMerge"},
              {"ToolSplitIntent", "toolSplit"},
              {"CompressIntent", "toolCompress"},
              {"ChangePasswordIntent", "toolChangePassword"},
              kDivider,
              {"ToolBatchCompressIntent", "batchToolCompress"},
              {"ToolBatchChangePasswordIntent", "batchToolChangePassword"}},
             l10n),
      menuOf("go",
             {{"PagePrevIntent", "pagePrev"},
              {"PageNextIntent", "pageNext"},
              {"PageUpIntent", "pageUp"},
              {"PageDownIntent", "pageDown"},
              {"PageFirstIntent", "pageFirst"},
              {"PageLastIntent", "pageLast"},
              kDivider,
              {"PageBackIntent", "pageBackTo"},
              {"PageForwardIntent", "pageForwardTo"},
              {"PageChooseToJumpIntent", "pageGoto"}},
             l10n),
      // No store to rate the application in here, so no entry for it.
      menuOf("help",
             {{"HelpCenterIntent", "helpCenter"},
              {"HelpGetStartedIntent", "getStarted"},
              kDivider,
              {"HelpFeedbackIntent", "sendFeedback"},
              kDivider,
              {"HelpPrivacyPolicyIntent", "privacyPolicy"},
              {"HelpTermsOfServiceIntent", "termsOfService"}},
             l10n),
  };
}

}  // namespace

// Fills the table with one intent per class, keyed by what intentClassName returns for it. It must
// not call findMenubarIntent: the shell's map is still empty while this runs, so the lookup would
// start this function again without end. An intent needs no menu entry to be here: HelpRateIntent
// can be resolved by name though the help menu leaves it out.
std::map<std::string, ui::IntentRef> makeMenubarIntents() {
  std::map<std::string, ui::IntentRef> table;
  // The key can still be read from *intent because std::move is only a cast; the pointer is
  // emptied inside the assignment, once the key's slot exists. A second intent with the same key
  // replaces the first.
  const auto add = [&](ui::IntentRef intent) { table[intentClassName(*intent)] = std::move(intent); };
// A macro rather than a function, so that it can be handed to the two list macros below, which
// apply it to their own intent classes. It suits classes that need no constructor argument;
// DocumentChooseFilesIntent takes "Menubar" and is added directly.
#define VELLORA_MENUBAR_INTENT(Name) add(std::make_shared<Name>());
  // The order of these lines does not show anywhere, as the map sorts by name; the order within
  // the menus comes from describeMenus.
  VELLORA_MENUBAR_INTENT(DocumentNewEmptyIntent)
  VELLORA_MENUBAR_INTENT(DocumentNewFromImagesIntent)
  VELLORA_MENUBAR_INTENT(DocumentNewFromFileIntent)
  VELLORA_MENUBAR_INTENT(DocumentNewFromClipboardIntent)
  VELLORA_MENUBAR_INTENT(TabNewIntent)
  add(std::make_shared<DocumentChooseFilesIntent>("Menubar"));
  VELLORA_MENUBAR_INTENT(WindowCloseIntent)
  VELLORA_MENUBAR_INTENT(WindowCloseAllIntent)
  VELLORA_MENUBAR_INTENT(TabCloseIntent)
  VELLORA_MENUBAR_INTENT(DocumentSaveIntent)
  VELLORA_MENUBAR_INTENT(DocumentSaveAsIntent)
  VELLORA_MENUBAR_INTENT(ExportImagesIntent)
  add(std::make_shared<DocumentShowInFinderIntent>());
  VELLORA_MENUBAR_INTENT(DocumentShowPropertiesIntent)
  VELLORA_MENUBAR_INTENT(PrintIntent)
  VELLORA_MENUBAR_INTENT(UndoIntent)
  VELLORA_MENUBAR_INTENT(RedoIntent)
  VELLORA_MENUBAR_INTENT(CutIntent)
  VELLORA_MENUBAR_INTENT(CopyIntent)
  VELLORA_MENUBAR_INTENT(PasteIntent)
  VELLORA_MENUBAR_INTENT(SelectAllIntent)
  VELLORA_MENUBAR_INTENT(OutlineItemAddIntent)
  VELLORA_MENUBAR_INTENT(FindIntent)
  VELLORA_MENUBAR_INTENT(ViewSinglePageIntent)
  VELLORA_MENUBAR_INTENT(ViewTwoPagesIntent)
  VELLORA_MENUBAR_INTENT(SidebarOutlineIntent)
  VELLORA_MENUBAR_INTENT(SidebarThumbsIntent)
  VELLORA_MENUBAR_INTENT(SidebarAnnotationsIntent)
  VELLORA_MENUBAR_INTENT(SidebarNoneIntent)
  VELLORA_MENUBAR_INTENT(ViewZoom100Intent)
  VELLORA_MENUBAR_INTENT(ViewZoomFitWidthIntent)
  VELLORA_MENUBAR_INTENT(ViewZoomFitPageIntent)
  VELLORA_MENUBAR_INTENT(ViewZoomInIntent)
  VELLORA_MENUBAR_INTENT(ViewZoomOutIntent)
  VELLORA_MENUBAR_INTENT(ViewThemeModeLightIntent)
  VELLORA_MENUBAR_INTENT(ViewThemeModeDarkIntent)
  VELLORA_MENUBAR_INTENT(ViewThemeModeSystemIntent)
  VELLORA_MENUBAR_INTENT(ViewToggleTitlebarIntent)
  VELLORA_ANNOTATE_INTENTS(VELLORA_MENUBAR_INTENT)
  VELLORA_EDIT_CONTENT_INTENTS(VELLORA_MENUBAR_INTENT)
  VELLORA_MENUBAR_INTENT(ToolToggleOrganizerIntent)
  // Written among the file commands and again among the tools; the later one stays.
  VELLORA_MENUBAR_INTENT(CompressIntent)
  VELLORA_MENUBAR_INTENT(ChangePasswordIntent)
  VELLORA_MENUBAR_INTENT(ToolMergeIntent)
  VELLORA_MENUBAR_INTENT(ToolSplitIntent)
  VELLORA_MENUBAR_INTENT(ToolBatchCompressIntent)
  VELLORA_MENUBAR_INTENT(ToolBatchChangePasswordIntent)
  VELLORA_MENUBAR_INTENT(PagePrevIntent)
  VELLORA_MENUBAR_INTENT(PageNextIntent)
  VELLORA_MENUBAR_INTENT(PageUpIntent)
  VELLORA_MENUBAR_INTENT(PageDownIntent)
  VELLORA_MENUBAR_INTENT(PageFirstIntent)
  VELLORA_MENUBAR_INTENT(PageLastIntent)
  VELLORA_MENUBAR_INTENT(PageBackIntent)
  VELLORA_MENUBAR_INTENT(PageForwardIntent)
  VELLORA_MENUBAR_INTENT(PageChooseToJumpIntent)
  VELLORA_MENUBAR_INTENT(HelpPrivacyPolicyIntent)
  VELLORA_MENUBAR_INTENT(HelpTermsOfServiceIntent)
  VELLORA_MENUBAR_INTENT(HelpCenterIntent)
  VELLORA_MENUBAR_INTENT(HelpGetStartedIntent)
  VELLORA_MENUBAR_INTENT(HelpFeedbackIntent)
  VELLORA_MENUBAR_INTENT(HelpRateIntent)
#undef VELLORA_MENUBAR_INTENT
  return table;
}

// Needs a running instance, whose shell makes the table at the first lookup. The name must match
// whole and by case. Every call with the same name returns the same object, so these intents
// cannot carry data of a single invocation.
ui::IntentRef findMenubarIntent(const std::string& name) {
  const auto& table = shellState().menubarIntents();
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

// Without localizations the labels are the bare keys, such as "selectAll", while structure and
// intents equal those of the packed menus.
std::vector<NativeMenuData> menubarMenus() { return describeMenus(nullptr); }

// Nothing is cached, so after a change of language another call with the new localizations gives
// the new labels. The array keeps the order of describeMenus.
ui::Json packMenubarMenus(const AppLocalizations* localizations) {
  ui::Json menus = ui::Json::array();
  for (const NativeMenuData& menu : describeMenus(localizations)) menus.push_back(packMenu(menu, localizations));
  return menus;
}

}  // namespace vellora
