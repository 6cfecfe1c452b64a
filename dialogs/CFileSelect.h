// SPDX-License-Identifier: MIT
#pragma once
// Lets the user pick one of the firmware files a condition offers, and asks
// for confirmation before handing the name back.

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "res/DialogBuilder.h"

class CFileSelect : public QDialog {
    Q_OBJECT

public:
    // templateId: res::kFileSelectJapanese (104) or res::kFileSelectEnglish
    // (133); condition: zero-based condition index.
    CFileSelect(QWidget* parent, int templateId, std::int32_t condition);
    ~CFileSelect() override;

    // 1 when the user chose a file and confirmed it; 2 when cancelled or closed.
    int DoModal();

    // The chosen name as listed (no directory); meaningful after result 1.
    std::string GetSelectedFile() const { return m_selectedFile; }

    // The first fileCount names of a comma-separated list, each trimmed, in
    // the listed order. Stops early when the list has fewer names.
    static std::vector<std::string> SplitFileList(const std::string& fileList,
                                                  std::int32_t fileCount);

private:
    void OnInitDialog();
    void OnOK();

    std::string m_fileList;
    std::string m_selectedFile;
    std::int32_t m_fileCount = 0;
    std::int32_t m_condition;
    res::BuiltDialog m_controls;
};
