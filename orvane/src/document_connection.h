// A document connection (type 0): opens one PDF file with its password exchange, lays its pages
// out, renders frames of what the module shows, draws thumbnails and saves.
#pragma once

#include "connection.h"
#include "layout.h"
#include "mupdf.h"
#include "renderer.h"

#include <optional>
#include <vector>

namespace orvane {

class DocumentConnection : public Connection {
 public:
  DocumentConnection(std::shared_ptr<EngineServices> services, uint64_t id, ClientBlock* block, std::string params);

 protected:
  void opened() override;
  bool handle(const std::string& name, const Json& message) override;
  bool makesFrameStale(const std::string& name) const override;
  bool hasIdleWork() const override;
  void idleWork() override;
  void closing() override;

 private:
  enum class State { Loading, AwaitingPassword, Loaded, Failed };

  void open();
  void fail(int code, const std::string& error);
  bool authenticate(const std::string& password);
  void finishLoading();
  void layOut();
  void sendDimensions();
  void setDirty(bool dirty);
  void requireLoaded() const;

  void applyBrightness(const Json& message);
  void applyViewport(const Json& viewport);
  void onPasswordComplete(const Json& message);
  void onDidChangeView(const Json& message);
  void onSetTwoUpView(bool twoUp);
  void onLifeCycle(const Json& message);
  void onSave(const Json& message);
  void onSetPassword(const Json& message);
  void onThumbLoad(const Json& message);

  const std::string _params;
  State _state = State::Loading;
  std::string _url;
  std::string _password;
  // Once the module sets a password, every later save writes with it ("" removes protection).
  std::optional<std::string> _newPassword;

  Document _document;
  std::unique_ptr<Renderer> _renderer;
  int64_t _documentId = 0;
  std::vector<std::pair<double, double>> _pointSizes;
  std::vector<int64_t> _pageIds;
  PageLayout _layout;
  bool _twoUp = false;
  bool _dirty = false;

  Appearance _appearance;
  ViewState _view;
  bool _renderPending = false;
};

}  // namespace orvane
