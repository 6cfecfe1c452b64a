// SPDX-License-Identifier: MIT
#include "dialogs/LicenceText.h"

namespace dialogs {

// Turns mixed line ends into CR LF: "a\nb" becomes "a\r\nb\r\n", and empty text stays empty. Just
// one CR before an LF is dropped; a CR ending an unterminated last line is kept.
std::string JoinLicenceLines(const std::string& fileText) {
    std::string text;
    std::size_t lineStart = 0;
    while (lineStart < fileText.size()) {
        std::size_t lineEnd = fileText.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = fileText.size();
        std::size_t lineLength = lineEnd - lineStart;
        if (lineEnd < fileText.size() && lineLength > 0 && fileText[lineEnd - 1] == '\r') {
            --lineLength;
        }
        text.append(fileText, lineStart, lineLength);
        text += "\r\n";
        lineStart = lineEnd + 1;
    }
    return text;
}

}  // namespace dialogs
