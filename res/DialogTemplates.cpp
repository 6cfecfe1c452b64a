// SPDX-License-Identifier: MIT
// The six dialog templates of the updater, in dialog units.

#include "res/DialogTemplate.h"

#include <array>

namespace res {
namespace {

using K = ControlKind;

// Control values are id, kind, text, x, y, width, height and tab stop, which is false when left
// out. List order is creation order, which Qt uses for Tab and stacking: Tab meets the exit button
// before the detail button to its left, and the progress bar lies above the status text whose area
// it overlaps. There is no close box.
const DialogTemplate kMain{kMainDialog,
                           219,
                           97,
                           "USBRefirm",
                           "MS UI Gothic",
                           9,
                           /*systemMenu=*/false,
                           /*taskbarWindow=*/true,
                           {
                               {kIdOk, K::DefaultPushButton, "終了", 116, 74, 50, 16, true},
                               {kIdStatusText, K::StaticText, "USBRefirm", 47, 7, 155, 63},
                               {kIdProgress, K::ProgressBar, "", 52, 19, 107, 14},
                               {kIdStatusIcon, K::StaticIcon, "", 9, 21, 20, 20},
                               {kIdDetail, K::PushButton, "詳細", 52, 74, 50, 16, true},
                           }};

// The & marks the Alt key of each radio button, here A and D. The builder checks neither button,
// so the dialog opens without a choice unless its caller sets one.
const DialogTemplate kEulaEn{
    kEulaEnglish,
    300,
    220,
    "EN EULA",
    "Tahoma",
    9,
    /*systemMenu=*/true,
    /*taskbarWindow=*/false,
    {
        {kIdOk, K::DefaultPushButton, "OK", 122, 198, 50, 16, true},
        {kIdNone, K::StaticText, "Please read the following license agreement carefully.", 20, 20,
         260, 10},
        {kIdNone, K::GroupBox, "License Agreement", 3, 6, 295, 186},
        {kIdAccept, K::AutoRadioButton, "I &accept the terms of the license agreement", 8, 160, 205,
         9, true},
        {kIdDecline, K::AutoRadioButton, "I &do not accept the terms of the license agreement", 8,
         176, 205, 9, true},
        {kIdLicenceText, K::ReadOnlyEdit, "", 8, 44, 283, 107, true},
    }};

// The ids match those of the English licence dialog, so the same code can drive both. The order
// differs: here the frame follows the controls it surrounds, and BuildDialog has to lower it.
const DialogTemplate kEulaJp{
    kEulaJapanese,
    299,
    220,
    "JP EULA",
    "ＭＳ Ｐゴシック",
    9,
    /*systemMenu=*/true,
    /*taskbarWindow=*/false,
    {
        {kIdOk, K::DefaultPushButton, "OK", 122, 198, 50, 16, true},
        {kIdAccept, K::AutoRadioButton, "使用許諾契約の全条項に同意します(&A)", 8, 160, 154, 10,
         true},
        {kIdDecline, K::AutoRadioButton, "使用許諾契約の条項に同意しません(&D)", 8, 176, 154, 10,
         true},
        {kIdLicenceText, K::ReadOnlyEdit, "", 8, 44, 283, 107, true},
        {kIdNone, K::GroupBox, "使用許諾契約", 2, 6, 295, 186},
        {kIdNone, K::StaticText, "次の製品使用許諾契約を注意深くお読みください。", 20, 22, 260, 8},
    }};

// The list starts empty, and its entries are kept in order only if they are added through
// AddSortedEntry. List and buttons both end at 143 of 150 units, leaving the same margin of 7 as
// on the left.
const DialogTemplate kFileSelectJp{
    kFileSelectJapanese,
    150,
    96,
    "ファイルを選択してください",
    "ＭＳ Ｐゴシック",
    9,
    /*systemMenu=*/true,
    /*taskbarWindow=*/false,
    {
        {kIdFileList, K::SortedListBox, "", 7, 7, 136, 55, true},
        {kIdOk, K::DefaultPushButton, "OK", 7, 73, 50, 16, true},
        {kIdCancel, K::PushButton, "キャンセル", 93, 73, 50, 16, true},
    }};

// "MS Shell Dlg" is a Windows alias rather than an ordinary font family. Where the font database
// doesn't know it, TemplateFont takes the desktop's UI font at 8 points.
const DialogTemplate kDetail{kDetailResult,
                             224,
                             134,
                             "Dialog",
                             "MS Shell Dlg",
                             8,
                             /*systemMenu=*/true,
                             /*taskbarWindow=*/false,
                             {
                                 {kIdOk, K::DefaultPushButton, "OK", 86, 113, 50, 14, true},
                                 {kIdDetailText, K::ReadOnlyEdit, "", 6, 4, 211, 99, true},
                             }};

// Same ids as the Japanese file dialog, but one unit lower in height with the buttons one unit
// higher, so the bottom margin stays 7.
const DialogTemplate kFileSelectEn{kFileSelectEnglish,
                                   150,
                                   95,
                                   "Please select a file",
                                   "Tahoma",
                                   9,
                                   /*systemMenu=*/true,
                                   /*taskbarWindow=*/false,
                                   {
                                       {kIdFileList, K::SortedListBox, "", 7, 7, 136, 55, true},
                                       {kIdOk, K::DefaultPushButton, "OK", 7, 72, 50, 16, true},
                                       {kIdCancel, K::PushButton, "Cancel", 93, 72, 50, 16, true},
                                   }};

// FindTemplate sees only what is listed here. The size must match the number of entries: a larger
// one would fill the rest with null pointers, which the search dereferences.
const std::array<const DialogTemplate*, 6> kTemplates{&kMain,         &kEulaEn, &kEulaJp,
                                                      &kFileSelectJp, &kDetail, &kFileSelectEn};

}  // namespace

// The result points at a static object, so callers neither free it nor copy it to keep it. The
// templates are built during static initialisation, so another file's static initialiser must not
// rely on them.
const DialogTemplate* FindTemplate(int id) {
    for (const DialogTemplate* dialogTemplate : kTemplates) {
        // The first match wins, so ids must be unique: 132 passes four templates and returns the
        // fifth.
        if (dialogTemplate->id == id) return dialogTemplate;
    }
    return nullptr;
}

}  // namespace res
