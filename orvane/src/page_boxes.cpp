#include "page_boxes.h"

#include "pdf_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane {

namespace {

constexpr int kMaxTreeDepth = 64;
constexpr int kMaxNesting = 32;
constexpr size_t kFirstRead = 1024, kMaxRead = size_t{1} << 20;

enum CharClass : unsigned char { kRegular, kWhite, kDelimiter };

constexpr std::array<CharClass, 256> kClasses = [] {
  std::array<CharClass, 256> classes{};
  for (unsigned char c : std::string_view(" \n\r\t\f\0", 6)) classes[c] = kWhite;
  for (unsigned char c : std::string_view("()<>[]{}/%")) classes[c] = kDelimiter;
  return classes;
}();

bool isWhite(char c) { return kClasses[static_cast<unsigned char>(c)] == kWhite; }
bool isDelimiter(char c) { return kClasses[static_cast<unsigned char>(c)] != kRegular; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isInteger(std::string_view word) {
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
  if (word.empty() || word.size() > 9) return false;
  for (char c : word) {
    if (!isDigit(c)) return false;
  }
  return true;
}

bool isNumber(std::string_view word) {
  bool digit = false;
  for (char c : word) {
    if (isDigit(c)) {
      digit = true;
    } else if (c != '.' && c != '+' && c != '-') {
      return false;
    }
  }
  return digit;
}

// The entries of a page, or a node of the page tree, that place and size pages, as their source
// text: MuPDF itself reads the values, so numbers and references mean what they mean to it.
struct PageEntries {
  std::string_view type, mediaBox, cropBox, rotate, userUnit, parent, kids, count;
};

// Finds the extent of PDF values in source text. Anything unusual fails rather than being
// guessed at, and the page is then read by MuPDF: this only has to be right where it answers.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) {}

  bool done() const { return _p >= _end; }
  void skipSpace() {
    while (_p < _end) {
      if (isWhite(*_p)) {
        ++_p;
      } else if (*_p == '%') {
        while (_p < _end && *_p != '\n' && *_p != '\r') ++_p;
      } else {
        break;
      }
    }
  }
  std::string_view word() {
    const char* start = _p;
    while (_p < _end && !isDelimiter(*_p)) ++_p;
    return {start, static_cast<size_t>(_p - start)};
  }
  bool take(std::string_view text) {
    if (static_cast<size_t>(_end - _p) < text.size() || std::memcmp(_p, text.data(), text.size()) != 0) return false;
    _p += text.size();
    return true;
  }

  // "NUM GEN obj" naming object `num`.
  bool objectHeader(int num) {
    skipSpace();
    const std::string_view number = word();
    skipSpace();
    const std::string_view generation = word();
    skipSpace();
    return isInteger(number) && std::stoi(std::string(number)) == num && isInteger(generation) && word() == "obj";
  }

  bool pageDictionary(PageEntries& entries) {
    skipSpace();
    if (!take("<<")) return false;
    for (;;) {
      skipSpace();
      if (take(">>")) return true;
      if (!take("/")) return false;
      const std::string_view key = word();
      if (key.find('#') != std::string_view::npos) return false;
      skipSpace();
      const char* start = _p;
      if (!topValue()) return false;
      const std::string_view value(start, static_cast<size_t>(_p - start));
      if (key == "Type") entries.type = value;
      if (key == "MediaBox") entries.mediaBox = value;
      if (key == "CropBox") entries.cropBox = value;
      if (key == "Rotate") entries.rotate = value;
      if (key == "UserUnit") entries.userUnit = value;
      if (key == "Parent") entries.parent = value;
      if (key == "Kids") entries.kids = value;
      if (key == "Count") entries.count = value;
    }
  }

  // An object stream's index: pairs of object number and offset.
  bool index(int pairs, std::vector<std::pair<int, int64_t>>& entries) {
    for (int i = 0; i < pairs; ++i) {
      skipSpace();
      const std::string_view number = word();
      skipSpace();
      const std::string_view offset = word();
      if (!isInteger(number) || !isInteger(offset) || offset[0] == '-') return false;
      entries.emplace_back(std::stoi(std::string(number)), std::stoll(std::string(offset)));
    }
    return true;
  }

 private:
  // A value of the page dictionary itself. A number there is whole as MuPDF reads it only when a
  // key or the end follows, or a generation and R.
  bool topValue() {
    if (_p >= _end) return false;
    if (!isDigit(*_p) && *_p != '-' && *_p != '+' && *_p != '.') return value(0, false);
    const std::string_view number = word();
    if (!isNumber(number)) return false;
    const char* after = _p;
    skipSpace();
    if ((_p < _end && *_p == '/') || (static_cast<size_t>(_end - _p) >= 2 && _p[0] == '>' && _p[1] == '>')) {
      _p = after;
      return true;
    }
    if (!isInteger(number) || !isInteger(word())) return false;
    skipSpace();
    return word() == "R";
  }

  // `references`: inside an array or a dictionary, where an R ends the numbers before it.
  bool value(int depth, bool references = true) {
    if (_p >= _end || depth > kMaxNesting) return false;
    switch (*_p) {
      case '/':
        ++_p;
        word();
        return true;
      case '(':
        return string();
      case '[':
        ++_p;
        for (;;) {
          skipSpace();
          if (take("]")) return true;
          if (!value(depth + 1)) return false;
        }
      case '<':
        if (take("<<")) {
          for (;;) {
            skipSpace();
            if (take(">>")) return true;
            if (!take("/")) return false;
            word();
            skipSpace();
            if (!value(depth + 1)) return false;
          }
        }
        for (++_p; _p < _end && *_p != '>'; ++_p) {
          if (!isWhite(*_p) && std::strchr("0123456789abcdefABCDEF", *_p) == nullptr) return false;
        }
        return take(">");
      default: {
        const std::string_view token = word();
        return token == "true" || token == "false" || token == "null" || (references && token == "R") || isNumber(token);
      }
    }
  }

  bool string() {
    int open = 0;
    for (; _p < _end; ++_p) {
      if (*_p == '\\') {
        if (++_p == _end) return false;
      } else if (*_p == '(') {
        ++open;
      } else if (*_p == ')' && --open == 0) {
        ++_p;
        return true;
      }
    }
    return false;
  }

  const char* _p;
  const char* _end;
};

// "N G R" as the number N; 0 for anything else.
int referenceNumber(std::string_view text) {
  Scanner scanner(text);
  scanner.skipSpace();
  const std::string_view number = scanner.word();
  scanner.skipSpace();
  const std::string_view generation = scanner.word();
  scanner.skipSpace();
  if (!isInteger(number) || !isInteger(generation) || scanner.word() != "R") return 0;
  scanner.skipSpace();
  return scanner.done() ? std::max(0, std::stoi(std::string(number))) : 0;
}

// "[N G R ...]" as the numbers N; false for anything else.
bool referenceList(std::string_view text, std::vector<int>& numbers) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  Scanner scanner(text.substr(1, text.size() - 2));
  for (;;) {
    scanner.skipSpace();
    if (scanner.done()) return true;
    const std::string_view number = scanner.word();
    scanner.skipSpace();
    const std::string_view generation = scanner.word();
    scanner.skipSpace();
    if (!isInteger(number) || !isInteger(generation) || scanner.word() != "R") return false;
    const int value = std::stoi(std::string(number));
    if (value <= 0) return false;
    numbers.push_back(value);
  }
}

