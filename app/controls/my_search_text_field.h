// The rounded search field of the window's title bar: a prefix (the search icon), the text field,
// and a clear button shown by a mode that looks at the text (never at the focus).
#pragma once

#include <functional>
#include <string>

#include "toolkit/painting/color.h"
#include "toolkit/painting/text_style.h"
#include "toolkit/widgets/editable_text.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

// When the clear button is shown.
enum class OverlayVisibilityMode {
  never,
  editing,     // while there is text
  notEditing,  // while there is none
  always,
};

struct MySearchTextFieldProps {
  ui::TextEditingController* controller = nullptr;  // required; not owned
  ui::TextStyle style;
  std::string placeholder;
  ui::TextStyle placeholderStyle;
  ui::Color backgroundColor;
  ui::WidgetRef prefix;
  OverlayVisibilityMode suffixMode = OverlayVisibilityMode::editing;
  std::function<void()> onSuffixTap;
  ui::FocusNode* focusNode = nullptr;  // not owned
  bool autofocus = false;
  std::function<void()> onTap;
  // Return in the field, with its text.
  std::function<void(const std::string& text)> onSubmitted;
  bool enabled = true;
  ui::Key key;
};

class MySearchTextField final : public ui::StatefulWidget {
public:
  explicit MySearchTextField(MySearchTextFieldProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const MySearchTextFieldProps props;
  std::unique_ptr<ui::StateBase> createState() const override;

  // The clear button, found by this key.
  static const ui::Key clearButtonKey;
};

class MySearchTextFieldState final : public ui::State<MySearchTextField> {
public:
  bool suffixShown() const { return _suffixShown; }

protected:
  void initState() override;
  void didUpdateWidget(const MySearchTextField& old) override;
  void dispose() override;
  ui::WidgetRef build(ui::BuildContext& context) override;

private:
  bool _wantSuffix() const;
  void _onTextChanged();

  bool _suffixShown = false;
  static constexpr double _radius = 9;
};

}  // namespace vellora
