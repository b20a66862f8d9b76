// The resources of larkspire.exe: icon group 32512 with its six 32-bit PNG images, the version
// block, and the manifest asking for version 6 of the common controls; and its header: the main
// thread's stack, and no import that a system or a folder may lack.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.hpp"

#ifdef LARKSPIRE_PROGRAM
namespace larkspire::desktop::platform::win32 {
namespace {

using testing::program_folder;

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    return std::string(static_cast<const char*>(LockResource(loaded)),
                       SizeofResource(module_, found));
  }

  std::wstring version_text(std::vector<BYTE>& block, const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
    if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) {
      return L"(none)";
    }
    return std::wstring(text, length > 0 ? length - 1 : 0);
  }

  const std::wstring path_ = program_folder() + L"" LARKSPIRE_PROGRAM;
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, IconGroupHoldsSixPngImages) {
  const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 6);
  ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry));
  std::vector<int> sides;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof(entry), sizeof(entry));
    SCOPED_TRACE(i);
    sides.push_back(entry.width == 0 ? 256 : entry.width);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bits, 32);
    const std::string image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(image.size(), entry.bytes);
  }
  EXPECT_EQ(sides, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

TEST_F(ProgramResources, VersionBlockAndManifest) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00000001u);  // 0.1
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  EXPECT_EQ(version_text(block, L"FileVersion"), L"0.1.0");
  EXPECT_EQ(version_text(block, L"ProductVersion"), L"0.1.0");
  EXPECT_EQ(version_text(block, L"ProductName"), L"Larkspire");
  EXPECT_EQ(version_text(block, L"FileDescription"), L"Larkspire");
  EXPECT_EQ(version_text(block, L"CompanyName"), L"larkspire");

  const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
}

// The headers of a 64-bit program file, and what it imports by name, by DLL (in lower case).
struct ProgramFile {
  explicit ProgramFile(std::vector<std::uint8_t> file) : bytes(std::move(file)) {
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof(dos));
    std::memcpy(&headers, bytes.data() + dos.e_lfanew, sizeof(headers));
    const std::size_t sections_at = static_cast<std::size_t>(dos.e_lfanew) +
                                    offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                    headers.FileHeader.SizeOfOptionalHeader;
    sections.resize(headers.FileHeader.NumberOfSections);
    std::memcpy(sections.data(), bytes.data() + sections_at,
                sections.size() * sizeof(IMAGE_SECTION_HEADER));
  }

  // The file offset of an address of the loaded image.
  std::size_t at(DWORD address) const {
    for (const IMAGE_SECTION_HEADER& section : sections) {
      if (address >= section.VirtualAddress &&
          address < section.VirtualAddress + section.SizeOfRawData) {
        return address - section.VirtualAddress + section.PointerToRawData;
      }
    }
    return 0;
  }
  std::string text_at(DWORD address) const {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at(address)));
  }

  std::map<std::string, std::vector<std::string>> imports() const {
    std::map<std::string, std::vector<std::string>> found;
    const IMAGE_DATA_DIRECTORY& table =
        headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (std::size_t entry = at(table.VirtualAddress);; entry += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      IMAGE_IMPORT_DESCRIPTOR dll;
      std::memcpy(&dll, bytes.data() + entry, sizeof(dll));
      if (dll.Name == 0) break;
      std::string name = text_at(dll.Name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::vector<std::string>& functions = found[name];
      const DWORD thunks = dll.OriginalFirstThunk != 0 ? dll.OriginalFirstThunk : dll.FirstThunk;
      for (std::size_t thunk = at(thunks);; thunk += sizeof(ULONGLONG)) {
        ULONGLONG value = 0;
        std::memcpy(&value, bytes.data() + thunk, sizeof(value));
        if (value == 0) break;
        if ((value & IMAGE_ORDINAL_FLAG64) != 0) continue;
        // A hint, then the name.
        functions.push_back(text_at(static_cast<DWORD>(value) + 2));
      }
    }
    return found;
  }

  std::vector<std::uint8_t> bytes;
  IMAGE_NT_HEADERS64 headers{};
  std::vector<IMAGE_SECTION_HEADER> sections;
};

TEST_F(ProgramResources, MainThreadStackAndImports) {
  const ProgramFile program(testing::read_file(path_));
  ASSERT_EQ(program.headers.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
  EXPECT_EQ(program.headers.OptionalHeader.SizeOfStackReserve, 1024u * 1024u);

  const auto imports = program.imports();
  ASSERT_TRUE(imports.count("kernel32.dll"));
  // The loader is looked for beside the program when the web view is made; calls that came
  // with later versions of Windows 10 are looked up when used.
  EXPECT_FALSE(imports.count("webview2loader.dll"));
  const char* later[] = {"SetProcessDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem",
                         "AdjustWindowRectExForDpi", "SetThreadDescription"};
  for (const auto& [dll, functions] : imports) {
    for (const char* name : later) {
      EXPECT_EQ(std::count(functions.begin(), functions.end(), name), 0) << dll << " " << name;
    }
  }
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
#endif
