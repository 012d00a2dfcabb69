// The graphics adapters, from DXGI: listing them loads no graphics driver.
#include "platform/graphics_adapters.hpp"

#include <dxgi.h>

#include "platform/win32_support.hpp"

namespace tessovar::platform {

// Callers get an empty list, not an error, when the DXGI factory cannot be created.
std::vector<GraphicsAdapter> graphics_adapters() {
    std::vector<GraphicsAdapter> adapters;
    IDXGIFactory1* factory = nullptr;
    if (FAILED(::CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
        return adapters;
    }
    IDXGIAdapter1* adapter = nullptr;
    // Adapter indices are asked for in order from 0. DXGI_ERROR_NOT_FOUND marks the first index
    // past the last adapter and ends the loop.
    for (UINT i = 0; factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i) {
        DXGI_ADAPTER_DESC1 description{};
        if (SUCCEEDED(adapter->GetDesc1(&description))) {
            adapters.push_back({
                .name = win32::narrow(description.Description),
                .vendor_id = description.VendorId,
                .device_id = description.DeviceId,
                .software = (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0,
            });
        }
        // Each enumerated adapter is released, including one whose description could not be read
        // and was skipped.
        adapter->Release();
    }
    factory->Release();
    return adapters;
}

}  // namespace tessovar::platform