// What a node of the tree hands down to the pages below it: the media box, crop box and turn its
// nearest ancestor with each has, as MuPDF's inheritance finds them along the pages' /Parent.
struct Inherited {
  static constexpr int kKeys = 3;
  pdf_obj* values[kKeys] = {};  // kept by the reader
  std::string sources[kKeys];   // the same for the same values
  int num = 0;                  // the node's object number; 0 above the root
  bool known = true;            // false: pages below read them through their /Parent
  std::string signature;        // of the sources

  void sign() {
    signature.clear();
    for (const std::string& source : sources) signature += std::to_string(source.size()) + ":" + source;
  }
};

pdf_obj* inheritedKey(int i) {
  pdf_obj* const keys[Inherited::kKeys] = {PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)};
  return keys[i];
}

// Reads page tree objects straight from the file or their object stream, and page boxes through
// MuPDF from a dictionary of only the entries that set them, once for each distinct set.
class BoxReader {
 public:
  BoxReader(fz_context* ctx, pdf_document* document) : _ctx(ctx), _document(document) {}
  ~BoxReader() {
    for (auto& [number, stream] : _streams) fz_drop_buffer(_ctx, stream.buffer);
    for (pdf_obj* object : _kept) pdf_drop_obj(_ctx, object);
  }
  BoxReader(const BoxReader&) = delete;
  BoxReader& operator=(const BoxReader&) = delete;

