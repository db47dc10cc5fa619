/*
 * Opens PDF files through MuPDF for work that shows no page, and rewords what goes wrong in
 * opening or counting as RequestError. Both ways of opening share one path: the file is checked on
 * disk, opened and asked whether it needs a password; openPdfFile then authenticates before it
 * hands the document out. Page trees are walked by a bounded recursion that does not rely on the
 * counts in the file.
 */
#include "pdf_files.h"

#include "connection.h"
#include "file_output.h"

#include <cstring>
#include <sys/stat.h>

namespace orvane {

namespace {

constexpr size_t kMaxPasswordLength = 127;
constexpr int kMaxTreeDepth = 64;

struct LeafCount {
  int leaves = 0;
  int visits = 0;
  int limit = 0;
};

// Only MuPDF calls: runs inside `call`.
bool pageTreeNode(fz_context* ctx, pdf_obj* kid) {
  // Type decides when present. Without it, Kids and no MediaBox make a node, so an untyped kid
  // with both counts as a page.
  pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
  return type != nullptr ? pdf_name_eq(ctx, type, PDF_NAME(Pages)) != 0
                         : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) != nullptr && pdf_dict_get(ctx, kid, PDF_NAME(MediaBox)) == nullptr;
}

// Only MuPDF calls and trivial values: runs inside `call`. Every kid that is not a node is a page.
void countLeaves(fz_context* ctx, pdf_obj* node, int depth, LeafCount& count) {
  // With a limit of 10, the 41st node visited returns at once, as does one at depth 65, so a tree
  // that names itself as its own kid still ends.
  if (++count.visits > 4 * count.limit || depth > kMaxTreeDepth) return;
  pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
  const int n = pdf_array_len(ctx, kids);
  for (int i = 0; i < n && count.leaves < count.limit; ++i) {
    pdf_obj* kid = pdf_array_get(ctx, kids, i);
    if (pageTreeNode(ctx, kid)) {
      countLeaves(ctx, kid, depth + 1, count);
    } else {
      ++count.leaves;
    }
  }
}

}  // namespace

Document openPdfFileLocked(fz_context* ctx, const std::string& path, bool& locked) {
  struct stat info {};
  if (path.empty()) throw RequestError("no file path");
  requirePlainPath(path);
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw RequestError("cannot read the file: " + path);
  if (!looksLikePdf(path)) throw RequestError("not a PDF file: " + path);
  const char* name = path.c_str();
  Document document;
  try {
    document = Document(ctx, call(ctx, [&] { return openPdfDocument(ctx, name); }));
    pdf_document* opened = document.get();
    locked = call(ctx, [&] { return pdf_needs_password(ctx, opened); }) != 0;
  } catch (const MuError& e) {
    throw RequestError("the file cannot be read as PDF: " + path + ": " + e.what());
  }
  return document;
}

Document openPdfFile(fz_context* ctx, const std::string& path, const std::string& password) {
  bool locked = false;
  Document document = openPdfFileLocked(ctx, path, locked);
  if (locked) {
    pdf_document* opened = document.get();
    const char* text = password.c_str();
    bool unlocked = false;
    // An error while checking leaves `unlocked` false, so it is reported like a refused password.
    try {
      unlocked = call(ctx, [&] { return pdf_authenticate_password(ctx, opened, text); }) != 0;
    } catch (const MuError&) {
    }
    if (!unlocked) throw RequestError(password.empty() ? "the file needs a password: " + path : "wrong password for " + path);
  }
  return document;
}

int countPages(fz_context* ctx, pdf_document* document) {
  try {
    return call(ctx, [&] { return pdf_count_pages(ctx, document); });
  } catch (const MuError& e) {
    throw RequestError(std::string("the pages cannot be read: ") + e.what());
  }
}

bool isPageTreeNode(fz_context* ctx, pdf_obj* kid) {
  return call(ctx, [&] { return pageTreeNode(ctx, kid); });
}

int countPageLeaves(fz_context* ctx, pdf_document* document, int limit) {
  LeafCount count;
  // With a limit of 5, a tree of 9 pages gives 5: a result equal to the limit may mean more pages.
  count.limit = limit;
  call(ctx, [&] {
    pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, document), "Root/Pages");
    if (pdf_is_dict(ctx, root)) countLeaves(ctx, root, 0, count);
  });
  return count.leaves;
}

void appendPages(fz_context* ctx, pdf_document* target, pdf_document* source, const std::vector<int>& indexes,
                 const std::function<void()>& afterPage) {
  GraftMap map(ctx, call(ctx, [&] { return pdf_new_graft_map(ctx, target); }));
  pdf_graft_map* graft = map.get();
  for (int index : indexes) {
    // -1 appends at the end, so the pages land in the order of `indexes`. If `afterPage` throws,
    // those already copied stay in `target`.
    call(ctx, [&] { pdf_graft_mapped_page(ctx, graft, -1, source, index); });
    if (afterPage) afterPage();
  }
}

void checkNewPassword(const std::string& password) {
  // Bytes count, not characters: 64 two-byte UTF-8 characters make 128 and are refused.
  if (password.size() > kMaxPasswordLength) throw RequestError("the password is too long");
  if (password.find('\0') != std::string::npos) throw RequestError("the password holds a NUL character");
}

void setEncryption(pdf_write_options& options, const std::string& password) {
  checkNewPassword(password);
  if (password.empty()) {
    // MuPDF's default keeps the source's encryption, so taking a password off needs this said
    // outright.
    options.do_encrypt = PDF_ENCRYPT_NONE;
    return;
  }
  options.do_encrypt = PDF_ENCRYPT_AES_256;
  fz_strlcpy(options.upwd_utf8, password.c_str(), sizeof options.upwd_utf8);
  fz_strlcpy(options.opwd_utf8, password.c_str(), sizeof options.opwd_utf8);
}

}  // namespace orvane
