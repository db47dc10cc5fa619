#include "toolkit/painting/image_size.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace ui {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t be16(Bytes b, std::size_t at) { return std::uint32_t(b[at]) << 8 | b[at + 1]; }
std::uint32_t le16(Bytes b, std::size_t at) { return std::uint32_t(b[at + 1]) << 8 | b[at]; }
std::uint32_t be32(Bytes b, std::size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
std::uint32_t le32(Bytes b, std::size_t at) { return le16(b, at + 2) << 16 | le16(b, at); }

bool startsWith(Bytes b, std::string_view magic) {
  return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

std::optional<ImageSize> sized(std::int64_t w, std::int64_t h, std::string_view format) {
  if (w <= 0 || h <= 0 || w > 1'000'000 || h > 1'000'000) return std::nullopt;
  return ImageSize{int(w), int(h), format};
}

std::optional<ImageSize> pngSize(Bytes b) {
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return sized(be32(b, 16), be32(b, 20), "png");
}

std::optional<ImageSize> gifSize(Bytes b) {
  if (b.size() < 10) return std::nullopt;
  return sized(le16(b, 6), le16(b, 8), "gif");
}

std::optional<ImageSize> bmpSize(Bytes b) {
  if (b.size() < 26) return std::nullopt;
  const std::uint32_t header = le32(b, 14);
  if (header == 12) return sized(le16(b, 18), le16(b, 20), "bmp");  // OS/2 1.x
  // A negative height is a top-down bitmap, the same size.
  const std::int64_t height = std::int32_t(le32(b, 22));
  return sized(std::int32_t(le32(b, 18)), height < 0 ? -height : height, "bmp");
}

// The frame header (SOF) of a JPEG carries its size; the markers before it are skipped by length.
std::optional<ImageSize> jpegSize(Bytes b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    const std::uint32_t length = be16(b, at + 2);
    if (length < 2) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      return sized(be16(b, at + 7), be16(b, at + 5), "jpeg");
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageSize> tiffSize(Bytes b) {
  const bool little = b[0] == 'I';
  auto u16 = [&](std::size_t at) { return little ? le16(b, at) : be16(b, at); };
  auto u32 = [&](std::size_t at) { return little ? le32(b, at) : be32(b, at); };
  const std::size_t ifd = u32(4);
  if (ifd + 2 > b.size()) return std::nullopt;
  const std::size_t count = u16(ifd);
  std::int64_t width = 0, height = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + i * 12;
    if (entry + 12 > b.size()) return std::nullopt;
    const std::uint32_t tag = u16(entry), type = u16(entry + 2);
    // SHORT (3) or LONG (4) values sit in the entry itself.
    const std::int64_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : -1;
    if (tag == 256) width = value;
    if (tag == 257) height = value;
  }
  return sized(width, height, "tiff");
}

// A JP2 file is a list of boxes; the image header box inside the header superbox holds the size.
std::optional<ImageSize> jp2Size(Bytes b) {
  std::size_t at = 0, end = b.size();
  bool inHeader = false;
  while (at + 8 <= end) {
    std::uint64_t length = be32(b, at);
    const std::uint32_t type = be32(b, at + 4);
    std::size_t header = 8;
    if (length == 1) {  // a 64-bit length follows the type
      if (at + 16 > end) return std::nullopt;
      length = std::uint64_t(be32(b, at + 8)) << 32 | be32(b, at + 12);
      header = 16;
    } else if (length == 0) {  // up to the end
      length = end - at;
    }
    if (length < header) return std::nullopt;
    if (!inHeader && type == 0x6A703268) {  // "jp2h": look inside
      inHeader = true;
      end = std::min<std::uint64_t>(end, at + length);
      at += header;
      continue;
    }
    if (inHeader && type == 0x69686472) {  // "ihdr": height, then width
      if (at + header + 8 > end) return std::nullopt;
      return sized(be32(b, at + header + 4), be32(b, at + header), "jp2");
    }
    if (length > end - at) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

// A bare codestream starts with its size marker: the image area less its offset.
std::optional<ImageSize> j2kSize(Bytes b) {
  if (b.size() < 24) return std::nullopt;
  return sized(std::int64_t(be32(b, 8)) - be32(b, 16), std::int64_t(be32(b, 12)) - be32(b, 20), "jp2");
}

}  // namespace

std::optional<ImageSize> readImageSize(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return pngSize(bytes);
  if (startsWith(bytes, "\xFF\xD8"sv)) return jpegSize(bytes);
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return gifSize(bytes);
  if (startsWith(bytes, "BM")) return bmpSize(bytes);
  if (bytes.size() >= 8 && (startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv))) return tiffSize(bytes);
  if (startsWith(bytes, "\0\0\0\x0CjP  \r\n\x87\n"sv)) return jp2Size(bytes);
  if (startsWith(bytes, "\xFF\x4F\xFF\x51"sv)) return j2kSize(bytes);
  return std::nullopt;
}

std::optional<ImageSize> readImageFileSize(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // The header is enough; no format keeps its size further in than this.
  std::vector<std::uint8_t> head(64 * 1024);
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return readImageSize(head);
}

}  // namespace ui
