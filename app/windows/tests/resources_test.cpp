// What the built program holds as resources, read back the way Explorer and the loader read
// them: the icon group with its six sizes, the application manifest with each setting, and the
// version.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The running program's own file, loaded again as data only.
class OwnFile {
public:
    OwnFile() {
        std::wstring path(32768, L'\0');
        path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    ~OwnFile() {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    HMODULE get() const { return module_; }

    // A resource's bytes; empty when there is none.
    std::string_view resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = ::FindResourceW(module_, name, type);
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = ::LoadResource(module_, found);
        const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
        if (bytes == nullptr) {
            return {};
        }
        return {static_cast<const char*>(bytes), ::SizeofResource(module_, found)};
    }

private:
    HMODULE module_ = nullptr;
};

// The entries of an icon group as the resource compiler writes them (GRPICONDIRENTRY).
#pragma pack(push, 2)
struct GroupEntry {
    std::uint8_t width;
    std::uint8_t height;
    std::uint8_t colours;
    std::uint8_t reserved;
    std::uint16_t planes;
    std::uint16_t bits;
    std::uint32_t bytes;
    std::uint16_t id;
};
#pragma pack(pop)
static_assert(sizeof(GroupEntry) == 14);

BOOL CALLBACK first_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    *reinterpret_cast<LPWSTR*>(found) = name;
    return FALSE;
}

std::uint32_t big_endian(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(std::uint8_t(bytes[at + i]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

TEST(LauncherResources, TheIconGroupHasSixSizesAt32BitsEachAPicture) {
    OwnFile own;
    ASSERT_NE(own.get(), nullptr);
    LPWSTR group_name = nullptr;
    ::EnumResourceNamesW(own.get(), RT_GROUP_ICON, first_name,
                         reinterpret_cast<LONG_PTR>(&group_name));
    ASSERT_NE(group_name, nullptr) << "no icon group";
    std::string_view group = own.resource(RT_GROUP_ICON, group_name);
    ASSERT_GE(group.size(), 6u);
    std::uint16_t header[3];
    std::memcpy(header, group.data(), sizeof header);
    EXPECT_EQ(header[0], 0);
    EXPECT_EQ(header[1], 1) << "an icon, not a cursor";
    ASSERT_EQ(group.size(), 6 + header[2] * sizeof(GroupEntry));

    std::set<int> sizes;
    for (std::size_t i = 0; i < header[2]; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        int size = entry.width == 0 ? 256 : entry.width;
        sizes.insert(size);
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.bits, 32) << size;
        EXPECT_EQ(entry.planes, 1) << size;
        // Each image is a PNG of the size its entry names.
        std::string_view image = own.resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
        ASSERT_EQ(image.size(), entry.bytes) << size;
        ASSERT_GT(image.size(), 24u);
        EXPECT_EQ(image.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8)) << size;
        EXPECT_EQ(big_endian(image, 16), static_cast<std::uint32_t>(size));
        EXPECT_EQ(big_endian(image, 20), static_cast<std::uint32_t>(size));
    }
    EXPECT_EQ(sizes, (std::set<int>{256, 128, 64, 48, 32, 16}));

    // Windows picks from the group by itself, as the taskbar and Explorer do.
    HICON icon = static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), group_name, IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr) {
        ::DestroyIcon(icon);
    }
}

TEST(LauncherResources, TheManifestHoldsEachSetting) {
    OwnFile own;
    ASSERT_NE(own.get(), nullptr);
    std::string manifest(own.resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID));
    ASSERT_FALSE(manifest.empty()) << "no manifest with id 1";
    const char* settings[] = {
        // Started with the user's own rights, never raised, no access to other programs' UI.
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        // Windows 10 and later.
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
        // Sharp at every monitor's scale; systems before PerMonitorV2 read the older setting.
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">)"
        "PerMonitorV2</dpiAwareness>",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">)"
        "true/pm</dpiAware>",
        R"(<heapType xmlns="http://schemas.microsoft.com/SMI/2020/WindowsSettings">)"
        "SegmentHeap</heapType>",
        // File names through the ANSI code page keep every character.
        R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">)"
        "UTF-8</activeCodePage>",
        // The themed common controls.
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)",
    };
    // Compared with white space between attributes folded to one blank.
    std::string folded;
    for (char c : manifest) {
        bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank || (!folded.empty() && folded.back() != ' ')) {
            folded += blank ? ' ' : c;
        }
    }
    for (const char* setting : settings) {
        EXPECT_NE(folded.find(setting), std::string::npos) << setting << "\n" << manifest;
    }
}

// The version Explorer's properties and the task manager show, read as they read it.
TEST(LauncherResources, TheVersionNamesTheProductInRussian) {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    auto value = [&](const wchar_t* name) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
        void* text = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(info.data(), key.c_str(), &text, &length) || length == 0) {
            return std::wstring();
        }
        return std::wstring(static_cast<const wchar_t*>(text), length - 1);
    };
    EXPECT_EQ(value(L"ProductName"), L"TESSOVAR");
    EXPECT_EQ(value(L"FileDescription"), L"Лаунчер игры TESSOVAR");
    EXPECT_EQ(value(L"OriginalFilename"), L"tessovar-launcher.exe");
    EXPECT_EQ(value(L"FileVersion"), TESSOVAR_VERSION_TEXT);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
