/*
 * Groups font faces into families, and finds and switches faces by name. A load asks the
 * processing connection for its faces and replaces the platform cache with families built from the
 * answer. Lookups try that cache first and then the document cache, which findFace extends when a
 * name is in neither. FaceTrait moves between the members of a family through the face's weak
 * link, so it works only while something, normally a cache, holds the family. The asynchronous
 * lookups wait for the load; findFace uses whatever is cached at that moment.
 */
#include "app/pdf/face_manager.h"

#include "app/base/app_context.h"
#include "app/base/logger.h"
#include "app/pdf/processor.h"
#include "app/window/application_window.h"

namespace vellora {
namespace {

constexpr const char* kDefaultFaceName = "Helvetica";

// The regular member may be null, as for a platform group with only bold or italic faces. Only the
// regular face is linked back here; fillSlot links the others.
FaceFamilyPtr makeFamily(const FacePtr& regular, const std::string& name, bool standalone, bool platform) {
  auto family = std::make_shared<FaceFamily>();
  family->name = name;
  family->standalone = standalone;
  family->platform = platform;
  family->regular = regular;
  if (regular) regular->setFamily(family);
  return family;
}

// On a duplicate name the first family stays. The cache does not hold the newcomer, so once its
// last owner lets go, the link from its faces gives null and they can no longer be switched.
void addFamilyOnce(FaceCache& cache, const FaceFamilyPtr& family) {
  if (cache.familyNamed(family->name)) {
    Logger::warn("Family ( \"" + family->name + "\" ) exists!");
    return;
  }
  cache.families.push_back(family);
}

// A later candidate takes a filled slot only when its name starts with the family's name.
void fillSlot(FacePtr& slot, const FacePtr& face, const FaceFamilyPtr& family) {
  // The link is set even for a face that loses the slot, so that it can still switch to the
  // family's other members.
  face->setFamily(family);
  // In family "Foo", "Foo-Bold" replaces "Bar-Bold", and a later "Foo-Black" marked bold replaces
  // "Foo-Bold" in turn: the last matching name wins.
  if (!slot || face->name.starts_with(family->name)) slot = face;
}

// The italic state is kept: turning bold off on a bold-italic face gives the italic member, not
// the regular one. The result is null when the face has no family or the slot is empty.
FacePtr withBold(const Face& face, bool on) {
  FaceFamilyPtr family = face.family();
  if (!family) return nullptr;
  if (face.italic) return on ? family->boldItalic : family->italic;
  return on ? family->bold : family->regular;
}

// Mirrors withBold: the bold state is kept while italic changes.
FacePtr withItalic(const Face& face, bool on) {
  FaceFamilyPtr family = face.family();
  if (!family) return nullptr;
  if (face.bold) return on ? family->boldItalic : family->bold;
  return on ? family->italic : family->regular;
}

}  // namespace

std::string Face::toString() const {
  return "[" + name + "][" + (bold ? "B" : "-") + (italic ? "I" : "-") + "]";
}

std::string FaceFamily::toString() const {
  auto text = [](const FacePtr& face) { return face ? face->toString() : std::string("null"); };
  return "[" + name + "][" + (standalone ? "true" : "false") + "] " + text(regular) + "," + text(bold) + "," +
         text(italic) + "," + text(boldItalic);
}

FacePtr FaceCache::face(const std::string& name) const {
  for (const FacePtr& face : faces) {
    if (face->name == name) return face;
  }
  return nullptr;
}

FaceFamilyPtr FaceCache::familyNamed(const std::string& name) const {
  for (const FaceFamilyPtr& family : families) {
    if (family->name == name) return family;
  }
  return nullptr;
}

// Works in two passes, because the regular member can be chosen only when the whole group is
// known. For "Foo", "Foo-Bold" (bold) and "Foo-Light" (no flags), all of family "Foo", the result
// is a family "Foo" with a regular and a bold member, and a standalone family "Foo-Light".
FaceCache buildPlatformFaceCache(const ui::Json& faceList) {
  FaceCache cache;
  // A vector of pairs rather than a map keeps the families in the order in which the engine first
  // names them.
  std::vector<std::pair<std::string, std::vector<FacePtr>>> groups;
  if (faceList.isArray()) {
    for (const ui::Json& entry : faceList.asArray()) {
      const ui::Json& family = entry["family"];
      const ui::Json& name = entry["name"];
      if (!family.isString() || family.asString().empty() || !name.isString()) {
        Logger::warn("Face entry is incomplete: " + entry.dump(), "PlatformFaceCache");
        continue;
      }
      auto face = std::make_shared<Face>();
      face->name = name.asString();
      face->familyName = family.asString();
      // A flag counts only when it is the JSON value true; anything else leaves the face without
      // the trait.
      face->bold = entry["bold"] == ui::Json(true);
      face->italic = entry["italic"] == ui::Json(true);
      cache.faces.push_back(face);
      auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == face->familyName; });
      if (group == groups.end()) {
        groups.push_back({face->familyName, {}});
        // Adding a group may move the vector's storage, so the iterator is taken afresh.
        group = std::prev(groups.end());
      }
      group->second.push_back(face);
    }
  }
  for (auto& [name, members] : groups) {
    // A face named exactly like the family is preferred, whatever its flags; failing that, the
    // first face that is neither bold nor italic.
    auto regular = std::find_if(members.begin(), members.end(), [&](const FacePtr& f) { return f->name == name; });
    if (regular == members.end()) {
      regular = std::find_if(members.begin(), members.end(), [](const FacePtr& f) { return !f->bold && !f->italic; });
    }
    FacePtr regularFace;
    if (regular != members.end()) {
      regularFace = *regular;
      // Removed so that the loop below does not place the regular face a second time. The pointer
      // is copied first, since erasing invalidates the iterator.
      members.erase(regular);
    }
    FaceFamilyPtr family = makeFamily(regularFace, name, false, true);
    addFamilyOnce(cache, family);
    for (const FacePtr& face : members) {
      if (face->bold && face->italic) {
        fillSlot(family->boldItalic, face, family);
      } else if (face->bold) {
        fillSlot(family->bold, face, family);
      } else if (face->italic) {
        fillSlot(family->italic, face, family);
      } else {
        // A further plain face has no slot in the family, so it becomes the regular member of a
        // standalone family under its own name.
        addFamilyOnce(cache, makeFamily(face, face->name, true, true));
      }
    }
  }
  return cache;
}