  // The entries of object `num` when MuPDF has not read it and they are found; their text lasts
  // until the next read.
  bool read(int num, PageEntries& entries) {
    fz_context* c = _ctx;
    pdf_document* doc = _document;
    struct Entry {
      char type;
      int64_t offset;
    };
    Entry entry{};
    try {
      entry = call(c, [&] {
        // Looking up a number beyond the index would grow the index to it, as MuPDF never does
        // when it reads an object.
        if (num <= 0 || num >= pdf_xref_len(c, doc)) return Entry{};
        const pdf_xref_entry* found = pdf_get_xref_entry(c, doc, num);
        if (found == nullptr || found->obj != nullptr || found->stm_buf != nullptr) return Entry{};
        return Entry{found->type, found->ofs};
      });
    } catch (const MuError&) {
      return false;
    }
    entries = {};
    if (entry.type == 'n') return readPlain(num, entry.offset, entries);
    if (entry.type == 'o') return readStreamed(num, entry.offset, entries);
    return false;
  }

  // The box of a page read by `read`, below a node that hands down `inherited`.
  fz_rect pageBox(const PageEntries& entries, const Inherited& inherited) {
    // Pages mostly size themselves as the page before: its box, without making its key again.
    if (_last.valid && _last.mediaBox == entries.mediaBox && _last.cropBox == entries.cropBox &&
        _last.rotate == entries.rotate && _last.userUnit == entries.userUnit && _last.parent == entries.parent &&
        _last.num == inherited.num && _last.known == inherited.known && _last.signature == inherited.signature) {
      return _last.box;
    }
    const fz_rect box = keyedBox(entries, inherited);
    _last = {true,
             std::string(entries.mediaBox),
             std::string(entries.cropBox),
             std::string(entries.rotate),
             std::string(entries.userUnit),
             std::string(entries.parent),
             inherited.num,
             inherited.known,
             inherited.signature,
             box};
    return box;
  }

 private:
  fz_rect keyedBox(const PageEntries& entries, const Inherited& inherited) {
    std::string key = ownEntries(entries, true);
    const bool fromNode = inherited.known && referenceNumber(entries.parent) == inherited.num && inherited.num > 0;
    if (!fromNode && !entries.parent.empty()) key.insert(key.size() - 2, "/Parent " + std::string(entries.parent) + "\n");
    const size_t textLength = key.size();
    if (fromNode) key += inherited.signature;
    auto known = _boxes.find(key);
    if (known != _boxes.end()) return known->second;
    fz_rect box = fz_empty_rect;
    try {
      pdf_obj* page = parse(key.substr(0, textLength));
      fz_context* c = _ctx;
      box = call(c, [&] {
        fz_rect bounds = fz_empty_rect;
        fz_try(c) {
          for (int i = 0; fromNode && i < Inherited::kKeys; ++i) {
            if (pdf_dict_get(c, page, inheritedKey(i)) == nullptr && inherited.values[i] != nullptr) {
              pdf_dict_put(c, page, inheritedKey(i), inherited.values[i]);
            }
          }
          fz_rect media;
          fz_matrix ctm;
          pdf_page_obj_transform(c, page, &media, &ctm);
          bounds = fz_transform_rect(media, ctm);
        }
        fz_always(c) { pdf_drop_obj(c, page); }
        fz_catch(c) { fz_rethrow(c); }
        return bounds;
      });
    } catch (const MuError&) {
      // A page whose box cannot be read is laid out as blank paper.
    }
    _boxes.emplace(std::move(key), box);
    return box;
  }

