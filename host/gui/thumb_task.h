// A thumbnail job and the window that asks for it. The worker that runs jobs is ThumbService.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/gui/weak_ptr.h"

namespace gui {

class ThumbTask;

// The text of a "RE:/Thumb.Load" answer: "_success": false and "_error" when `error` is not empty.
std::string ThumbLoadAnswer(std::int32_t request_id, double seconds, const std::string& error);

class ThumbTaskProvider {
public:
  virtual ~ThumbTaskProvider() = default;
  // Opens the document at `url`; null when it cannot be opened.
  virtual std::unique_ptr<ThumbTask> CreateThumbTask(const std::string& url, const std::string& password) = 0;
  // The finished answer ("RE:/Thumb.Load"); main thread only.
  virtual void OnThumbTaskFinished(const std::string& message) = 0;
};

class ThumbTask {
public:
  virtual ~ThumbTask() = default;
  // Draws, encodes and writes the page; runs on the worker thread.
  virtual void RunOnBackgroundThread() = 0;

  std::int32_t request_id = 0;
  std::uint64_t page_index = 0;
  double width = 0;
  double height = 0;
  bool dark = false;
  float dark_exclusion_value = 0.16f;
  std::string output_path;
  double seconds = 0;
  // Why no file was written; empty when it was.
  std::string error;
  WeakPtr<ThumbTaskProvider> provider;
};

}  // namespace gui
