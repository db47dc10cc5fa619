// A page thumbnail as the views show it, apart from the tiles that draw it.
#pragma once

#include <string>

#include "toolkit/base/change_notifier.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/painting/image.h"

namespace vellora {

// What a tile needs of a page thumbnail; the thumbnail service's thumbnails implement it. It
// notifies when its picture or its loading state changes.
class ThumbnailSource : public ui::ChangeNotifier {
public:
  // -1 for the blank placeholder page.
  virtual int pageIndex() const = 0;
  virtual ui::Size size() const = 0;
  // Null until loaded.
  virtual ui::Image image() const = 0;
  virtual bool isDark() const = 0;
  // Rendered for a dark window or a light one; a change loads it again.
  virtual void setIsDark(bool dark) = 0;
  // For the log.
  virtual std::string describe() const = 0;
};

}  // namespace vellora