 public:
  // What a node read by `read` hands down, below a node that hands down `above`.
  Inherited inherit(const PageEntries& entries, const Inherited& above, int num) {
    Inherited below;
    below.num = num;
    const int parent = referenceNumber(entries.parent);
    below.known = above.known && (entries.parent.empty() ? above.num == 0 : parent > 0 && parent == above.num);
    pdf_obj* own = nullptr;
    try {
      own = parse(ownEntries(entries, false));
    } catch (const MuError&) {
      below.known = false;
      return below;
    }
    const std::string_view texts[Inherited::kKeys] = {entries.mediaBox, entries.cropBox, entries.rotate};
    for (int i = 0; i < Inherited::kKeys; ++i) {
      pdf_obj* value = pdf_dict_get(_ctx, own, inheritedKey(i));
      if (value != nullptr) {
        below.values[i] = keep(value);
        below.sources[i] = texts[i];
      } else {
        below.values[i] = above.values[i];
        below.sources[i] = above.sources[i];
      }
    }
    pdf_drop_obj(_ctx, own);
    below.sign();
    return below;
  }

  // What a node MuPDF has read hands down.
  Inherited inheritLoaded(pdf_obj* node, const Inherited& above) {
    fz_context* c = _ctx;
    Inherited below;
    below.num = call(c, [&] { return pdf_to_num(c, node); });
    pdf_obj* parent = call(c, [&] { return pdf_dict_get(c, node, PDF_NAME(Parent)); });
    const int parentNum = call(c, [&] { return pdf_is_indirect(c, parent) ? pdf_to_num(c, parent) : -1; });
    below.known = above.known && below.num > 0 && (parent == nullptr ? above.num == 0 : parentNum > 0 && parentNum == above.num);
    for (int i = 0; i < Inherited::kKeys; ++i) {
      pdf_obj* value = call(c, [&] { return pdf_dict_get(c, node, inheritedKey(i)); });
      if (value != nullptr) {
        below.values[i] = keep(value);
        // Kept until the walk ends, so no other value takes its address.
        char pointer[32];
        std::snprintf(pointer, sizeof pointer, "@%p", static_cast<void*>(value));
        below.sources[i] = pointer;
      } else {
        below.values[i] = above.values[i];
        below.sources[i] = above.sources[i];
      }
    }
    below.sign();
    return below;
  }

 private:
  struct ObjectStream {
    fz_buffer* buffer = nullptr;
    int64_t first = 0;
    std::vector<std::pair<int, int64_t>> index;
  };

  pdf_obj* keep(pdf_obj* object) {
    _kept.push_back(pdf_keep_obj(_ctx, object));
    return object;
  }

  // A dictionary of the entries that size a page or a node, as source text.
  static std::string ownEntries(const PageEntries& entries, bool page) {
    std::string text = "<<";
    const std::pair<const char*, std::string_view> keys[] = {
        {"/MediaBox", entries.mediaBox}, {"/CropBox", entries.cropBox}, {"/Rotate", entries.rotate}, {"/UserUnit", entries.userUnit}};
    for (const auto& [key, value] : keys) {
      if (value.empty() || (!page && std::strcmp(key, "/UserUnit") == 0)) continue;
      text += key;
      text += ' ';
      text += value;
      text += '\n';
    }
    text += ">>";
    return text;
  }

  // `text` read by MuPDF, as it reads the values where they stand in the file.
  pdf_obj* parse(const std::string& text) {
    fz_context* c = _ctx;
    pdf_document* doc = _document;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = text.size();
    return call(c, [&] {
      fz_stream* stream = fz_open_memory(c, bytes, length);
      pdf_lexbuf buffer;
      pdf_lexbuf_init(c, &buffer, PDF_LEXBUF_SMALL);
      pdf_obj* object = nullptr;
      fz_try(c) { object = pdf_parse_stm_obj(c, doc, stream, &buffer); }
      fz_always(c) {
        pdf_lexbuf_fin(c, &buffer);
        fz_drop_stream(c, stream);
      }
      fz_catch(c) { fz_rethrow(c); }
      if (!pdf_is_dict(c, object)) {
        pdf_drop_obj(c, object);
        fz_throw(c, FZ_ERROR_SYNTAX, "not a dictionary");
      }
      return object;
    });
  }

