// SPDX-License-Identifier: MIT
// The system's device table: the usblp route's entries first, then those of
// the libusb route. The libusb route leaves out every device that has a usblp
// node, so a printer reachable both ways is listed once, at its node. One
// scan of the USB bus lists the printers of both.

#include <new>
#include <unordered_map>

#include "platform/DeviceRoutes.h"
#include "platform/StatusCodes.h"
#include "platform/UdevSupport.h"

namespace platform {
namespace {

class MergedDeviceTable final : public IDeviceTable {
public:
    explicit MergedDeviceTable(const std::shared_ptr<UdevShared>& shared)
        : m_shared(shared), m_routes{MakeUsblpDeviceTable(shared), MakeUsbfsDeviceTable(shared)} {}

    bool IsSystemSupported() const override {
        for (const auto& route : m_routes) {
            if (!route->IsSystemSupported()) return false;
        }
        return true;
    }

    std::int32_t ListNames(std::vector<std::string>& names) override {
        names.clear();
        m_owners.clear();
        try {
            std::int32_t result = ListRoutes(names);
            if (result != status::kSuccess) {
                names.clear();
                m_owners.clear();
            }
            return result;
        } catch (const std::bad_alloc&) {
            names.clear();
            m_owners.clear();
            return status::kNoMemory;
        }
    }

    bool QueryTarget(const std::string& name, std::string& target) override {
        IDeviceTable* owner = OwnerOf(name);
        return owner != nullptr && owner->QueryTarget(name, target);
    }

    bool ConfirmTarget(const std::string& name, std::string& target, std::string& unit) override {
        IDeviceTable* owner = OwnerOf(name);
        return owner != nullptr && owner->ConfirmTarget(name, target, unit);
    }

private:
    std::int32_t ListRoutes(std::vector<std::string>& names) {
        // One pass over the USB bus serves both routes.
        if (std::int32_t result = ScanUsbDevices(*m_shared); result != status::kSuccess) {
            return result;
        }
        for (const auto& route : m_routes) {
            std::vector<std::string> routeNames;
            std::int32_t result = route->ListNames(routeNames);
            if (result != status::kSuccess) return result;
            for (std::string& name : routeNames) {
                // The routes' names differ in their last field; the first
                // route keeps a name both might give.
                if (m_owners.emplace(name, route.get()).second) names.push_back(std::move(name));
            }
        }
        return status::kSuccess;
    }

    IDeviceTable* OwnerOf(const std::string& name) const {
        auto found = m_owners.find(name);
        return found != m_owners.end() ? found->second : nullptr;
    }

    std::shared_ptr<UdevShared> m_shared;
    std::unique_ptr<IDeviceTable> m_routes[2];
    std::unordered_map<std::string, IDeviceTable*> m_owners;
};

}  // namespace

std::unique_ptr<IDeviceTable> MakeSystemDeviceTable() {
    return std::make_unique<MergedDeviceTable>(std::make_shared<UdevShared>());
}

}  // namespace platform
