// The dialog that sets, changes or removes the open document's password: the new password typed
// twice, applied by the engine, the document saved in place and reopened in the same tab. A
// password the engine refuses, or a save that did not happen, keeps the dialog and the tab.
#pragma once

#include <memory>

#include "toolkit/base/future.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

class Workspace;

struct ChangePasswordDialogProps {
  std::shared_ptr<Workspace> workspace;
  ui::Key key;
};

class ChangePasswordDialog final : public ui::StatefulWidget {
public:
  static constexpr double kWidth = 460;
  static constexpr double kHeight = 300;
  static const ui::Key titleKey;
  static const ui::Key progressKey;

  explicit ChangePasswordDialog(ChangePasswordDialogProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ChangePasswordDialogProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Shows the dialog over the navigator of `context` when it is still mounted; done once shown.
ui::Future<void> showChangePasswordDialog(const ui::BuildContext& context, Workspace& workspace);
// The same over the window's root view; nothing while the window has none.
ui::Future<void> showChangePasswordDialog(Workspace& workspace);

}  // namespace vellora