  bool readPlain(int num, int64_t offset, PageEntries& entries) {
    fz_context* c = _ctx;
    fz_stream* file = _document->file;
    if (file == nullptr || offset <= 0) return false;
    for (size_t size = kFirstRead; size <= kMaxRead; size *= 8) {
      _text.resize(size);
      auto* data = reinterpret_cast<unsigned char*>(_text.data());
      size_t got = 0;
      try {
        got = call(c, [&] {
          fz_seek(c, file, offset, SEEK_SET);
          return fz_read(c, file, data, size);
        });
      } catch (const MuError&) {
        return false;
      }
      Scanner scanner(std::string_view(_text.data(), got));
      entries = {};
      if (scanner.objectHeader(num) && scanner.pageDictionary(entries)) return true;
      if (got < size) return false;
    }
    return false;
  }

  bool readStreamed(int num, int64_t streamNumber, PageEntries& entries) {
    if (streamNumber <= 0 || streamNumber > INT32_MAX) return false;
    const ObjectStream* stream = objectStream(static_cast<int>(streamNumber));
    if (stream == nullptr) return false;
    // MuPDF finds an object in its stream by number; one listed twice is left to it.
    const std::pair<int, int64_t>* found = nullptr;
    for (const auto& entry : stream->index) {
      if (entry.first != num) continue;
      if (found != nullptr) return false;
      found = &entry;
    }
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(_ctx, stream->buffer, &data);
    if (found == nullptr || stream->first + found->second >= static_cast<int64_t>(length)) return false;
    const size_t start = static_cast<size_t>(stream->first + found->second);
    Scanner scanner(std::string_view(reinterpret_cast<const char*>(data) + start, length - start));
    return scanner.pageDictionary(entries);
  }

  // Object stream `num` decoded with its index, or null when it cannot be read.
  const ObjectStream* objectStream(int num) {
    auto known = _streams.find(num);
    if (known != _streams.end()) return known->second.buffer != nullptr ? &known->second : nullptr;
    ObjectStream& stream = _streams[num];
    fz_context* c = _ctx;
    pdf_document* doc = _document;
    struct Header {
      int count, first;
    };
    try {
      const Header header = call(c, [&] {
        pdf_obj* object = pdf_load_object(c, doc, num);
        const Header read{pdf_dict_get_int(c, object, PDF_NAME(N)), pdf_dict_get_int(c, object, PDF_NAME(First))};
        pdf_drop_obj(c, object);
        return read;
      });
      if (header.count <= 0 || header.first <= 0 || header.count > 1000000) return nullptr;
      fz_buffer* buffer = call(c, [&] { return pdf_load_stream_number(c, doc, num); });
      unsigned char* data = nullptr;
      const size_t length = fz_buffer_storage(c, buffer, &data);
      Scanner scanner(std::string_view(reinterpret_cast<const char*>(data),
                                       std::min(length, static_cast<size_t>(header.first))));
      if (static_cast<size_t>(header.first) > length || !scanner.index(header.count, stream.index)) {
        fz_drop_buffer(c, buffer);
        stream.index.clear();
        return nullptr;
      }
      stream.buffer = buffer;
      stream.first = header.first;
    } catch (const MuError&) {
      return nullptr;
    }
    return &stream;
  }

  fz_context* _ctx;
  pdf_document* _document;
  std::string _text;
  std::map<int, ObjectStream> _streams;
  std::unordered_map<std::string, fz_rect> _boxes;
  // The page read last: what sized it, and its box.
  struct Last {
    bool valid = false;
    std::string mediaBox, cropBox, rotate, userUnit, parent;
    int num = 0;
    bool known = false;
    std::string signature;
    fz_rect box = fz_empty_rect;
  } _last;
  std::vector<pdf_obj*> _kept;
};

// Keeps a MuPDF object for as long as the walk needs it.
struct Held {
  fz_context* ctx;
  pdf_obj* object;
  Held(fz_context* c, pdf_obj* o) : ctx(c), object(o) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held(Held&& other) noexcept : ctx(other.ctx), object(other.object) { other.object = nullptr; }
  ~Held() { pdf_drop_obj(ctx, object); }
};

