// What an editor opens: a file (path and password) or the inputs of a new document.
#pragma once

#include <optional>
#include <string>

#include "app/base/uri.h"
#include "toolkit/base/json.h"

namespace vellora {

struct DocumentInitialParams {
  std::optional<URI> uri;
  std::optional<ui::Json> newDocumentInput;

  static DocumentInitialParams file(URI uri) { return {std::move(uri), std::nullopt}; }
  static DocumentInitialParams newDocument(ui::Json inputs) { return {std::nullopt, std::move(inputs)}; }

  // For logs: the path (never the password), else the inputs, else "<empty>".
  std::string toString() const {
    if (uri) return uri->toString();
    if (newDocumentInput) return newDocumentInput->toDisplayString();
    return "<empty>";
  }
};

}  // namespace vellora
