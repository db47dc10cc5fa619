// Fonts as the engine names them: faces (one cut of a font) grouped into families with regular,
// bold, italic and bold-italic members, learned once from the processing connection; faces that
// a document uses but the engine does not list get a standalone family of their own on demand.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/storage/load_once.h"
#include "toolkit/base/future.h"
#include "toolkit/base/instance.h"
#include "toolkit/base/json.h"

namespace vellora {

struct FaceFamily;

struct Face {
  std::string name;
  std::string familyName;
  bool bold = false;
  bool italic = false;

  // Set once, when the face is grouped; the family's cache keeps it alive.
  std::shared_ptr<FaceFamily> family() const { return _family.lock(); }
  void setFamily(const std::shared_ptr<FaceFamily>& family) { _family = family; }
  std::string toString() const;

private:
  std::weak_ptr<FaceFamily> _family;
};

using FacePtr = std::shared_ptr<Face>;

struct FaceFamily {
  std::string name;
  bool standalone = false;
  bool platform = false;
  FacePtr regular;
  FacePtr bold;
  FacePtr italic;
  FacePtr boldItalic;

  friend bool operator==(const FaceFamily& a, const FaceFamily& b) { return a.name == b.name; }
  std::string toString() const;
};

using FaceFamilyPtr = std::shared_ptr<FaceFamily>;

// Faces and families, in the order they were made.
struct FaceCache {
  std::vector<FacePtr> faces;
  std::vector<FaceFamilyPtr> families;

  FacePtr face(const std::string& name) const;
  FaceFamilyPtr familyNamed(const std::string& name) const;
};

// Groups the engine's face list ({"family", "name", "bold", "italic"} objects) into families.
FaceCache buildPlatformFaceCache(const ui::Json& faceList);

class FaceManager : public LoadOnce, public ui::InstanceData {
public:
  FaceManager();

  // The platform face of that name, else the document face of that name (made when missing).
  FacePtr findFace(const std::string& name);
  ui::Future<FacePtr> findFaceAsync(std::string name);
  // None for an empty name; else, after the load, the platform family, else the document family.
  ui::Future<FaceFamilyPtr> findFamily(std::string name);

  const std::vector<FaceFamilyPtr>& platformFamilies() const { return _platform.families; }
  const FaceCache& documentFaces() const { return _document; }
  const FacePtr& defaultFace() const { return _defaultFace; }

protected:
  ui::Future<void> loadImpl() override;

private:
  static ui::Future<void> load(FaceManager* self, std::shared_ptr<bool> alive);

  FaceCache _platform;
  FaceCache _document;
  FacePtr _defaultFace;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The running instance's face manager, made on first use.
FaceManager& faceManager();

// Switching selected text between the members of a family.
class FaceTrait {
public:
  static const FaceTrait& bold();
  static const FaceTrait& italic();

  bool test(const Face& face) const;
  // The family member with the trait on or off; none when the family lacks it.
  FacePtr toggle(const Face& face, bool on) const;

  // Of the switchable faces, all have the trait; false when none is switchable.
  bool isOn(const std::vector<FacePtr>& faces) const;
  bool isEnabled(const std::vector<FacePtr>& faces) const;
  // Face name to face name, for the faces that change.
  std::map<std::string, std::string> remap(const std::vector<FacePtr>& faces, bool on) const;

private:
  explicit FaceTrait(bool isBold) : _isBold(isBold) {}
  bool switchable(const Face& face) const;

  bool _isBold;
};

}  // namespace vellora
