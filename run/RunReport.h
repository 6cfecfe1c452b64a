// SPDX-License-Identifier: MIT
#pragma once
// The interactive run's report: one line per fact, each ending in CR LF,
// shown behind the main window's Detail button and never saved.

#include <cstdint>
#include <string>

class CConfig;

class RunReport {
public:
    explicit RunReport(const CConfig& config) : m_config(config) {}

    void AddModelLine(const std::string& model);
    void AddCountLine(std::int32_t printerCount);
    void AddSerialLine(const std::string& serial);
    void AddVersionLine(std::uint16_t printerVersion);
    void AddUpdatedLine(std::uint16_t firmwareVersion);
    void AddMessageLine(std::int32_t message);

    const std::string& Text() const { return m_text; }

private:
    void AddLine(const std::string& line);

    const CConfig& m_config;
    std::string m_text;
};
