// The root view of a window: joins themes, languages, shortcuts, actions and the window's state
// into one application view over the top band and the tab contents, with the drop target while
// files are dragged over the window. Also tells the host the title bar's layout direction.
#pragma once

#include <vector>

#include "app/l10n/locale.h"
#include "app/l10n/localizations_widget.h"
#include "app/main/root_view_parts.h"
#include "toolkit/widgets/framework.h"

namespace vellora {

struct ApplicationWidgetProps {
  RootViewParts parts;
  ui::Key key;
};

class ApplicationWidget final : public ui::StatefulWidget {
public:
  explicit ApplicationWidget(ApplicationWidgetProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const ApplicationWidgetProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

// Shows `child` unchanged and tells the host whenever the ambient text direction differs from
// the one it was told last.
struct TitlebarDirectionProps {
  ui::WidgetRef child;
  ui::Key key;
};
class TitlebarDirection final : public ui::StatefulWidget {
public:
  explicit TitlebarDirection(TitlebarDirectionProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  const TitlebarDirectionProps props;
  std::unique_ptr<ui::StateBase> createState() const override;
};

}  // namespace vellora