FaceManager& faceManager() { return appContext().extension<FaceManager>(); }

// Gives callers a default face before the load. It has no family yet, so neither trait can be
// switched on it.
FaceManager::FaceManager() {
  _defaultFace = std::make_shared<Face>();
  _defaultFace->name = kDefaultFaceName;
  _defaultFace->familyName = kDefaultFaceName;
}

// Never gives null: an unknown name is added to the document cache, and asking again returns the
// same face. A name first asked for before the load may thus get a document face, but the platform
// face wins in later calls if the load brings one.
FacePtr FaceManager::findFace(const std::string& name) {
  if (FacePtr face = _platform.face(name)) return face;
  if (FacePtr face = _document.face(name)) return face;
  Logger::warn("Create a document face for: \"" + name + "\"");
  auto face = std::make_shared<Face>();
  face->name = name;
  face->familyName = name;
  _document.faces.push_back(face);
  _document.families.push_back(makeFamily(face, name, true, false));
  return face;
}

// The name is taken by value because the coroutine may resume after the caller's string is gone.
ui::Future<FacePtr> FaceManager::findFaceAsync(std::string name) {
  std::shared_ptr<bool> alive = _alive;
  co_await ensureLoaded();
  if (!*alive) co_return nullptr;
  co_return findFace(name);
}

// Unlike findFace it creates nothing, so an unknown name gives null.
ui::Future<FaceFamilyPtr> FaceManager::findFamily(std::string name) {
  if (name.empty()) co_return nullptr;
  std::shared_ptr<bool> alive = _alive;
  co_await ensureLoaded();
  if (!*alive) co_return nullptr;
  if (FaceFamilyPtr family = _platform.familyNamed(name)) co_return family;
  co_return _document.familyNamed(name);
}

ui::Future<void> FaceManager::loadImpl() { return load(this, _alive); }