struct Walk {
  fz_context* ctx;
  pdf_document* document;
  int limit;
  std::vector<fz_rect>& boxes;
  BoxReader reader;
  int visits = 0;
  bool agrees = true;

  // The pages under a node whose kids are `kids` and which hands down `inherited`.
  void node(const std::vector<Held>& kids, const Inherited& inherited, int depth) {
    fz_context* c = ctx;
    if (++visits > 4 * limit || depth > kMaxTreeDepth) {
      agrees = false;
      return;
    }
    const int repairs = document->repair_attempted;
    for (size_t i = 0; i < kids.size() && agrees; ++i) {
      pdf_obj* kid = kids[i].object;
      const int num = call(c, [&] { return pdf_is_indirect(c, kid) ? pdf_to_num(c, kid) : 0; });
      PageEntries entries;
      const bool read = num > 0 && reader.read(num, entries);
      std::vector<int> numbers;
      if (read && entries.type == "/Page") {
        boxes.push_back(reader.pageBox(entries, inherited));
      } else if (read && entries.type == "/Pages" && isInteger(entries.count) &&
                 (entries.kids.empty() || referenceList(entries.kids, numbers))) {
        const int count = std::stoi(std::string(entries.count));
        const Inherited below = reader.inherit(entries, inherited, num);
        std::vector<Held> grandchildren;
        for (int number : numbers) {
          grandchildren.emplace_back(c, call(c, [&] { return pdf_new_indirect(c, document, number, 0); }));
        }
        subtree(grandchildren, below, count, depth);
      } else if (isPageTreeNode(c, kid)) {
        const int count = call(c, [&] { return pdf_dict_get_int(c, kid, PDF_NAME(Count)); });
        subtree(kidsOf(kid), reader.inheritLoaded(kid, inherited), count, depth);
      } else {
        boxes.push_back(pageObjectBox(c, kid));
      }
      if (boxes.size() > static_cast<size_t>(limit) || document->repair_attempted != repairs) agrees = false;
    }
  }

  // MuPDF's look-up skips a node by its count: it finds the pages below only if that is right.
  void subtree(const std::vector<Held>& kids, const Inherited& inherited, int count, int depth) {
    const size_t before = boxes.size();
    node(kids, inherited, depth + 1);
    if (boxes.size() - before != static_cast<size_t>(count)) agrees = false;
  }

  std::vector<Held> kidsOf(pdf_obj* tree) {
    fz_context* c = ctx;
    Held kids(c, call(c, [&] { return pdf_keep_obj(c, pdf_dict_get(c, tree, PDF_NAME(Kids))); }));
    const int n = call(c, [&] { return pdf_array_len(c, kids.object); });
    std::vector<Held> list;
    for (int i = 0; i < n; ++i) list.emplace_back(c, call(c, [&] { return pdf_keep_obj(c, pdf_array_get(c, kids.object, i)); }));
    return list;
  }

};

}  // namespace

fz_rect pageObjectBox(fz_context* ctx, pdf_obj* page) {
  try {
    return call(ctx, [&] {
      fz_rect media;
      fz_matrix ctm;
      pdf_page_obj_transform(ctx, page, &media, &ctm);
      return fz_transform_rect(media, ctm);
    });
  } catch (const MuError&) {
    return fz_empty_rect;
  }
}

bool readPageBoxes(fz_context* ctx, pdf_document* document, int count, std::vector<fz_rect>& boxes) {
  boxes.clear();
  boxes.reserve(static_cast<size_t>(count));
  Walk walk{ctx, document, count, boxes, BoxReader(ctx, document)};
  try {
    const int repairs = document->repair_attempted;
    // The reference to the root, not the root: its number is what the pages below name as parent.
    Held root(ctx, call(ctx, [&] {
      return pdf_keep_obj(ctx, pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root)), PDF_NAME(Pages)));
    }));
    if (!call(ctx, [&] { return pdf_is_dict(ctx, root.object); })) return false;
    walk.node(walk.kidsOf(root.object), walk.reader.inheritLoaded(root.object, Inherited{}), 0);
    return walk.agrees && document->repair_attempted == repairs && boxes.size() == static_cast<size_t>(count);
  } catch (const MuError&) {
    return false;
  }
}

}  // namespace orvane
