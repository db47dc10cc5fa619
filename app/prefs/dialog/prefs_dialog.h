// The preferences dialog: the author given to new annotations, the interface's language and the
// start-up, saving and tab-bar switches. Every control stores its preference at once, except the
// author, which is stored by Enter or Done.
#pragma once

#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class PrefsDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 400;
  static constexpr double kHeight = 480;
  static constexpr double kMargin = 32;

  PrefsDialog() = default;
  std::unique_ptr<ui::StateBase> createState() const override;

  // The controls, found by these keys.
  static const ui::Key authorFieldKey;
  static const ui::Key languageKey;
  static const ui::Key startupWithLastWindowsKey;
  static const ui::Key saveWithoutPromptKey;
  static const ui::Key alwaysShowTabsKey;
  static const ui::Key doneKey;
};

// Opens the dialog over the window's navigator; completes when it closes (at once when the window
// has no navigator).
ui::Future<void> showPrefsDialog();

}  // namespace vellora