ui::Future<void> FaceManager::load(FaceManager* self, std::shared_ptr<bool> alive) {
  Logger::warn("*************** FaceManager.load() ***************");
  PDFChannel* channel = co_await processor().channel();
  if (!*alive) co_return;
  if (!channel) throw GenericError("no processing connection for the faces");
  ui::Json ask = ui::Json::object({{"_name", "/IsAvailableFacesInited"}});
  NativeMessage inited = co_await channel->post(std::move(ask));
  if (!*alive) co_return;
  Logger::debug("[face] /IsAvailableFacesInited: " + inited.toString());
  // Without a clear answer the load fails, so that the next lookup asks again.
  if (!replySucceeded(inited) || !inited["inited"].isBool()) {
    throw GenericError("/IsAvailableFacesInited answered no \"inited\": " + inited.toString());
  }
  // The family names come from the window's channel and are handed on to the processing
  // connection, which must have them before its faces are listed. The step is skipped when the
  // connection reports that it is already set up.
  if (!inited["inited"].asBool()) {
    ui::Json askFamilies = ui::Json::object({{"_name", "/GetAvailableFontFamilies"}});
    NativeMessage families = co_await win().channel().send(std::move(askFamilies));
    if (!*alive) co_return;
    ui::Json init = ui::Json::object({{"_name", "/InitAvailableFaces"}, {"families", families["families"]}});
    co_await channel->post(std::move(init));
    if (!*alive) co_return;
  }
  ui::Json list = ui::Json::object({{"_name", "/LoadAvailableFaces"}, {"_debug", true}});
  NativeMessage reply = co_await channel->post(std::move(list));
  if (!*alive) co_return;
  const ui::Json& faces = reply["faces"];
  ui::Json entries = ui::Json::array();
  // A reply without a face list is only logged: the load still completes, with an empty platform
  // cache, and lookups fall back to document faces.
  if (faces.isArray()) {
    for (const ui::Json& entry : faces.asArray()) {
      if (entry.isObject()) entries.push_back(entry);
    }
  } else {
    Logger::warn("[face] /LoadAvailableFaces 没有 faces: " + reply.toString());
  }
  self->_platform = buildPlatformFaceCache(entries);
  // Must follow the cache's replacement, or the search would run in the old one. When the platform
  // lacks the name, findFace makes a document face, so the default is never null.
  self->_defaultFace = self->findFace(kDefaultFaceName);
}

const FaceTrait& FaceTrait::bold() {
  static const FaceTrait trait(true);
  return trait;
}

const FaceTrait& FaceTrait::italic() {
  static const FaceTrait trait(false);
  return trait;
}

bool FaceTrait::test(const Face& face) const { return _isBold ? face.bold : face.italic; }

FacePtr FaceTrait::toggle(const Face& face, bool on) const { return _isBold ? withBold(face, on) : withItalic(face, on); }

// Asks for the opposite state. A standalone family has only its regular member, so its face is not
// switchable.
bool FaceTrait::switchable(const Face& face) const { return toggle(face, !test(face)) != nullptr; }

// A bold face next to one from a standalone family counts as on, since the second is skipped.
bool FaceTrait::isOn(const std::vector<FacePtr>& faces) const {
  bool any = false;
  for (const FacePtr& face : faces) {
    if (!face || !switchable(*face)) continue;
    if (!test(*face)) return false;
    any = true;
  }
  return any;
}

bool FaceTrait::isEnabled(const std::vector<FacePtr>& faces) const {
  for (const FacePtr& face : faces) {
    if (face && switchable(*face)) return true;
  }
  return false;
}

// For "Foo" and "Foo-Bold" with bold on, the map holds only "Foo" to "Foo-Bold". Faces already in
// the wanted state, or whose family lacks the member, are left out.
std::map<std::string, std::string> FaceTrait::remap(const std::vector<FacePtr>& faces, bool on) const {
  std::map<std::string, std::string> out;
  for (const FacePtr& face : faces) {
    if (!face || test(*face) == on) continue;
    FacePtr switched = toggle(*face, on);
    if (switched && switched->name != face->name) out[face->name] = switched->name;
  }
  return out;
}

}  // namespace vellora
