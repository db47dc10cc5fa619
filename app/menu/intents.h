// Every command of the application as an intent: a small immutable value whose class names the
// command and whose fields carry its arguments. Actions are chosen by the exact class.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/geometry.h"
#include "toolkit/base/json.h"
#include "toolkit/widgets/actions.h"

namespace vellora {

// The text selection a markup intent applies to; defined by the document view.
struct TextSelectionDetails;

// The base of the application's intents. The short text is the class name unless an intent
// labels its trigger too; the text form used in logs is the short text.
class MyIntent : public ui::Intent {
public:
  // Pure, so each concrete intent has to name itself. The native menu sends this name to the host
  // and finds intents by comparing it, so it must stay the bare class name, without arguments or
  // labels. The overrides return string literals, which stay valid for the whole run.
  virtual const char* className() const = 0;
  // The place to add a label for logs; className is left alone, since lookups compare it.
  virtual std::string shortText() const { return className(); }
  // Because this can include a label, intentClassName asks className instead of using this text.
  std::string toString() const override { return shortText(); }
};
using MyIntentRef = std::shared_ptr<const MyIntent>;

// Switches an annotation tool, or marks up `details` when given.
class AnnotateIntent : public MyIntent {
public:
  // The default argument lets one constructor serve both uses: no details switches the tool,
  // details mark up that selection.
  explicit AnnotateIntent(std::shared_ptr<const TextSelectionDetails> details = nullptr) : details(std::move(details)) {}
  // Shared and read-only, so the intent keeps the details alive for as long as it exists. A
  // shared_ptr can be held and copied while the struct is only declared, which is all this header
  // does.
  const std::shared_ptr<const TextSelectionDetails> details;
};

// Still abstract, as it defines no className. It gives the content editing intents a common base
// that one dynamic_cast can test for.
class EditContentIntent : public MyIntent {};

// The intents without fields, by family.
#define VELLORA_FIELDLESS_INTENTS(X)                                                                           \
  X(DocumentNewEmptyIntent) X(DocumentNewFromImagesIntent) X(DocumentNewFromFileIntent)                        \
  X(DocumentNewFromClipboardIntent) X(DocumentSaveIntent) X(DocumentSaveAsIntent) X(ExportImagesIntent)        \
  X(CompressIntent) X(ChangePasswordIntent) X(DocumentShowPropertiesIntent) X(PrintIntent)                     \
  X(TabNewIntent) X(TabCloseIntent) X(TabNextIntent) X(TabPrevIntent) X(WindowCloseIntent)                     \
  X(WindowCloseAllIntent) X(WindowMinimizeIntent) X(WindowSystemMenuIntent) X(WindowZoomIntent)                \
  X(UndoIntent) X(RedoIntent) X(CutIntent) X(CopyIntent) X(PasteIntent) X(SelectAllIntent) X(DeleteIntent)     \
  X(EditIntent) X(OutlineItemAddIntent) X(FindIntent) X(FindNextIntent) X(FindPrevIntent)                      \
  X(ViewSinglePageIntent) X(ViewTwoPagesIntent) X(SidebarOutlineIntent) X(SidebarThumbsIntent)                 \
  X(SidebarAnnotationsIntent) X(SidebarNoneIntent) X(ViewZoom100Intent) X(ViewZoom75Intent)                    \
  X(ViewZoom200Intent) X(ViewZoomFitWidthIntent) X(ViewZoomFitPageIntent) X(ViewZoomInIntent)                  \
  X(ViewZoomOutIntent) X(ViewThemeModeLightIntent) X(ViewThemeModeDarkIntent) X(ViewThemeModeSystemIntent)     \
  X(ViewToggleTitlebarIntent) X(ViewToggleFullScreenIntent) X(ToolToggleOrganizerIntent) X(ToolMergeIntent)    \
  X(ToolSplitIntent) X(ToolBatchCompressIntent) X(ToolBatchChangePasswordIntent) X(ToolBatchConvertIntent)     \
  X(ToolBatchSignIntent) X(PageNextIntent) X(PagePrevIntent) X(PageUpIntent) X(PageDownIntent)                 \
  X(PageFirstIntent) X(PageLastIntent) X(PageBackIntent) X(PageForwardIntent) X(PageChooseToJumpIntent)        \
  X(PrefsIntent) X(AboutIntent) X(CheckUpdatesIntent) X(HelpCenterIntent) X(HelpGetStartedIntent)              \
  X(HelpPrivacyPolicyIntent) X(HelpTermsOfServiceIntent) X(HelpFeedbackIntent) X(HelpRateIntent)               \
  X(DraggingExitedIntent) X(DebugIntent) X(DebugPrintInternalStatesIntent) X(DebugThrowExceptionIntent)        \
  X(DebugCrashIntent)

// Each of these can carry a text selection. A name added here becomes a class through the
// expansion below, with no other declaration needed.
#define VELLORA_ANNOTATE_INTENTS(X)                                                                            \
  X(AnnotateHighlightIntent) X(AnnotateUnderlineIntent) X(AnnotateStrikeoutIntent) X(AnnotateTextIntent)       \
  X(AnnotatePenIntent) X(AnnotateEraserIntent) X(AnnotateNoteIntent) X(AnnotateStampIntent)                    \
  X(AnnotateSignatureIntent) X(AnnotateRectangleIntent) X(AnnotateOvalIntent) X(AnnotateLineIntent)            \
  X(AnnotateArrowIntent)

// These derive from EditContentIntent and take no arguments.
#define VELLORA_EDIT_CONTENT_INTENTS(X) \
  X(EditContentTextIntent) X(EditContentImageIntent) X(EditContentLinkIntent) X(EditContentRedactIntent)

// The # operator turns the name into text: X(UndoIntent) declares class UndoIntent, whose
// className returns "UndoIntent". Class and name therefore cannot drift apart, and renaming an
// entry also changes the name the host receives.
#define VELLORA_DECLARE_FIELDLESS_INTENT(Name)                   \
  class Name final : public MyIntent {                           \
  public:                                                        \
    const char* className() const override { return #Name; }     \
  };
// The using line brings in the base constructor, so a tool intent can be built with details as
// well as without. Without it the class could only be built with no arguments.
#define VELLORA_DECLARE_ANNOTATE_INTENT(Name)                    \
  class Name final : public AnnotateIntent {                     \
  public:                                                        \
    using AnnotateIntent::AnnotateIntent;                        \
    const char* className() const override { return #Name; }     \
  };
// Differs from the fieldless form only in its base class.
#define VELLORA_DECLARE_EDIT_CONTENT_INTENT(Name)                \
  class Name final : public EditContentIntent {                  \
  public:                                                        \
    const char* className() const override { return #Name; }     \
  };

// Each list is expanded once with the macro for its family. The three helper macros are undefined
// afterwards, but the lists stay defined, so an including file can expand them with a macro of its
// own, for example to handle every fieldless intent.
VELLORA_FIELDLESS_INTENTS(VELLORA_DECLARE_FIELDLESS_INTENT)
VELLORA_ANNOTATE_INTENTS(VELLORA_DECLARE_ANNOTATE_INTENT)
VELLORA_EDIT_CONTENT_INTENTS(VELLORA_DECLARE_EDIT_CONTENT_INTENT)

#undef VELLORA_DECLARE_FIELDLESS_INTENT
#undef VELLORA_DECLARE_ANNOTATE_INTENT
#undef VELLORA_DECLARE_EDIT_CONTENT_INTENT

// The intents with fields.

// `source` only labels the trigger in logs and trace events.
class DocumentOpenIntent final : public MyIntent {
public:
  // Both arguments are taken by value and moved in, so a caller can hand over a temporary list
  // without a copy.
  DocumentOpenIntent(std::vector<std::string> urls, std::string source) : urls(std::move(urls)), source(std::move(source)) {}
  const char* className() const override { return "DocumentOpenIntent"; }
  // With source "menu" this reads "DocumentOpenIntent ( menu )", while className stays
  // "DocumentOpenIntent".
  std::string shortText() const override { return std::string(className()) + " ( " + source + " )"; }
  // Const, like the fields of the other intents: an action that wants to change the list has to
  // copy it.
  const std::vector<std::string> urls;
  const std::string source;
};

class DocumentChooseFilesIntent final : public MyIntent {
public:
  explicit DocumentChooseFilesIntent(std::string source) : source(std::move(source)) {}
  const char* className() const override { return "DocumentChooseFilesIntent"; }
  std::string shortText() const override { return std::string(className()) + " ( " + source + " )"; }
  // Only goes into the short text, as with DocumentOpenIntent; two triggers with different sources
  // are still the same command.
  const std::string source;
};

// `inputs`: maps {"format", "url"} or clipboard items; empty asks for an empty document.
class DocumentNewIntent final : public MyIntent {
public:
  // Explicit, so that a bare JSON value does not silently turn into an intent.
  explicit DocumentNewIntent(ui::Json inputs) : inputs(std::move(inputs)) {}
  const char* className() const override { return "DocumentNewIntent"; }
  const ui::Json inputs;
};

// `position` in window coordinates.
class DraggingEnteredIntent final : public MyIntent {
public:
  explicit DraggingEnteredIntent(Offset position) : position(position) {}
  const char* className() const override { return "DraggingEnteredIntent"; }
  const Offset position;
};

// Has the same field as DraggingEnteredIntent but is a class of its own, because actions are
// looked up by exact class. The end of a drag, DraggingExitedIntent, carries no position and is in
// the fieldless list.
class DraggingUpdatedIntent final : public MyIntent {
public:
  explicit DraggingUpdatedIntent(Offset position) : position(position) {}
  const char* className() const override { return "DraggingUpdatedIntent"; }
  const Offset position;
};

// Carries the dropped files but no position; an action that needs the drop point has to remember
// it from an earlier dragging intent.
class PerformDragOperationIntent final : public MyIntent {
public:
  explicit PerformDragOperationIntent(std::vector<std::string> urls) : urls(std::move(urls)) {}
  const char* className() const override { return "PerformDragOperationIntent"; }
  const std::vector<std::string> urls;
};

class DictionaryLookUpIntent final : public MyIntent {
public:
  // The members are initialised in the order they are declared, which this list follows.
  DictionaryLookUpIntent(std::string text, Offset position, double fontSize)
      : text(std::move(text)), position(position), fontSize(fontSize) {}
  const char* className() const override { return "DictionaryLookUpIntent"; }
  const std::string text;
  const Offset position;
  const double fontSize;
};

class SearchWithGoogleIntent final : public MyIntent {
public:
  explicit SearchWithGoogleIntent(std::string query) : query(std::move(query)) {}
  const char* className() const override { return "SearchWithGoogleIntent"; }
  // Held as given; no URL escaping is applied here.
  const std::string query;
};

class ShowContextMenuIntent final : public MyIntent {
public:
  explicit ShowContextMenuIntent(Offset position) : position(position) {}
  const char* className() const override { return "ShowContextMenuIntent"; }
  const Offset position;
};

// Without `path`, the current document's file.
class DocumentShowInFinderIntent final : public MyIntent {
public:
  // An empty string still counts as a given path; only nullopt selects the current document.
  explicit DocumentShowInFinderIntent(std::optional<std::string> path = std::nullopt) : path(std::move(path)) {}
  const char* className() const override { return "DocumentShowInFinderIntent"; }
  const std::optional<std::string> path;
};

// `tab`: the tab the menu was opened on, as the tab model hands it out.
class TabCloseOtherTabsIntent final : public MyIntent {
public:
  // std::any keeps the tab model's type out of this header. A reader has to any_cast to exactly
  // the type that was stored: a mismatch throws, or gives null with the pointer form.
  explicit TabCloseOtherTabsIntent(std::any tab) : tab(std::move(tab)) {}
  const char* className() const override { return "TabCloseOtherTabsIntent"; }
  const std::any tab;
};

// Holds the same kind of value as TabCloseOtherTabsIntent and follows the same cast rule; only the
// class tells the two commands apart.
class TabCloseRightTabsIntent final : public MyIntent {
public:
  explicit TabCloseRightTabsIntent(std::any tab) : tab(std::move(tab)) {}
  const char* className() const override { return "TabCloseRightTabsIntent"; }
  const std::any tab;
};

// The class name of any intent: an application intent's own, else the toolkit's.
std::string intentClassName(const ui::Intent& intent);

}  // namespace vellora
