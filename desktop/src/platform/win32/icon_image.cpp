/*
 * Converts between icon handles and TrayImage RGBA pixel buffers. icon_image splits an icon into
 * its colour and mask bitmaps, reads them as top-down 32-bit rows, swaps BGRA to RGBA and takes
 * alpha from the colour bitmap or, when every alpha byte is zero, from the mask. image_icon goes
 * the other way, writing the pixels into a new DIB section and pairing it with an all-zero mask.
 */
#include "larkspire/desktop/platform/win32/icon_image.hpp"

#include <windows.h>

#include <vector>

namespace larkspire::desktop::platform::win32 {
namespace {

BITMAPINFO top_down_32(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, so row 0 is the top of the image.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The bitmap's pixels as 32-bit BGRA rows, top row first.
bool read_pixels(HBITMAP bitmap, LONG width, LONG height, std::vector<std::uint8_t>& out) {
  BITMAPINFO info = top_down_32(width, height);
  // Zero-filled to width*height*4 bytes, e.g. 16x16 gives 1024; asking for 32-bit rows also
  // expands the 1-bit mask to one 4-byte entry per pixel.
  out.assign(static_cast<std::size_t>(width) * height * 4, 0);
  HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // Succeeds only when every row was copied.
  return rows == height;
}

}  // namespace

std::optional<TrayImage> icon_image(void* icon) {
  if (icon == nullptr) return std::nullopt;
  ICONINFO parts{};
  if (!GetIconInfo(static_cast<HICON>(icon), &parts)) return std::nullopt;
  std::optional<TrayImage> image;
  BITMAP colour{};
  if (parts.hbmColor != nullptr && GetObjectW(parts.hbmColor, sizeof(colour), &colour) &&
      colour.bmWidth > 0 && colour.bmHeight > 0) {
    std::vector<std::uint8_t> bgra, mask;
    if (read_pixels(parts.hbmColor, colour.bmWidth, colour.bmHeight, bgra)) {
      bool any_alpha = false;
      // Icons whose alpha bytes are all zero are treated as having no alpha channel at all.
      for (std::size_t i = 3; i < bgra.size(); i += 4) any_alpha = any_alpha || bgra[i] != 0;
      // The mask is read only when alpha is absent; if it is missing or unreadable every pixel
      // becomes opaque.
      const bool masked = !any_alpha && parts.hbmMask != nullptr &&
                          read_pixels(parts.hbmMask, colour.bmWidth, colour.bmHeight, mask);
      TrayImage rgba;
      rgba.width = static_cast<std::uint32_t>(colour.bmWidth);
      rgba.height = static_cast<std::uint32_t>(colour.bmHeight);
      rgba.rgba.resize(bgra.size());
      for (std::size_t i = 0; i < bgra.size(); i += 4) {
        rgba.rgba[i] = bgra[i + 2];
        rgba.rgba[i + 1] = bgra[i + 1];
        rgba.rgba[i + 2] = bgra[i];
        // A set mask bit is a transparent pixel.
        rgba.rgba[i + 3] = any_alpha ? bgra[i + 3] : (masked && mask[i] != 0 ? 0 : 255);
      }
      image = std::move(rgba);
    }
  }
  // GetIconInfo returns bitmaps the caller owns, so both are deleted whether or not conversion
  // worked.
  if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
  if (parts.hbmMask != nullptr) DeleteObject(parts.hbmMask);
  return image;
}

void* image_icon(const TrayImage& image) {
  const auto width = static_cast<LONG>(image.width);
  const auto height = static_cast<LONG>(image.height);
  // Rejects empty sizes and buffers whose length is not exactly width*height*4; e.g. 2x2 needs 16
  // bytes.
  if (width <= 0 || height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    return nullptr;
  }
  BITMAPINFO info = top_down_32(width, height);
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr || bits == nullptr) return nullptr;
  auto* bgra = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    bgra[i] = image.rgba[i + 2];
    bgra[i + 1] = image.rgba[i + 1];
    bgra[i + 2] = image.rgba[i];
    bgra[i + 3] = image.rgba[i + 3];
  }
  // With a 32-bit colour image the alpha decides; the mask stays all zero.
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>((width + 15) / 16) * 2 * height, 0);
  // Monochrome rows are padded to 16 bits, so a width of 20 takes (20+15)/16*2 = 4 bytes per row.
  HBITMAP mask = CreateBitmap(width, height, 1, 1, zeros.data());
  ICONINFO parts{};
  parts.fIcon = TRUE;
  parts.hbmColor = colour;
  parts.hbmMask = mask;
  HICON icon = mask != nullptr ? CreateIconIndirect(&parts) : nullptr;
  // CreateIconIndirect copies the bitmaps, so both are deleted whether or not it succeeded.
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

}  // namespace larkspire::desktop::platform::win32
