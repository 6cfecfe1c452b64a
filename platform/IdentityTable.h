// SPDX-License-Identifier: MIT
#pragma once
// What both routes of the device table share: printers listed from the
// shared scan of the USB bus, the last listing's identities by entry name, a
// failed listing that leaves nothing behind, and the check of a listed name
// against the system as it is now.
//
// An Identity type tells what one route needs:
//   std::string node;                              the device node
//   static const std::vector<std::string>& Scanned(const UdevShared&);
//                                                  the sysfs paths the scan found
//   static bool Read(const std::string& sysPath, Identity&);
//                                                  false: not one of the route's printers
//   static std::optional<std::string> Where(const Identity& listed);
//                                                  the sysfs path holding its place now
//   std::string EntryName() const;
//   bool IsSamePrinter(const Identity&) const;
//   std::string Unit() const;                      the USB device's own text
// Listing and checking read a printer the same way, so they compare like with like.

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/DeviceTable.h"
#include "platform/StatusCodes.h"
#include "platform/UdevSupport.h"

namespace platform {

template <class Identity>
class IdentityTable final : public IDeviceTable {
public:
    explicit IdentityTable(std::shared_ptr<UdevShared> shared) : m_shared(std::move(shared)) {}

    bool IsSystemSupported() const override { return true; }

    std::int32_t ListNames(std::vector<std::string>& names) override {
        names.clear();
        m_identities.clear();
        try {
            for (const std::string& path : Identity::Scanned(*m_shared)) {
                // A device that vanished since the scan is simply not listed.
                Identity identity;
                if (!Identity::Read(path, identity)) continue;
                std::string name = identity.EntryName();
                if (m_identities.emplace(name, std::move(identity)).second) {
                    names.push_back(std::move(name));
                }
            }
            return status::kSuccess;
        } catch (const std::bad_alloc&) {
            names.clear();
            m_identities.clear();
            return status::kNoMemory;
        }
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
            const std::optional<std::string> where = Identity::Where(found->second);
            Identity now;
            if (!where || !Identity::Read(*where, now) || !found->second.IsSamePrinter(now)) {
                return false;
            }
            target = now.node;
            unit = now.Unit();
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

private:
    std::shared_ptr<UdevShared> m_shared;
    // Name to identity of the last listing; the discovery asks for the target
    // of every listed name for each new entry, so lookups must be cheap.
    std::unordered_map<std::string, Identity> m_identities;
};

}  // namespace platform
