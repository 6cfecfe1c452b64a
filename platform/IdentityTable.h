#pragma once
// What both routes of the device table share: the last listing's printer
// identities by entry name, a failed listing that leaves nothing behind, and
// the check of a listed name against the system as it is now.
//
// Identity has `node` (the device node), IsSamePrinter(const Identity&) and
// Unit(), the USB device's own text (sysfs path and device number).

#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/DeviceTable.h"
#include "platform/StatusCodes.h"

namespace platform {

template <class Identity>
class IdentityTable : public IDeviceTable {
public:
    bool IsSystemSupported() const override { return true; }

    std::int32_t ListNames(std::vector<std::string>& names) override {
        names.clear();
        m_identities.clear();
        std::int32_t result = status::kNoMemory;
        try {
            result = Enumerate(names);
        } catch (const std::bad_alloc&) {
        }
        if (result != status::kSuccess) {
            names.clear();
            m_identities.clear();
        }
        return result;
    }

    bool QueryTarget(const std::string& name, std::string& target) override {
        auto found = m_identities.find(name);
        if (found == m_identities.end()) return false;
        target = found->second.node;
        return true;
    }

    bool ConfirmTarget(const std::string& name, std::string& target, std::string& unit) override {
        auto found = m_identities.find(name);
        if (found == m_identities.end()) return false;
        try {
            Identity now;
            if (!ReadCurrentIdentity(found->second, now) || !found->second.IsSamePrinter(now)) {
                return false;
            }
            target = now.node;
            unit = now.Unit();
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

protected:
    // Lists the route's printers, each through AddEntry. 0 or an error.
    virtual std::int32_t Enumerate(std::vector<std::string>& names) = 0;
    // The identity that the device of a listed printer has now; false when
    // there is no such device any more.
    virtual bool ReadCurrentIdentity(const Identity& listed, Identity& now) const = 0;

    // Lists a printer under name, unless a printer of that name is listed
    // already.
    void AddEntry(std::string name, Identity identity, std::vector<std::string>& names) {
        if (m_identities.emplace(name, std::move(identity)).second) {
            names.push_back(std::move(name));
        }
    }

private:
    // Name to identity of the last listing; the discovery asks for the target
    // of every listed name for each new entry, so lookups must be cheap.
    std::unordered_map<std::string, Identity> m_identities;
};

}  // namespace platform
