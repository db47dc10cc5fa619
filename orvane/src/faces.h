// The faces the engine can write text in: the standard PDF faces, which every reader has, and the
// fonts of the host's families that fontconfig finds. Known to every connection of the engine; a
// processing connection fills it once the module passes on the host's family list.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct Face {
  std::string family;
  std::string name;
  bool bold = false;
  bool italic = false;
  // Where the font is; empty for a standard face, which MuPDF carries itself.
  std::string file;
  int index = 0;
};

// The standard faces, each family from its regular cut on.
const std::vector<Face>& standardFaces();
// The scalable fonts of the given families that fontconfig lists and MuPDF can embed, family by
// family in the given order, so that the module's grouping keeps the plainest cut of each kind. A
// face whose name is taken already is left out.
std::vector<Face> listFaces(const std::vector<std::string>& families);

// The kind of face a text was set in, to find another font like it.
struct FaceLook {
  std::string name;  // a PostScript or family name, without a subset prefix
  bool bold = false, italic = false, serif = false, mono = false;
};
// A TrueType or OpenType font that fontconfig finds with every one of `codePoints`, nearest to
// `look`; with `sameFamily`, only one of the family `look` names.
std::optional<Face> findFontWith(const FaceLook& look, const std::vector<int>& codePoints, bool sameFamily);

class FaceCatalog {
 public:
  bool inited() const;
  // Replaces the list: the standard faces, then those of `families`.
  void init(const std::vector<std::string>& families);
  std::vector<Face> faces() const;

 private:
  mutable std::mutex _mutex;
  bool _inited = false;
  std::vector<Face> _faces;
};

}  // namespace orvane
