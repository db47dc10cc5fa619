// Which way text and the layouts around it read.
#pragma once

namespace ui {

enum class TextDirection { ltr, rtl };

}  // namespace ui
