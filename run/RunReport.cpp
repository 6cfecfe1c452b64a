// SPDX-License-Identifier: MIT
#include "run/RunReport.h"

#include "config/CConfig.h"
#include "config/Codes.h"
#include "config/MessageFormat.h"

// Builds one report string: every public add method formats its fact and passes it to AddLine, the
// one place that appends text and the line ending. Lines therefore stay in call order, and Text()
// shows whatever has been added so far.
void RunReport::AddLine(const std::string& line) { m_text += line + "\r\n"; }

void RunReport::AddModelLine(const std::string& model) { AddLine("[" + model + "]"); }

void RunReport::AddCountLine(std::int32_t printerCount) {
    AddLine(FormatMessageText(m_config.GetMessageText(msg::kPrinterCount),
                              std::to_string(printerCount)));
}

void RunReport::AddSerialLine(const std::string& serial) { AddLine("Serial No.[" + serial + "]:"); }

void RunReport::AddVersionLine(std::uint16_t printerVersion) {
    AddLine("Current Version:" + FormatVersionText(printerVersion));
}

// Puts two configured messages on one line: the version fills the first, and the completed text
// follows after a space.
void RunReport::AddUpdatedLine(std::uint16_t firmwareVersion) {
    AddLine(FormatMessageText(m_config.GetMessageText(msg::kUpdated),
                              FormatVersionText(firmwareVersion)) +
            " " + m_config.GetMessageText(msg::kCompleted));
}

void RunReport::AddMessageLine(std::int32_t message) { AddLine(m_config.GetMessageText(message)); }
