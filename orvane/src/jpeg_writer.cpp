/*
 * Encodes gray or RGB samples held in memory as a JPEG and returns its bytes in a string.
 * encodeJpeg checks the arguments and calls compress, which drives libjpeg; a fatal libjpeg error
 * jumps from jpegFailed back into compress, whose false result encodeJpeg throws as an exception.
 */
#include "jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace orvane {

namespace {

// libjpeg ends a fatal error by calling error_exit, which must not return: it jumps back here.
struct JpegErrors {
  // Must stay first: jpegFailed casts libjpeg's pointer to this member back to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Plain C calls only, so that the long jump skips no destructor. Answers false with the message.
bool compress(const unsigned char* samples, int width, int height, int components, std::ptrdiff_t stride, int quality,
              unsigned char** data, unsigned long* size, JpegErrors* errors) {
  jpeg_compress_struct info;
  info.err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = jpegFailed;
  // Armed before the first libjpeg call that can fail; it yields 0 now and 1 after a jump.
  if (setjmp(errors->jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, data, size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults follow in_color_space and reset the quality, hence this order.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The stride counts bytes, so padded rows work: with 304, row 2 starts at byte 608.
    JSAMPROW row = const_cast<JSAMPROW>(samples + static_cast<std::ptrdiff_t>(info.next_scanline) * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::string encodeJpeg(const unsigned char* samples, int width, int height, int components, std::ptrdiff_t stride,
                       int quality) {
  // Four components are refused here, since compress would label them RGB.
  if (width <= 0 || height <= 0 || (components != 1 && components != 3)) throw std::runtime_error("no image to encode");
  unsigned char* data = nullptr;
  unsigned long size = 0;
  JpegErrors errors{};
  const bool done = compress(samples, width, height, components, stride, quality, &data, &size, &errors);
  std::string bytes;
  if (done && data != nullptr) bytes.assign(reinterpret_cast<const char*>(data), size);
  std::free(data);
  if (!done) throw std::runtime_error(std::string("cannot encode JPEG: ") + errors.message);
  return bytes;
}

}  // namespace orvane
