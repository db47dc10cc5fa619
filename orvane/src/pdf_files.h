// PDF files that the engine reads without showing them: opened with their password, their pages
// copied into other documents, and passwords checked before they are written.
#pragma once

#include "mupdf.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane {

using GraftMap = Handle<pdf_graft_map, pdf_drop_graft_map>;

// Opens `path` and unlocks it with `password` when it needs one. Errors never name the password.
Document openPdfFile(fz_context* ctx, const std::string& path, const std::string& password);
// Opens `path` without unlocking it; `locked` tells whether it needs a password.
Document openPdfFileLocked(fz_context* ctx, const std::string& path, bool& locked);
int countPages(fz_context* ctx, pdf_document* document);
// Whether a kid of the page tree is a node of more pages, as MuPDF's own page look-up tells: every
// kid that is not a node is a page.
bool isPageTreeNode(fz_context* ctx, pdf_obj* kid);
// The pages the page tree really holds, whatever its counts say, counted up to `limit`; nodes
// deeper than readers follow and visits beyond a bound (a tree may name one node many times) end
// the walk.
int countPageLeaves(fz_context* ctx, pdf_document* document, int limit);

// Appends the source's pages at `indexes` (repeats allowed) to `target`. One graft map serves
// them all, so what the pages share is copied once. `afterPage` runs after each page and may throw
// to stop.
void appendPages(fz_context* ctx, pdf_document* target, pdf_document* source, const std::vector<int>& indexes,
                 const std::function<void()>& afterPage = {});

// A password to write into a file: MuPDF keeps at most 127 bytes, and C strings end at NUL.
void checkNewPassword(const std::string& password);
// AES-256 with `password` as user and owner password; an empty one writes no encryption.
void setEncryption(pdf_write_options& options, const std::string& password);

}  // namespace orvane
